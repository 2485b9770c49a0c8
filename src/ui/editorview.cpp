#include "ui/editorview.h"

#include "editor/editormodel.h"
#include "editor/pasted.h"
#include "render/codec.h"
#include "render/draw.h"
#include "render/picturefile.h"
#include "ui/editorcanvas.h"
#include "ui/filedialogs.h"
#include "ui/historyview.h"
#include "ui/pinner.h"
#include "ui/sizestepper.h"
#include "ui/symbols.h"
#include "ui/zoomfield.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QClipboard>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cmath>

namespace {

struct ToolEntry
{
    Tool tool;
    const char *label;
    const char *symbol;
    char key;
};

// The tool buttons, in the order of Tool, with the key that picks each.
constexpr std::array<ToolEntry, 13> toolEntries = { {
    { Tool::arrow, QT_TRANSLATE_NOOP("EditorView", "Arrow"), "arrow.up.right", 'A' },
    { Tool::box, QT_TRANSLATE_NOOP("EditorView", "Box"), "rectangle", 'B' },
    { Tool::ellipse, QT_TRANSLATE_NOOP("EditorView", "Ellipse"), "circle", 'E' },
    { Tool::line, QT_TRANSLATE_NOOP("EditorView", "Line"), "line.diagonal", 'L' },
    { Tool::pen, QT_TRANSLATE_NOOP("EditorView", "Pen"), "scribble", 'P' },
    { Tool::text, QT_TRANSLATE_NOOP("EditorView", "Text"), "textformat", 'T' },
    { Tool::highlight, QT_TRANSLATE_NOOP("EditorView", "Highlight"), "highlighter", 'H' },
    { Tool::step, QT_TRANSLATE_NOOP("EditorView", "Step"), "1.circle", 'N' },
    { Tool::blur, QT_TRANSLATE_NOOP("EditorView", "Blur"), "drop", 'U' },
    { Tool::pixelate, QT_TRANSLATE_NOOP("EditorView", "Pixelate"), "square.grid.3x3", 'X' },
    { Tool::redact, QT_TRANSLATE_NOOP("EditorView", "Redact"), "rectangle.fill", 'R' },
    { Tool::spotlight, QT_TRANSLATE_NOOP("EditorView", "Spotlight"), "flashlight.on.fill", 'S' },
    { Tool::crop, QT_TRANSLATE_NOOP("EditorView", "Crop"), "crop", 'C' },
} };

struct Choice
{
    const char *label;
    double value;
};

constexpr int selectId = 100; // the Select button in the tool group

constexpr std::array<Choice, 3> paddings = { {
    { QT_TRANSLATE_NOOP("EditorView", "Small"), 0.04 },
    { QT_TRANSLATE_NOOP("EditorView", "Medium"), 0.08 },
    { QT_TRANSLATE_NOOP("EditorView", "Large"), 0.14 },
} };

constexpr std::array<Choice, 3> cornerChoices = { {
    { QT_TRANSLATE_NOOP("EditorView", "Square"), 0 },
    { QT_TRANSLATE_NOOP("EditorView", "Rounded"), 0.02 },
    { QT_TRANSLATE_NOOP("EditorView", "Very rounded"), 0.05 },
} };

// A thin line across the view in the accent colour.
class Separator : public QWidget
{
public:
    explicit Separator(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor color = palette().color(QPalette::Highlight);
        color.setAlphaF(0.35f);
        painter.fillRect(rect(), color);
    }
};

// The tool row: scrolls sideways without a scroll bar, also with an ordinary mouse wheel.
class ToolRowScroller : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Scrolls `child` into view, now and once more when the row has been laid out again (a
    // widget just shown has no place in the row yet).
    void reveal(QWidget *child)
    {
        m_reveal = child;
        bringIntoView(child);
    }

    bool eventFilter(QObject *object, QEvent *event) override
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

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        m_reveal.clear();
        const QPoint delta = event->angleDelta();
        const int steps = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() - steps * bar->singleStep() / 40);
        event->accept();
    }

private:
    // The whole of `child` (ensureWidgetVisible would only show a text field's cursor).
    void bringIntoView(QWidget *child)
    {
        const QRect place(child->mapTo(widget(), QPoint(0, 0)), child->size());
        ensureVisible(place.center().x(), place.center().y(), place.width() / 2 + 8, 0);
    }

    QPointer<QWidget> m_reveal;
};

