/*
 * Builds the row of buttons under the picture and fits it to the width at hand. The constructor
 * makes the actions and wires several straight to the editor model; refresh() then reads the
 * model's state back to decide which actions are enabled. The bar keeps two measured widths, with
 * and without button texts. remeasure() computes them from the visible widgets and must run again
 * whenever a widget appears or disappears; the size hints report them and adapt() picks the button
 * style from them on each resize.
 */
#include "ui/bottombar.h"

#include "editor/editormodel.h"
#include "ui/symbols.h"
#include "ui/zoomfield.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

// The default action supplies the button's icon, text, tool tip and enabled state, so refresh()
// only has to touch the actions. Button and action carry the same object name.
QToolButton *barButton(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIconSize(Symbols::buttonSize);
    button->setDefaultAction(action);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(false); // bordered
    button->setObjectName(action->objectName());
    return button;
}

// A tool button's size hint depends on its current style, so the wanted style is set just for the
// measurement and then put back. This lets both widths be measured whichever style the bar is
// showing.
int widthIn(QToolButton *button, Qt::ToolButtonStyle style)
{
    const Qt::ToolButtonStyle before = button->toolButtonStyle();
    button->setToolButtonStyle(style);
    const int width = button->sizeHint().width();
    button->setToolButtonStyle(before);
    return width;
}

} // namespace

