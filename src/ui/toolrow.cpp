/*
 * Builds the row of tool, colour, size, background and text controls and keeps it in step with the
 * editor model. The controls and keys write to the model, and its changed signal comes back
 * through changed() to the refresh functions. These set the controls without echoing the value to
 * the model, which would otherwise start a loop. The rest fits the row to its width: remeasure()
 * finds the width needed with titles, adapt() shows or drops the titles, and what still does not
 * fit is scrolled.
 */
#include "ui/toolrow.h"

#include "editor/editormodel.h"
#include "render/draw.h"
#include "ui/sizestepper.h"
#include "ui/symbols.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <array>
#include <cmath>

namespace {

// A tool button's data. The label is only marked for translation here and goes through tr() when
// the button is made, since the table is fixed at compile time.
struct ToolEntry
{
    Tool tool;
    const char *label;
    const char *symbol;
    char key;
};

// The tool buttons, in the order of Tool, with the key that picks each.
constexpr std::array<ToolEntry, 13> toolEntries = { {
    { Tool::arrow, QT_TRANSLATE_NOOP("ToolRow", "Arrow"), "arrow.up.right", 'A' },
    { Tool::box, QT_TRANSLATE_NOOP("ToolRow", "Box"), "rectangle", 'B' },
    { Tool::ellipse, QT_TRANSLATE_NOOP("ToolRow", "Ellipse"), "circle", 'E' },
    { Tool::line, QT_TRANSLATE_NOOP("ToolRow", "Line"), "line.diagonal", 'L' },
    { Tool::pen, QT_TRANSLATE_NOOP("ToolRow", "Pen"), "scribble", 'P' },
    { Tool::text, QT_TRANSLATE_NOOP("ToolRow", "Text"), "textformat", 'T' },
    { Tool::highlight, QT_TRANSLATE_NOOP("ToolRow", "Highlight"), "highlighter", 'H' },
    { Tool::step, QT_TRANSLATE_NOOP("ToolRow", "Step"), "1.circle", 'N' },
    { Tool::blur, QT_TRANSLATE_NOOP("ToolRow", "Blur"), "drop", 'U' },
    { Tool::pixelate, QT_TRANSLATE_NOOP("ToolRow", "Pixelate"), "square.grid.3x3", 'X' },
    { Tool::redact, QT_TRANSLATE_NOOP("ToolRow", "Redact"), "rectangle.fill", 'R' },
    { Tool::spotlight, QT_TRANSLATE_NOOP("ToolRow", "Spotlight"), "flashlight.on.fill", 'S' },
    { Tool::crop, QT_TRANSLATE_NOOP("ToolRow", "Crop"), "crop", 'C' },
} };

// One entry of a background submenu: `value` is written as it stands to a double field of Backdrop
// and compared with that field again to set the tick.
struct Choice
{
    const char *label;
    double value;
};

// Shares the group's ids with int(Tool), so it must differ from the number of each tool.
constexpr int selectId = 100; // the Select button in the tool group

constexpr std::array<Choice, 3> paddings = { {
    { QT_TRANSLATE_NOOP("ToolRow", "Small"), 0.04 },
    { QT_TRANSLATE_NOOP("ToolRow", "Medium"), 0.08 },
    { QT_TRANSLATE_NOOP("ToolRow", "Large"), 0.14 },
} };

constexpr std::array<Choice, 3> cornerChoices = { {
    { QT_TRANSLATE_NOOP("ToolRow", "Square"), 0 },
    { QT_TRANSLATE_NOOP("ToolRow", "Rounded"), 0.02 },
    { QT_TRANSLATE_NOOP("ToolRow", "Very rounded"), 0.05 },
} };

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1.5));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(3, 3, 26, 26), 6, 6);
    return QIcon(pixmap);
}

} // namespace

ToolRow::ToolRow(EditorModel &model, QWidget *parent)
    : QScrollArea(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("toolRow"));
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden, yet the row still scrolls through them: wheelEvent() and
    // ensureVisible() move the horizontal one.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    QWidget *row = makeRow();
    setWidget(row);
    // As high as with every title shown, also when they are left out.
    setFixedHeight(row->sizeHint().height());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    makeKeys();

    connect(&m_model, &EditorModel::changed, this,
        [this](EditorModel::Field field) { changed(int(field)); });
    // The signal reports later changes only, so the first state is read here. Measuring comes
    // last, when the background title and the visibility of the text field are settled.
    refreshTools();
    refreshColor();
    refreshBackground();
    remeasure();
}