// The bottom bar: its buttons show their titles while the row has room for them, and only
// their symbols (titles in the tooltips) when it has not, so that the window can stay narrow.
class BottomBar : public QWidget
{
public:
    using QWidget::QWidget;

    // Measures the row both ways again; needed when a button is shown or hidden.
    void remeasure()
    {
        const QLayout *row = layout();
        const QMargins margins = row->contentsMargins();
        int full = margins.left() + margins.right();
        int compact = full;
        int shown = 0;
        for (int i = 0; i < row->count(); ++i) {
            QWidget *widget = row->itemAt(i)->widget();
            if (!widget || widget->isHidden())
                continue;
            ++shown;
            if (auto *button = qobject_cast<QToolButton *>(widget)) {
                full += widthIn(button, Qt::ToolButtonTextBesideIcon);
                compact += widthIn(button, Qt::ToolButtonIconOnly);
            } else {
                full += widget->sizeHint().width();
                compact += widget->sizeHint().width();
            }
        }
        const int gaps = std::max(0, shown - 1) * std::max(0, row->spacing());
        m_full = full + gaps;
        m_compact = compact + gaps;
        adapt();
        updateGeometry();
    }

    QSize sizeHint() const override { return { m_full, QWidget::sizeHint().height() }; }
    QSize minimumSizeHint() const override
    {
        return { m_compact, QWidget::minimumSizeHint().height() };
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        adapt();
    }

private:
    Qt::ToolButtonStyle wanted() const
    {
        return width() >= m_full ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    }

    void adapt()
    {
        for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
            button->setToolButtonStyle(wanted());
    }

    static int widthIn(QToolButton *button, Qt::ToolButtonStyle style)
    {
        const Qt::ToolButtonStyle before = button->toolButtonStyle();
        button->setToolButtonStyle(style);
        const int width = button->sizeHint().width();
        button->setToolButtonStyle(before);
        return width;
    }

    int m_full = 0;
    int m_compact = 0;
};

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

// Both rows of the view draw their buttons alike: bordered, with symbols of this size.
constexpr QSize symbolSize(20, 20);

QToolButton *barButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIconSize(symbolSize);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false); // bordered
    button->setObjectName(action->objectName());
    return button;
}

// The default save dialog: a file dialog in the folder last saved to (the Pictures folder at
// first), asking before it replaces a file.
// `path` ending in an extension of `type`: the chosen name as it stands when it already does,
// else with the type's extension appended, so that the name always tells what the file holds.
QString withExtension(const QString &path, Render::ImageType type)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool fits = type == Render::ImageType::jpeg ? (suffix == u"jpg" || suffix == u"jpeg")
                                                      : suffix == Render::extension(type);
    return fits ? path : path + u'.' + Render::extension(type);
}

} // namespace