BottomBar::BottomBar(EditorModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("bottomBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6); // as in the tool row

    // The bar is the parent of each action and so owns it. Without keys the tool tip stays the one
    // Qt derives from the title.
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

    Actions &a = m_actions;
    a.undo = action("undo", tr("Undo"), "arrow.uturn.backward", QKeySequence(Qt::CTRL | Qt::Key_Z));
    a.redo = action(
        "redo", tr("Redo"), "arrow.uturn.forward", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    a.removeCrop = action("removeCrop", tr("Remove crop"), "crop.rotate");
    a.clearAll = action("clearAll", tr("Clear all"), "trash");
    a.back = action(
        "backToPrevious", tr("Back to the previous picture"), "arrow.uturn.backward.square");
    a.back->setToolTip(tr("Bring back the marked-up picture that the last capture or opened "
                          "picture replaced"));
    a.recent = action("recentCaptures", tr("Recent captures"), "clock.arrow.circlepath");
    a.pin = action("pin", tr("Pin on top"), "pin");
    a.pin->setToolTip(tr("Keep the picture floating above every window while you work"));
    a.copyText = action("copyText", tr("Copy text"), "text.viewfinder");
    a.copyPicture = action("copyPicture", tr("Copy picture"), "doc.on.doc",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // Ctrl+C copies the finished picture too (a text field with focus keeps it for its text).
    a.copyPicture->setShortcuts(
        { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), QKeySequence::Copy });
    a.save
        = action("save", tr("Save"), "square.and.arrow.down", QKeySequence(Qt::CTRL | Qt::Key_S));
    a.saveAs = action("saveAs", tr("Save as…"), "square.and.arrow.down",
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    addAction(a.saveAs); // its key works without a button or a menu

    connect(a.undo, &QAction::triggered, &m_model, &EditorModel::undo);
    connect(a.redo, &QAction::triggered, &m_model, &EditorModel::redo);
    connect(a.removeCrop, &QAction::triggered, &m_model, &EditorModel::removeCrop);
    connect(a.clearAll, &QAction::triggered, &m_model, &EditorModel::clearAll);
    connect(a.back, &QAction::triggered, &m_model, &EditorModel::backToPrevious);
    connect(a.recent, &QAction::triggered, this, [this] { m_model.setShowingHistory(true); });
    connect(a.copyText, &QAction::triggered, &m_model, &EditorModel::copyText);
    connect(a.copyPicture, &QAction::triggered, &m_model, &EditorModel::copyPicture);

    // The order of the addWidget() calls from here on is the order on screen; the stretch after
    // the zoom field pushes the later widgets to the right edge.
    for (QAction *each : { a.undo, a.redo, a.removeCrop, a.clearAll })
        layout->addWidget(barButton(each, this));
    m_backButton = barButton(a.back, this);
    layout->addWidget(m_backButton);
    m_zoomField = new ZoomField(this);
    layout->addWidget(m_zoomField);
    layout->addStretch(1);
    for (QAction *each : { a.recent, a.pin, a.copyText, a.copyPicture })
        layout->addWidget(barButton(each, this));

    m_format = new QComboBox(this);
    m_format->setObjectName(QStringLiteral("format"));
    m_format->setAccessibleName(tr("Format"));
    // The item data carries the image type, and format() and setFormat() go by it alone, so the
    // items' texts and order are free to change.
    m_format->addItem(QStringLiteral("PNG"), int(Render::ImageType::png));
    m_format->addItem(QStringLiteral("JPEG"), int(Render::ImageType::jpeg));
    m_format->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated fires only when the user picks an item, so a call of setFormat() does not come
    // back as formatChosen.
    connect(m_format, &QComboBox::activated, this, &BottomBar::formatChosen);
    layout->addWidget(m_format);
    layout->addWidget(barButton(a.save, this));
    // Last, because it measures the widgets that the layout holds by now.
    remeasure();
}

Render::ImageType BottomBar::format() const
{
    return Render::ImageType(m_format->currentData().toInt());
}

bool BottomBar::setFormat(Render::ImageType type)
{
    const int index = m_format->findData(int(type));
    // findData() gives -1 for a type the list does not offer; the selection then stays as it was.
    if (index < 0)
        return false;
    m_format->setCurrentIndex(index);
    return true;
}

void BottomBar::refresh(bool saving)
{
    const bool picture = m_model.base().has_value();
    const History &h = m_model.history();
    const Actions &a = m_actions;
    setEnabled(picture);
    a.undo->setEnabled(picture && !h.past.empty());
    a.redo->setEnabled(picture && !h.future.empty());
    a.removeCrop->setEnabled(picture && h.state.crop.has_value());
    a.clearAll->setEnabled(picture && (h.state.crop.has_value() || !h.state.marks.empty()));
    a.back->setEnabled(picture && m_model.previous().has_value());
    // isVisibleTo() tells whether the button would show if the bar did, so the test also holds
    // before the window is first shown. The widths change only when the button comes or goes.
    if (m_backButton->isVisibleTo(this) != m_model.previous().has_value()) {
        m_backButton->setVisible(m_model.previous().has_value());
        remeasure();
    }
    a.recent->setEnabled(picture);
    a.pin->setEnabled(picture);
    a.copyText->setEnabled(picture && !m_model.reading());
    a.copyPicture->setEnabled(picture);
    a.save->setEnabled(picture && !saving);
    a.saveAs->setEnabled(picture && !saving);
    m_format->setEnabled(picture);
}

// Adds up margins, widgets and gaps once per style. With the back button twelve widgets show,
// giving 11 x 6 = 66 pixels of gaps; without it, 10 x 6 = 60.
void BottomBar::remeasure()
{
    const QLayout *row = layout();
    const QMargins margins = row->contentsMargins();
    int full = margins.left() + margins.right();
    int compact = full;
    int shown = 0;
    for (int i = 0; i < row->count(); ++i) {
        QWidget *widget = row->itemAt(i)->widget();
        // The stretch has no widget, and a hidden widget takes no room or gap.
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
    // Needs the new m_full. The parent layout is then told that the size hints have changed.
    adapt();
    updateGeometry();
}

QSize BottomBar::sizeHint() const
{
    return { m_full, QWidget::sizeHint().height() };
}

// The layout's own minimum follows the style being shown, so a bar with texts could not be
// narrowed far enough for adapt() to drop them.
QSize BottomBar::minimumSizeHint() const
{
    return { m_compact, QWidget::minimumSizeHint().height() };
}

void BottomBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    adapt();
}

// Texts show from exactly m_full pixels up; one pixel less leaves icons only. m_full does not
// depend on the current style, so switching cannot flip the result back. Only direct children are
// restyled; a tool button nested in another widget keeps its style.
void BottomBar::adapt()
{
    const Qt::ToolButtonStyle wanted
        = width() >= m_full ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        button->setToolButtonStyle(wanted);
}
