/*
 * Lays the tool row, canvas, message line and bottom bar under one another and connects them to
 * the shared model, whose change notices drive what the bar, the message and the history sheet
 * show. Pasted or dropped data is read apart from the window and ends as a loaded picture, a
 * request to open a file or a message. Saving runs in stages: the model encodes the picture, a
 * dialog supplies a path when one is needed, and the bytes are written in the background. Because
 * pictures can change between those stages, counters tell a late result whether it still belongs
 * to the current state.
 */
#include "ui/editorview.h"

#include "editor/editormodel.h"
#include "editor/pasted.h"
#include "render/codec.h"
#include "render/picturefile.h"
#include "ui/bottombar.h"
#include "ui/editorcanvas.h"
#include "ui/filedialogs.h"
#include "ui/historyview.h"
#include "ui/separator.h"
#include "ui/toolrow.h"
#include "ui/zoomfield.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {

// `path` ending in an extension of `type`: the chosen name as it stands when it already does,
// else with the type's extension appended, so that the name always tells what the file holds.
QString withExtension(const QString &path, Render::ImageType type)
{
    // Only the part after the last dot counts, in lower case: for jpeg, "a.JPG" and "a.jpeg" stay
    // as they are, while "a.txt" keeps its ".txt" and gets the jpeg extension after it.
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

    m_toolRow = new ToolRow(m_model, this);
    layout->addWidget(m_toolRow);

    layout->addWidget(new Separator(this));
    m_canvas = new EditorCanvas(m_model, this);
    // The canvas has the only stretch factor, so it takes the height the rows around it leave
    // over.
    layout->addWidget(m_canvas, 1);
    layout->addWidget(new Separator(this));

    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    // Message text can include a reason reported by the system, so it is shown literally and never
    // interpreted as rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont footnote = m_message->font();
    // A font sized in pixels reports a point size of -1, which cannot be scaled; such a font is
    // kept as it is.
    if (footnote.pointSizeF() > 0)
        footnote.setPointSizeF(footnote.pointSizeF() * 0.9);
    m_message->setFont(footnote);
    // The top margin of 6 returns in the maximum height: with a line spacing of 14 that is 2 * 14
    // + 6 = 34.
    m_message->setContentsMargins(8, 6, 8, 0);
    // At most two lines; the whole text is in the tooltip.
    m_message->setMaximumHeight(2 * QFontMetrics(footnote).lineSpacing() + 6);
    layout->addWidget(m_message);

    m_bar = new BottomBar(m_model, this);
    layout->addWidget(m_bar);
    const BottomBar::Actions &bar = m_bar->actions();
    connect(bar.pin, &QAction::triggered, this, &EditorView::pinOnTop);
    // save() is overloaded; qOverload<>() picks the one without arguments, so the checked state
    // that triggered carries is not taken for `ask`.
    connect(bar.save, &QAction::triggered, this, qOverload<>(&EditorView::save));
    connect(bar.saveAs, &QAction::triggered, this, &EditorView::saveAs);
    connect(m_bar, &BottomBar::formatChosen, this, &EditorView::formatChanged);
    ZoomField *zoom = m_bar->zoomField();
    // zoomChanged reports later changes only, so the field is given its first value here.
    zoom->showZoom(m_canvas->zoom());
    connect(m_canvas, &EditorCanvas::zoomChanged, zoom, &ZoomField::showZoom);
    connect(zoom, &ZoomField::zoomTyped, this, [this](double value) {
        m_canvas->setZoom(value);
        m_canvas->setFocus(Qt::OtherFocusReason);
    });
    // Must come after the canvas and bar exist and before refreshBar(), which dereferences the
    // actions created here.
    makeKeyboardActions();
    setAcceptDrops(true);

    connect(&m_model, &EditorModel::changed, this,
        [this](EditorModel::Field field) { changed(int(field)); });
    refreshBar();
    refreshMessage();
}

EditorView::~EditorView() = default;

void EditorView::makeKeyboardActions()
{
    // Builds an action and adds it to this view, which is what makes its shortcuts work without a
    // menu. By default they respond anywhere in the window.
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
    // Narrower than the other actions: Escape reaches the canvas only while the focus is in this
    // view or one of its child widgets.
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
}

QList<QAction *> EditorView::fileActions() const
{
    return { m_bar->actions().save, m_bar->actions().saveAs };
}