EditorView::EditorView(EditorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_saveDialog(FileDialogs::askWhereToSave)
{
    setObjectName(QStringLiteral("editorView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *scroller = new ToolRowScroller(this);
    m_toolRow = scroller;
    scroller->setObjectName(QStringLiteral("toolRow"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(true);
    QWidget *row = makeToolRow();
    scroller->setWidget(row);
    scroller->setFixedHeight(row->sizeHint().height());
    scroller->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(scroller);

    layout->addWidget(new Separator(this));
    m_canvas = new EditorCanvas(m_model, this);
    layout->addWidget(m_canvas, 1);
    layout->addWidget(new Separator(this));

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont footnote = m_message->font();
    if (footnote.pointSizeF() > 0)
        footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    m_message->setFont(footnote);
    m_message->setContentsMargins(8, 6, 8, 0);
    // At most two lines; the whole text is in the tooltip.
    m_message->setMaximumHeight(2 * QFontMetrics(footnote).lineSpacing() + 6);
    layout->addWidget(m_message);

    m_bar = makeBottomBar();
    layout->addWidget(m_bar);
    makeKeyboardActions();
    setAcceptDrops(true);

    connect(&m_model, &EditorModel::changed, this,
        [this](EditorModel::Field field) { changed(int(field)); });
    refreshTools();
    refreshColor();
    refreshBackground();
    refreshBar();
    refreshMessage();
}

EditorView::~EditorView() = default;

QWidget *EditorView::makeToolRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);

    m_tools = new QButtonGroup(this);
    m_tools->setExclusive(true);
    // The Select tool comes first; it is no mark tool, so the model keeps it apart.
    m_select = new QToolButton(row);
    m_select->setObjectName(QStringLiteral("tool-select"));
    m_select->setText(tr("Select"));
    m_select->setIcon(Symbols::icon(QStringLiteral("cursorarrow")));
    m_select->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_select->setIconSize(symbolSize);
    m_select->setCheckable(true);
    m_select->setAutoRaise(false);
    m_select->setToolTip(tr("Select, move and resize marks (%1)").arg(QStringLiteral("V")));
    m_tools->addButton(m_select, selectId);
    layout->addWidget(m_select, 0, Qt::AlignVCenter);
    for (const ToolEntry &entry : toolEntries) {
        auto *button = new QToolButton(row);
        button->setObjectName(QStringLiteral("tool-") + Tools::rawValue(entry.tool));
        button->setText(tr(entry.label));
        button->setIcon(Symbols::icon(QString::fromLatin1(entry.symbol)));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setIconSize(symbolSize);
        button->setCheckable(true);
        button->setAutoRaise(false);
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
    m_color->setIconSize(symbolSize);
    connect(m_color, &QToolButton::clicked, this, &EditorView::pickColor);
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
    m_background->setIconSize(symbolSize);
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
    connect(m_text, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_model.setTextToPlace(text); });
    layout->addWidget(m_text, 0, Qt::AlignVCenter);

    layout->addStretch(1);
    return row;
}

QMenu *EditorView::makeBackgroundMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("backgroundMenu"));
    const auto change = [this](const std::function<void(Backdrop &)> &edit) {
        Backdrop next = m_model.backdrop();
        edit(next);
        m_model.setBackdrop(next);
    };

    QAction *enabled = menu->addAction(tr("Background on"));
    enabled->setObjectName(QStringLiteral("backgroundOn"));
    enabled->setCheckable(true);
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

QWidget *EditorView::makeBottomBar()
{
    auto *bar = new BottomBar(this);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6); // as in the tool row

    const auto action = [this](const char *name, const QString &title, const char *symbol,
                            const QKeySequence &keys = {}) {
        auto *a = new QAction(Symbols::icon(QString::fromLatin1(symbol)), title, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        if (!keys.isEmpty())
            a->setToolTip(
                QStringLiteral("%1 (%2)").arg(title, keys.toString(QKeySequence::NativeText)));
        return a;
    };

    m_undo = action("undo", tr("Undo"), "arrow.uturn.backward", QKeySequence(Qt::CTRL | Qt::Key_Z));
    m_redo = action(
        "redo", tr("Redo"), "arrow.uturn.forward", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    m_removeCrop = action("removeCrop", tr("Remove crop"), "crop.rotate");
    m_clearAll = action("clearAll", tr("Clear all"), "trash");
    m_back = action(
        "backToPrevious", tr("Back to the previous picture"), "arrow.uturn.backward.square");
    m_back->setToolTip(tr("Bring back the marked-up picture that the last capture or opened "
                          "picture replaced"));
    m_recent = action("recentCaptures", tr("Recent captures"), "clock.arrow.circlepath");
    m_pin = action("pin", tr("Pin on top"), "pin");
    m_pin->setToolTip(tr("Keep the picture floating above every window while you work"));
    m_copyText = action("copyText", tr("Copy text"), "text.viewfinder");
    m_copyPicture = action("copyPicture", tr("Copy picture"), "doc.on.doc",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Ctrl+C copies the finished picture too (a text field with focus keeps it for its text).
    m_copyPicture->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), QKeySequence::Copy });
    m_save
        = action("save", tr("Save"), "square.and.arrow.down", QKeySequence(Qt::CTRL | Qt::Key_S));
    m_saveAs = action("saveAs", tr("Save as…"), "square.and.arrow.down",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addAction(m_saveAs); // its key works without a menu

    connect(m_undo, &QAction::triggered, &m_model, &EditorModel::undo);
    connect(m_redo, &QAction::triggered, &m_model, &EditorModel::redo);
    connect(m_removeCrop, &QAction::triggered, &m_model, &EditorModel::removeCrop);
    connect(m_clearAll, &QAction::triggered, &m_model, &EditorModel::clearAll);
    connect(m_back, &QAction::triggered, &m_model, &EditorModel::backToPrevious);
    connect(m_recent, &QAction::triggered, this, [this] { m_model.setShowingHistory(true); });
    connect(m_pin, &QAction::triggered, this, &EditorView::pinOnTop);
    connect(m_copyText, &QAction::triggered, &m_model, &EditorModel::copyText);
    connect(m_copyPicture, &QAction::triggered, &m_model, &EditorModel::copyPicture);
    connect(m_save, &QAction::triggered, this, qOverload<>(&EditorView::save));
    connect(m_saveAs, &QAction::triggered, this, &EditorView::saveAs);

    for (QAction *a : { m_undo, m_redo, m_removeCrop, m_clearAll })
        layout->addWidget(barButton(a, bar));
    m_backButton = barButton(m_back, bar);
    layout->addWidget(m_backButton);
    m_zoomField = new ZoomField(bar);
    m_zoomField->showZoom(m_canvas->zoom());
    connect(m_canvas, &EditorCanvas::zoomChanged, m_zoomField, &ZoomField::showZoom);
    connect(m_zoomField, &ZoomField::zoomTyped, this, [this](double zoom) {
        m_canvas->setZoom(zoom);
        m_canvas->setFocus(Qt::OtherFocusReason);
    });
    layout->addWidget(m_zoomField);
    layout->addStretch(1);
    for (QAction *a : { m_recent, m_pin, m_copyText, m_copyPicture })
        layout->addWidget(barButton(a, bar));

    m_formatPicker = new QComboBox(bar);
    m_formatPicker->setObjectName(QStringLiteral("format"));
    m_formatPicker->setAccessibleName(tr("Format"));
    m_formatPicker->addItem(QStringLiteral("PNG"), int(Render::ImageType::png));
    m_formatPicker->addItem(QStringLiteral("JPEG"), int(Render::ImageType::jpeg));
    m_formatPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(m_formatPicker, &QComboBox::activated, this, [this](int index) {
        m_format = Render::ImageType(m_formatPicker->itemData(index).toInt());
        Q_EMIT formatChanged();
    });
    layout->addWidget(m_formatPicker);
    layout->addWidget(barButton(m_save, bar));
    bar->remeasure();
    return bar;
}

void EditorView::makeKeyboardActions()
{
    const auto action = [this](const char *name, const QString &title,
                            const QList<QKeySequence> &keys, auto slot) {
        auto *a = new QAction(title, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcuts(keys);
        a->setShortcutContext(Qt::WindowShortcut);
        connect(a, &QAction::triggered, this, slot);
        addAction(a);
        return a;
    };
    m_paste = action("paste", tr("Paste"), { QKeySequence::Paste }, [this] { paste(); });
    m_selectAll = action("selectAll", tr("Select all marks"), { QKeySequence::SelectAll }, [this] {
        m_model.setSelecting(true);
        m_model.selectAll();
        m_canvas->setFocus(Qt::ShortcutFocusReason);
    });
    m_delete = action("delete", tr("Delete"),
        { QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace) },
        [this] { m_model.deleteSelection(); });
    m_escape = action("escape", tr("Drop the draft or the selection"),
        { QKeySequence(Qt::Key_Escape) }, [this] { m_canvas->escape(); });
    m_escape->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_zoomIn = action("zoomIn", tr("Zoom in"),
        { QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence::ZoomIn },
        [this] { m_canvas->zoomIn(); });
    m_zoomOut = action(
        "zoomOut", tr("Zoom out"), { QKeySequence::ZoomOut }, [this] { m_canvas->zoomOut(); });
    m_zoomFit = action("zoomFit", tr("Fit in window"), { QKeySequence(Qt::CTRL | Qt::Key_0) },
        [this] { m_canvas->zoomToFit(); });
    m_zoomActual = action("zoomActual", tr("Actual size (100 %)"),
        { QKeySequence(Qt::CTRL | Qt::Key_1) }, [this] { m_canvas->zoomToActualSize(); });

    // A key for each tool, shown in its tooltip.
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

QList<QAction *> EditorView::editActions() const
{
    return { m_undo, m_redo, nullptr, m_copyPicture, m_copyText, m_paste, nullptr, m_selectAll,
        m_delete };
}

QList<QAction *> EditorView::viewActions() const
{
    return { m_zoomIn, m_zoomOut, nullptr, m_zoomActual, m_zoomFit };
}

QFuture<void> EditorView::paste()
{
    return take(m_model.clipboardContents(), true);
}

QFuture<void> EditorView::take(const QMimeData *data, bool fromClipboard)
{
    const quint64 ticket = ++m_taking;
    // Copied out here, decoded apart: a picture bomb neither freezes the window nor escapes the
    // decoder's limits.
    Pasted::Offer offer = Pasted::offerOf(data);
    return Render::runApart([offer = std::move(offer)] {
        return Pasted::read(offer);
    }).then(this, [this, ticket, fromClipboard](const Pasted::Reading &reading) {
        if (ticket != m_taking)
            return; // a newer paste or drop
        if (reading.image) {
            m_model.load(*reading.image, reading.scale, QString(), true);
        } else if (!reading.file.isEmpty()) {
            Q_EMIT openRequested(reading.file);
        } else if (fromClipboard) {
            m_model.setMessage(reading.problem);
        } else if (!reading.problem.isEmpty()
            && reading.problem != Pasted::message(Pasted::nothingToPaste)) {
            m_model.setMessage(reading.tooLarge ? tr("The dropped picture is too large to open.")
                                                : tr("The dropped picture could not be read."));
        }
    });
}

void EditorView::dragEnterEvent(QDragEnterEvent *event)
{
    if (Pasted::offers(event->mimeData()))
        event->acceptProposedAction();
}

void EditorView::dropEvent(QDropEvent *event)
{
    if (!Pasted::offers(event->mimeData()))
        return;
    event->acceptProposedAction();
    take(event->mimeData(), false);
}

QString EditorView::fileName(const QDateTime &date)
{
    //: The name a saved picture is offered, %1 the date and time
    return tr("Screenshot %1")
        .arg(QLocale::c().toString(date.toLocalTime(),
            //: The date and time in the name of a saved picture (a QDateTime format)
            tr("dd-MM-yyyy 'at' h.mm.ss AP")));
}

std::optional<QString> EditorView::colorHex(const QColor &color)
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

void EditorView::setSaveDialog(SaveDialog dialog)
{
    m_saveDialog = dialog ? std::move(dialog) : SaveDialog(FileDialogs::askWhereToSave);
}

void EditorView::setFormat(Render::ImageType type)
{
    const int index = m_formatPicker->findData(int(type));
    if (index < 0)
        return;
    m_format = type;
    m_formatPicker->setCurrentIndex(index);
    Q_EMIT formatChanged();
}

void EditorView::pickColor()
{
    const QColor picked
        = QColorDialog::getColor(Render::color(m_model.colorHex(), 1), this, tr("Colour"));
    if (const auto hex = colorHex(picked)) // cancelled: an invalid colour
        m_model.setColorHex(*hex);
}

void EditorView::changed(int field)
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
    case EditorModel::Field::base:
        // Another picture: its first Save asks where.
        ++m_pictureCount;
        m_savedPath.clear();
        refreshBar();
        break;
    case EditorModel::Field::history:
    case EditorModel::Field::previous:
    case EditorModel::Field::reading:
    case EditorModel::Field::selection:
        refreshBar();
        break;
    case EditorModel::Field::message:
        refreshMessage();
        break;
    case EditorModel::Field::showingHistory:
        followHistorySheet();
        break;
    default:
        break;
    }
}

void EditorView::refreshTools()
{
    if (QAbstractButton *button
        = m_tools->button(m_model.selecting() ? selectId : int(m_model.tool())))
        button->setChecked(true);
    m_size->setValue(m_model.width());
    if (m_text->text() != m_model.textToPlace())
        m_text->setText(m_model.textToPlace());
    const bool text = m_model.tool() == Tool::text;
    if (text != m_text->isVisibleTo(this)) {
        m_text->setVisible(text);
        if (text) // at the end of the row, which may be scrolled out of view
            static_cast<ToolRowScroller *>(m_toolRow)->reveal(m_text);
    }
}

void EditorView::refreshColor()
{
    m_color->setIcon(swatch(Render::color(m_model.colorHex(), 1)));
}

void EditorView::refreshBackground()
{
    const Backdrop &b = m_model.backdrop();
    m_background->setText(b.enabled ? tr("Background: on") : tr("Background"));
    const QSignalBlocker block(m_backgroundMenu);
    for (QAction *action : m_backgroundMenu->actions()) {
        const QString name = action->objectName();
        if (name == u"backgroundOn") {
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
                item->setChecked(on);
            }
        }
    }
}