QWidget *ToolRow::makeRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    // Makes a tool button with its title on. The "tool-" names passed in are what the style sheet
    // below matches, and a place in m_titled lets adapt() drop the title when room is short.
    const auto toolButton
        = [this, row](const QString &name, const QString &title, const char *symbol) {
              auto *button = new QToolButton(row);
              button->setObjectName(name);
              button->setText(title);
              button->setIcon(Symbols::icon(QString::fromLatin1(symbol)));
              button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
              button->setIconSize(Symbols::buttonSize);
              button->setCheckable(true);
              button->setAutoRaise(false);
              m_titled << button;
              return button;
          };
    // The Select tool comes first; it is no mark tool, so the model keeps it apart.
    QToolButton *select = toolButton(QStringLiteral("tool-select"), tr("Select"), "cursorarrow");
    select->setToolTip(tr("Select, move and resize marks (%1)").arg(QStringLiteral("V")));
    m_tools->addButton(select, selectId);
    layout->addWidget(select, 0, Qt::AlignVCenter);
    for (const ToolEntry &entry : toolEntries) {
        QToolButton *button = toolButton(
            QStringLiteral("tool-") + Tools::rawValue(entry.tool), tr(entry.label), entry.symbol);
        button->setToolTip(
            QStringLiteral("%1 (%2)").arg(tr(entry.label), QString(QChar::fromLatin1(entry.key))));
        m_tools->addButton(button, int(entry.tool));
        layout->addWidget(button, 0, Qt::AlignVCenter);
    }
    // The chosen tool stands out in the accent colour.
    row->setStyleSheet(QStringLiteral(
        "QToolButton[objectName^=\"tool-\"]:checked { background-color: palette(highlight);"
        " color: palette(highlighted-text); border: 1px solid palette(highlight);"
        " border-radius: 5px; }"));
    // idClicked comes from clicks and not from setChecked(), so refreshTools() can check a button
    // without calling the model.
    connect(m_tools, &QButtonGroup::idClicked, this, [this](int id) {
        if (id == selectId)
            m_model.setSelecting(true);
        else
            m_model.setTool(Tool(id));
    });

    m_color = new QToolButton(row);
    m_color->setObjectName(QStringLiteral("colour"));
    m_color->setText(tr("Colour"));
    m_color->setToolTip(tr("Colour"));
    m_color->setAccessibleName(tr("Colour"));
    m_color->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_color->setIconSize(Symbols::buttonSize);
    // Joins the titled buttons though it is no tool. The background button does not: its text
    // stays at all widths.
    m_titled << m_color;
    connect(m_color, &QToolButton::clicked, this, &ToolRow::pickColor);
    layout->addWidget(m_color, 0, Qt::AlignVCenter);

    m_size = new SizeStepper(row);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setAccessibleName(tr("Size"));
    m_size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_size, &SizeStepper::stepped, this, [this](double value) { m_model.setWidth(value); });
    layout->addWidget(m_size, 0, Qt::AlignVCenter);

    m_background = new QToolButton(row);
    m_background->setObjectName(QStringLiteral("background"));
    m_background->setIcon(
        Symbols::icon(QStringLiteral("rectangle.inset.filled.and.person.filled")));
    m_background->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_background->setIconSize(Symbols::buttonSize);
    m_background->setPopupMode(QToolButton::InstantPopup);
    m_background->setToolTip(tr("Put the picture on a coloured background with padding, rounded "
                                "corners and a shadow when you copy, save or share it"));
    m_backgroundMenu = makeBackgroundMenu();
    m_background->setMenu(m_backgroundMenu);
    layout->addWidget(m_background, 0, Qt::AlignVCenter);

    m_text = new QLineEdit(row);
    m_text->setObjectName(QStringLiteral("textToPlace"));
    m_text->setPlaceholderText(tr("Text to place"));
    m_text->setFixedWidth(180);
    m_text->setClearButtonEnabled(false);
    // textEdited reports the user's edits alone; textChanged would also fire for the setText() in
    // refreshTools().
    connect(m_text, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_model.setTextToPlace(text); });
    layout->addWidget(m_text, 0, Qt::AlignVCenter);

    layout->addStretch(1);
    return row;
}