QList<QAction *> EditorView::editActions() const
{
    // The null entries stand between groups, here and in viewActions(), so callers must test each
    // pointer before using it.
    const BottomBar::Actions &bar = m_bar->actions();
    return { bar.undo, bar.redo, nullptr, bar.copyPicture, bar.copyText, m_paste, nullptr,
        m_selectAll, m_delete };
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
    // Each call makes earlier ones stale. If a paste gets ticket 1 and a drop ticket 2 before the
    // paste is decoded, the paste finds 1 != 2 and is discarded, whichever finishes first.
    const quint64 ticket = ++m_taking;
    // Copied out here, decoded apart: a picture bomb neither freezes the window nor escapes the
    // decoder's limits.
    Pasted::Offer offer = Pasted::offerOf(data);
    return Render::runApart([offer = std::move(offer)] {
        return Pasted::read(offer);
    }).then(this, [this, ticket, fromClipboard](const Pasted::Reading &reading) {
        if (ticket != m_taking)
            return; // a newer paste or drop
        // A decoded image wins over a file, and a file over a problem. A paste reports its problem
        // in the reader's words; a drop uses its own wording and stays silent when there was
        // simply nothing to take.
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
    // Without this acceptance Qt sends no drop event for the drag.
    if (Pasted::offers(event->mimeData()))
        event->acceptProposedAction();
}

void EditorView::dropEvent(QDropEvent *event)
{
    if (!Pasted::offers(event->mimeData()))
        return;
    event->acceptProposedAction();
    // The event's data is valid only during this handler; take() extracts its offer before
    // returning.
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

void EditorView::setSaveDialog(SaveDialog dialog)
{
    // An empty function restores the standard dialog, so m_saveDialog can always be called.
    m_saveDialog = dialog ? std::move(dialog) : SaveDialog(FileDialogs::askWhereToSave);
}

Render::ImageType EditorView::format() const
{
    return m_bar->format();
}

void EditorView::setFormat(Render::ImageType type)
{
    // Announced only when the bar reports a change; a choice made in the bar itself reaches
    // formatChanged through the connection in the constructor.
    if (m_bar->setFormat(type))
        Q_EMIT formatChanged();
}

void EditorView::changed(int field)
{
    switch (EditorModel::Field(field)) {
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

void EditorView::refreshBar()
{
    const bool picture = m_model.base().has_value();
    m_bar->refresh(m_saving);
    m_selectAll->setEnabled(picture && !m_model.history().state.marks.empty());
    m_delete->setEnabled(picture && !m_model.selection().empty());
    for (QAction *zoom : { m_zoomIn, m_zoomOut, m_zoomFit, m_zoomActual })
        zoom->setEnabled(picture);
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
    // Catches up with a history request that arrived while the view was hidden.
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
            // Cleared before the model is told, since its notice leads back into
            // followHistorySheet(), which must not close this sheet a second time.
            m_history.clear(); // closed already; it deletes itself
            m_model.setShowingHistory(false);
        });
        m_history->open();
    } else if (m_history) {
        // Closing emits finished, whose handler clears m_history too, so the sheet is held in a
        // local pointer.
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
            Q_EMIT pinRequested(*picture, m_model.scale());
    });
}

void EditorView::save()
{
    // Asks when this picture has no successful save yet, or when the format differs from the last
    // one: after saving as png, switching to jpeg brings up the dialog again.
    save(m_savedPath.isEmpty() || m_savedType != format());
}

void EditorView::saveAs()
{
    save(true);
}

void EditorView::save(bool ask)
{
    // A second Save during encoding is dropped.
    if (m_saving || !m_model.base())
        return;
    m_saving = true;
    refreshBar();
    // Format and picture count are fixed now, so a change made during encoding cannot alter how
    // these bytes are named.
    const Render::ImageType type = format();
    const quint64 picture = m_pictureCount;
    m_model.encoded(type).then(
        this, [this, type, ask, picture](const std::optional<QByteArray> &bytes) {
            m_saving = false;
            refreshBar();
            if (!bytes) {
                m_model.setMessage(tr("The picture could not be prepared for saving."));
                return;
            }
            // If another picture arrived meanwhile, m_savedPath was cleared or belongs to that
            // one, so even a plain Save has to ask.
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
            // A picture loaded during the write keeps its own empty path; otherwise its first Save
            // would overwrite this file without asking.
            if (picture == m_pictureCount) { // Save writes there again
                m_savedPath = path;
                m_savedType = type;
            }
            m_model.setMessage(tr("Saved."));
        } else
            m_model.setMessage(tr("The picture could not be saved (%1).").arg(reason));
    });
}