void EditorView::refreshBar()
{
    const bool picture = m_model.base().has_value();
    const History &h = m_model.history();
    m_bar->setEnabled(picture);
    m_undo->setEnabled(picture && !h.past.empty());
    m_redo->setEnabled(picture && !h.future.empty());
    m_removeCrop->setEnabled(picture && h.state.crop.has_value());
    m_clearAll->setEnabled(picture && (h.state.crop.has_value() || !h.state.marks.empty()));
    m_back->setEnabled(picture && m_model.previous().has_value());
    if (m_backButton->isVisibleTo(m_bar) != m_model.previous().has_value()) {
        m_backButton->setVisible(m_model.previous().has_value());
        static_cast<BottomBar *>(m_bar)->remeasure();
    }
    m_recent->setEnabled(picture);
    m_pin->setEnabled(picture);
    m_copyText->setEnabled(picture && !m_model.reading());
    m_copyPicture->setEnabled(picture);
    m_save->setEnabled(picture && !m_saving);
    m_saveAs->setEnabled(picture && !m_saving);
    m_selectAll->setEnabled(picture && !h.state.marks.empty());
    m_delete->setEnabled(picture && !m_model.selection().empty());
    for (QAction *zoom : { m_zoomIn, m_zoomOut, m_zoomFit, m_zoomActual })
        zoom->setEnabled(picture);
    m_formatPicker->setEnabled(picture);
}