QMenu *ToolRow::makeBackgroundMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("backgroundMenu"));
    // Copies the whole backdrop, alters one field and stores it, so the other settings stay. The
    // handlers below capture `change` by value because they outlive this function.
    const auto change = [this](const std::function<void(Backdrop &)> &edit) {
        Backdrop next = m_model.backdrop();
        edit(next);
        m_model.setBackdrop(next);
    };

    QAction *enabled = menu->addAction(tr("Background on"));
    enabled->setObjectName(QStringLiteral("backgroundOn"));
    enabled->setCheckable(true);
    // toggled also fires on setChecked(), which is why refreshBackground() blocks this action's
    // signals; the same goes for the shadow.
    connect(enabled, &QAction::toggled, this,
        [change](bool on) { change([on](Backdrop &b) { b.enabled = on; }); });

    QMenu *colours = menu->addMenu(tr("Colours"));
    colours->setObjectName(QStringLiteral("colours"));
    auto *colourGroup = new QActionGroup(colours);
    for (const Backdrop::Style &style : Backdrop::styles()) {
        QAction *action = colours->addAction(style.name);
        action->setCheckable(true);
        action->setData(style.id);
        colourGroup->addAction(action);
        connect(action, &QAction::triggered, this,
            [change, id = style.id] { change([id](Backdrop &b) { b.style = id; }); });
    }

    // Builds a submenu whose entries write to the one member `field` points at: Medium under
    // Padding sets padding to 0.08 and leaves corner alone. The entries use triggered, which
    // setChecked() does not fire.
    const auto picker = [&](const QString &title, const QString &name, const auto &choices,
                            double Backdrop::*field) {
        QMenu *sub = menu->addMenu(title);
        sub->setObjectName(name);
        auto *group = new QActionGroup(sub);
        for (const Choice &choice : choices) {
            QAction *action = sub->addAction(tr(choice.label));
            action->setCheckable(true);
            action->setData(choice.value);
            group->addAction(action);
            connect(action, &QAction::triggered, this, [change, field, value = choice.value] {
                change([field, value](Backdrop &b) { b.*field = value; });
            });
        }
    };
    picker(tr("Padding"), QStringLiteral("padding"), paddings, &Backdrop::padding);
    picker(tr("Corners"), QStringLiteral("corners"), cornerChoices, &Backdrop::corner);

    QAction *shadow = menu->addAction(tr("Shadow"));
    shadow->setObjectName(QStringLiteral("shadow"));
    shadow->setCheckable(true);
    connect(shadow, &QAction::toggled, this,
        [change](bool on) { change([on](Backdrop &b) { b.shadow = on; }); });
    return menu;
}

// One action per key, working anywhere in the window. A focused text field keeps plain letters for
// itself, so typing an A there does not pick the arrow.
void ToolRow::makeKeys()
{
    const auto pick = [this](char key, const std::function<void()> &choose) {
        auto *a = new QAction(this);
        a->setShortcut(QKeySequence(QChar::fromLatin1(key)));
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, choose);
        addAction(a);
    };
    pick('V', [this] { m_model.setSelecting(true); });
    for (const ToolEntry &entry : toolEntries)
        pick(entry.key, [this, tool = entry.tool] { m_model.setTool(tool); });
}

// Gives six upper-case hex digits with no leading # and the alpha dropped: (255, 127, 0) becomes
// "FF7F00". An invalid colour gives nothing.
std::optional<QString> ToolRow::colorHex(const QColor &color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    // QColor keeps 16 bits a channel, so a colour picked as 8-bit values comes back a hair
    // below them (127/255 x 255 = 126.99999...); the tolerance keeps truncation from dropping
    // a whole step there while 0.5 x 255 = 127.5 still truncates to 127.
    const auto channel = [](float value) {
        const double scaled = std::clamp(double(value), 0.0, 1.0) * 255;
        return int(std::floor(scaled + 1e-4));
    };
    return QString::asprintf(
        "%02X%02X%02X", channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()));
}

void ToolRow::pickColor()
{
    const QColor picked
        = QColorDialog::getColor(Render::color(m_model.colorHex(), 1), this, tr("Colour"));
    if (const auto hex = colorHex(picked)) // cancelled: an invalid colour
        m_model.setColorHex(*hex);
}

void ToolRow::changed(int field)
{
    switch (EditorModel::Field(field)) {
    case EditorModel::Field::tool:
    case EditorModel::Field::selecting:
    case EditorModel::Field::width:
    case EditorModel::Field::textToPlace:
        refreshTools();
        break;
    case EditorModel::Field::colorHex:
        refreshColor();
        break;
    case EditorModel::Field::backdrop:
        refreshBackground();
        break;
    default:
        break;
    }
}

void ToolRow::refreshTools()
{
    if (QAbstractButton *button
        = m_tools->button(m_model.selecting() ? selectId : int(m_model.tool())))
        button->setChecked(true);
    m_size->setValue(m_model.width());
    // setText() moves the cursor to the end, so it is skipped when the model holds what was just
    // typed; otherwise the cursor would jump while editing in the middle.
    if (m_text->text() != m_model.textToPlace())
        m_text->setText(m_model.textToPlace());
    const bool text = m_model.tool() == Tool::text;
    // isVisibleTo() also works before the window is shown, when isVisible() is still false.
    if (text != m_text->isVisibleTo(this)) {
        m_text->setVisible(text);
        if (text) // at the end of the row, which may be scrolled out of view
            reveal(m_text);
    }
}

void ToolRow::refreshColor()
{
    m_color->setIcon(swatch(Render::color(m_model.colorHex(), 1)));
}