void EditorView::refreshMessage()
{
    const QString &message = m_model.message();
    m_message->setText(message);
    m_message->setToolTip(message);
    m_message->setVisible(!message.isEmpty());
}

void EditorView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    followHistorySheet();
}

void EditorView::followHistorySheet()
{
    if (m_model.showingHistory()) {
        if (m_history || !isVisible())
            return; // shown already, or as soon as this view appears
        m_history = new HistoryView(m_model, this);
        m_history->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_history, &QDialog::finished, this, [this] {
            m_history.clear(); // closed already; it deletes itself
            m_model.setShowingHistory(false);
        });
        m_history->open();
    } else if (m_history) {
        HistoryView *sheet = m_history;
        m_history.clear();
        sheet->close();
    }
}

void EditorView::pinOnTop()
{
    if (!m_model.base())
        return;
    m_model.rendered().then(this, [this](const std::optional<QImage> &picture) {
        if (picture)
            Pinner::pin(*picture, m_model.scale());
    });
}

void EditorView::save()
{
    save(m_savedPath.isEmpty() || m_savedType != m_format);
}

void EditorView::saveAs()
{
    save(true);
}

void EditorView::save(bool ask)
{
    if (m_saving || !m_model.base())
        return;
    m_saving = true;
    refreshBar();
    const Render::ImageType type = m_format;
    const quint64 picture = m_pictureCount;
    m_model.encoded(type).then(
        this, [this, type, ask, picture](const std::optional<QByteArray> &bytes) {
            m_saving = false;
            refreshBar();
            if (!bytes) {
                m_model.setMessage(tr("The picture could not be prepared for saving."));
                return;
            }
            if (!ask && picture == m_pictureCount) {
                write(m_savedPath, *bytes, type);
                return;
            }
            const QString proposed
                = fileName(QDateTime::currentDateTime()) + u'.' + Render::extension(type);
            const auto path = m_saveDialog(this, proposed, type);
            if (!path || path->isEmpty())
                return; // cancelled
            write(withExtension(*path, type), *bytes, type);
        });
}

void EditorView::write(const QString &path, const QByteArray &bytes, Render::ImageType type)
{
    // Written beside the target and renamed over it (a regular file or a new name only), off the
    // main thread and off the pool the canvas draws with: a failure leaves any earlier file as it
    // was and is reported with the system's reason.
    Render::runApart([path, bytes]() -> QString {
        const Render::Saved saved = Render::saveFile(path, bytes);
        return saved.ok() ? QString() : saved.problem;
    }).then(this, [this, path, type, picture = m_pictureCount](const QString &reason) {
        if (reason.isEmpty()) {
            if (picture == m_pictureCount) { // Save writes there again
                m_savedPath = path;
                m_savedType = type;
            }
            m_model.setMessage(tr("Saved."));
        } else
            m_model.setMessage(tr("The picture could not be saved (%1).").arg(reason));
    });
}