void ToolRow::refreshBackground()
{
    const Backdrop &b = m_model.backdrop();
    const QString title = b.enabled ? tr("Background: on") : tr("Background");
    // A longer title widens the row, so the width is measured again, but only when the title
    // really changes.
    if (m_background->text() != title) {
        m_background->setText(title);
        remeasure();
    }
    const QSignalBlocker block(m_backgroundMenu);
    for (QAction *action : m_backgroundMenu->actions()) {
        const QString name = action->objectName();
        if (name == u"backgroundOn") {
            // Without this the tick would fire toggled and write the backdrop back to the model.
            const QSignalBlocker quiet(action);
            action->setChecked(b.enabled);
        } else if (name == u"shadow") {
            const QSignalBlocker quiet(action);
            action->setChecked(b.shadow);
        } else if (QMenu *sub = action->menu()) {
            for (QAction *item : sub->actions()) {
                bool on = false;
                if (sub->objectName() == u"colours")
                    on = item->data().toString() == b.style;
                else if (sub->objectName() == u"padding")
                    on = item->data().toDouble() == b.padding;
                else if (sub->objectName() == u"corners")
                    on = item->data().toDouble() == b.corner;
                // A corner of 0.02 ticks Rounded and clears the others. A value that matches no
                // entry leaves the submenu without a tick.
                item->setChecked(on);
            }
        }
    }
}

// Scrolls at once and remembers `child` for a second go: a field just made visible has no final
// place until the layout has run, which eventFilter() waits for.
void ToolRow::reveal(QWidget *child)
{
    m_reveal = child;
    bringIntoView(child);
}

// QScrollArea watches its widget through this filter, so its own handling runs first. The first
// resize after reveal() queues one more scroll and forgets the child, so that later resizes do not
// pull the row back to it.
bool ToolRow::eventFilter(QObject *object, QEvent *event)
{
    const bool done = QScrollArea::eventFilter(object, event);
    if (object == widget() && event->type() == QEvent::Resize && m_reveal) {
        // Once the row's layout has placed its widgets in the new size.
        QMetaObject::invokeMethod(
            this,
            [this, child = m_reveal] {
                if (child)
                    bringIntoView(child);
            },
            Qt::QueuedConnection);
        m_reveal.clear();
    }
    return done;
}

void ToolRow::wheelEvent(QWheelEvent *event)
{
    // The user's own scrolling cancels a waiting reveal.
    m_reveal.clear();
    const QPoint delta = event->angleDelta();
    // The larger movement counts, so an ordinary vertical wheel moves the row sideways. A notch of
    // 120 gives 120 / 40 = 3 single steps, to the left when turned up.
    const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    QScrollBar *bar = horizontalScrollBar();
    bar->setValue(bar->value() - steps * bar->singleStep() / 40);
    event->accept();
}

void ToolRow::bringIntoView(QWidget *child)
{
    const QRect place(child->mapTo(widget(), QPoint(0, 0)), child->size());
    // ensureVisible() takes a point and margins, so half the width plus 8 covers the whole child:
    // 180 wide gives 98 either side of the centre.
    ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 8, 0);
}

// Finds m_full, the row's smallest width with all titles shown. It puts the titles on for the
// measurement, restores the former style and lets adapt() decide anew.
void ToolRow::remeasure()
{
    QLayout *row = widget() ? widget()->layout() : nullptr;
    if (!row)
        return;
    // adapt() gives all titled buttons one style, so the first speaks for them; makeRow() must
    // have filled the list by now.
    const Qt::ToolButtonStyle before = m_titled.value(0)->toolButtonStyle();
    for (QToolButton *button : std::as_const(m_titled))
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The layout caches its sizes and could otherwise answer with those of the old style.
    row->invalidate();
    // Without the text to place: choosing the Text tool leaves the buttons where they are (the
    // row scrolls to the field when it has no room).
    m_full = row->minimumSize().width();
    // With the field 180 wide and a spacing of 6, 186 comes off, so m_full is the same whether or
    // not the field shows.
    if (m_text->isVisibleTo(this))
        m_full -= m_text->width() + std::max(0, row->spacing());
    for (QToolButton *button : std::as_const(m_titled))
        button->setToolButtonStyle(before);
    row->invalidate();
    adapt();
}

void ToolRow::adapt()
{
    // Compared with the width needed for titles, not the row's present width, which shrinks once
    // they are gone and would bring them straight back.
    const Qt::ToolButtonStyle wanted
        = viewport()->width() >= m_full ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly;
    for (QToolButton *button : std::as_const(m_titled)) {
        if (button->toolButtonStyle() != wanted)
            button->setToolButtonStyle(wanted);
    }
}

void ToolRow::resizeEvent(QResizeEvent *event)
{
    // The base class goes first, so that adapt() measures the viewport at its new size.
    QScrollArea::resizeEvent(event);
    adapt();
}
