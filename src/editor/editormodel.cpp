/*
 * Holds the editor's state (picture, undo history, draft, preview, selection, effect pieces) and
 * announces changes field by field. An edit changes a copy of the history and hands it to
 * storeHistory, which brings the preview, selection and pieces into line with it. Slow work runs
 * on the thread pool with its own copies of the values and comes back through continuations on
 * this object. Those that place a picture, its display copy or a piece first check a load ticket
 * or the picture's cache key, since another picture may have arrived meanwhile.
 */
#include "editor/editormodel.h"

#include "editor/demo.h"
#include "editor/pieces.h"
#include "ocr/marked.h"
#include "ocr/ocr.h"
#include "platform/clipboard.h"
#include "render/clipboard.h"
#include "render/effects.h"
#include "render/flatten.h"
#include "render/scale.h"
#include "store/capturehistory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/qtconcurrenttask.h>

#include <cmath>

namespace {

QString keptNote()
{
    return EditorModel::tr(
        "Your marked-up picture is kept: choose Back to the previous picture to return to it.");
}
QString preparingMessage()
{
    return EditorModel::tr("Getting the picture ready...");
}
QString readingMessage()
{
    return EditorModel::tr("Reading the text (the first time can take up to a minute)...");
}
QString noTextMessage()
{
    return EditorModel::tr("No text was found in the picture.");
}

// Work the user is waiting for; storing captures and warming up run at low priority.
constexpr int userInitiated = 1;
constexpr int utility = -1;

// The function may still run after the caller has returned, so the lambdas passed here capture by
// value; members reached through `this` would be read from another thread.
template <typename Function> auto runInBackground(int priority, Function &&function)
{
    return QtConcurrent::task(std::forward<Function>(function)).withPriority(priority).spawn();
}

QSizeF pixelSize(const std::optional<QImage> &image)
{
    return image ? QSizeF(image->size()) : QSizeF(0, 0);
}

} // namespace

EditorModel::EditorModel(Platform::Clipboard &clipboard, QObject *parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_opener(this, [this](const QString &path, Render::PictureRead read) {
        // A failed read only sets the message; the picture being edited stays.
        if (!read.picture) {
            setMessage(cannotOpenText(path, read.problem));
            return;
        }
        const double scale
            = PictureOpener::fileScale(read.picture->image.width(), read.picture->pointWidth);
        // Passed along with the picture because place() sets the message last and would overwrite
        // one set here.
        const QString note = read.picture->cutShort
            ? tr("%1 is cut short: the lower part of the picture is missing.")
                  .arg(QFileInfo(path).fileName())
            : QString();
        load(read.picture->image, scale, note, true);
    })
{ }

void EditorModel::open(const QString &path)
{
    m_opener.open(path);
}

// With a reason but no file name, as for a path that ends in a slash, the whole path is shown
// instead.
QString EditorModel::cannotOpenText(const QString &path, const QString &reason)
{
    const QString name = QFileInfo(path).fileName();
    if (reason.isEmpty()) {
        return name.isEmpty() ? tr("That picture could not be opened.")
                              : tr("That picture could not be opened. %1.").arg(name);
    }
    //: %1 the file, %2 why
    return tr("That picture could not be opened. %1: %2.")
        .arg(name.isEmpty() ? path : name, reason);
}

// Does not compare, so setters that want no signal for an equal value test first. The signal goes
// out once the field holds the new value, but fields assigned later in the same operation are
// still old then.
template <typename T> void EditorModel::assign(T &field, const T &value, Field which)
{
    field = value;
    Q_EMIT changed(which);
}

// Leaves selecting even when the tool is the current one, so picking it again goes back to
// drawing.
void EditorModel::setTool(Tool tool)
{
    setSelecting(false);
    if (tool != m_tool)
        assign(m_tool, tool, Field::tool);
}

void EditorModel::setColorHex(const QString &colorHex)
{
    if (colorHex != m_colorHex)
        assign(m_colorHex, colorHex, Field::colorHex);
}

void EditorModel::setWidth(double width)
{
    if (width != m_width)
        assign(m_width, width, Field::width);
}

void EditorModel::setTextToPlace(const QString &text)
{
    if (text != m_textToPlace)
        assign(m_textToPlace, text, Field::textToPlace);
}

void EditorModel::setMessage(const QString &message)
{
    if (message != m_message)
        assign(m_message, message, Field::message);
}

void EditorModel::setBackdrop(const Backdrop &backdrop)
{
    if (!(backdrop == m_backdrop))
        assign(m_backdrop, backdrop, Field::backdrop);
}

void EditorModel::setShowingHistory(bool showing)
{
    if (showing != m_showingHistory)
        assign(m_showingHistory, showing, Field::showingHistory);
}

void EditorModel::setHistory(const History &history)
{
    storeHistory(history);
}

// All changes of the history end here. The preview goes first, since it shows marks of the old
// state; the selection and the pieces are then checked against the new one.
void EditorModel::storeHistory(History history)
{
    if (!m_preview.empty())
        assign(m_preview, std::vector<Mark>(), Field::preview);
    assign(m_history, history, Field::history);
    if (!m_selection.empty()) // marks that undo or a new picture took away are not selected
        select(m_selection);
    dropUnusedPieces();
    makeMissingPieces();
}

// Leaving drops the preview and the selection, entering drops the draft. The mode itself is
// announced last, so its listeners find these already cleared.
void EditorModel::setSelecting(bool on)
{
    if (on == m_selecting)
        return;
    if (!on) {
        cancelPreview();
        select({});
    } else if (m_draft) {
        assign(m_draft, std::optional<Mark>(), Field::draft);
    }
    assign(m_selecting, on, Field::selecting);
}

// Keeps the order given but drops repeats and ids without a mark: a, b, a, x with x deleted
// becomes a, b. The list is taken by value, so m_selection itself can be passed in.
void EditorModel::select(std::vector<QUuid> ids)
{
    const auto &marks = m_history.state.marks;
    std::vector<QUuid> kept;
    for (const QUuid &id : ids) {
        const bool present = std::any_of(
            marks.begin(), marks.end(), [&](const Mark &mark) { return mark.id == id; });
        if (present && std::find(kept.begin(), kept.end(), id) == kept.end())
            kept.push_back(id);
    }
    if (kept != m_selection)
        assign(m_selection, kept, Field::selection);
}

void EditorModel::selectAll()
{
    std::vector<QUuid> ids;
    for (const Mark &mark : m_history.state.marks)
        ids.push_back(mark.id);
    select(std::move(ids));
}

// The preview holds changed copies of existing marks under their old ids, by which commitPreview
// finds the originals. The history is untouched until then.
void EditorModel::setPreview(std::vector<Mark> marks)
{
    assign(m_preview, marks, Field::preview);
}

void EditorModel::cancelPreview()
{
    if (!m_preview.empty())
        assign(m_preview, std::vector<Mark>(), Field::preview);
}

// Writes the previewed marks over their originals and records the result once, however many marks
// were changed together.
void EditorModel::commitPreview()
{
    if (m_preview.empty())
        return;
    // Copied because the next line empties the preview.
    const std::vector<Mark> changed = m_preview;
    assign(m_preview, std::vector<Mark>(), Field::preview);
    EditState next = m_history.state;
    std::vector<QUuid> selection = m_selection;
    for (Mark mark : changed) {
        const auto at = std::find_if(
            next.marks.begin(), next.marks.end(), [&](const Mark &m) { return m.id == mark.id; });
        // A changed mark that markKept refuses is skipped, which leaves the original as it was
        // rather than removing it.
        if (at == next.marks.end() || *at == mark || !markKept(mark))
            continue;
        // Pieces are stored by mark id and made from the picture under the mark, so a changed mark
        // cannot go on using its old one. Under a fresh id makeMissingPieces finds no piece and
        // makes one, and a piece still being made for the old id finds no mark and is dropped.
        if (Tools::isEffect(mark.tool)) {
            const QUuid fresh = QUuid::createUuid();
            std::replace(selection.begin(), selection.end(), mark.id, fresh);
            mark.id = fresh;
        }
        *at = mark;
    }
    History h = m_history;
    h.record(std::move(next));
    storeHistory(std::move(h));
    // Must come after storeHistory: select() keeps only ids found in m_history, so the fresh ones
    // would be lost earlier.
    select(std::move(selection));
}

void EditorModel::deleteSelection()
{
    if (m_selection.empty())
        return;
    cancelPreview();
    EditState next = m_history.state;
    // The selection needs no clearing of its own, as storeHistory drops ids whose marks are gone.
    std::erase_if(next.marks, [&](const Mark &mark) {
        return std::find(m_selection.begin(), m_selection.end(), mark.id) != m_selection.end();
    });
    History h = m_history;
    h.record(std::move(next));
    storeHistory(std::move(h));
}

// Returns false when no text mark has this id. If markKept refuses the mark with its new text, the
// mark is removed, and that still counts as an edit.
bool EditorModel::editText(const QUuid &id, const QString &text, bool amend)
{
    EditState next = m_history.state;
    const auto at = std::find_if(next.marks.begin(), next.marks.end(),
        [&](const Mark &m) { return m.id == id && m.tool == Tool::text; });
    if (at == next.marks.end())
        return false;
    at->text = text;
    if (!markKept(*at))
        next.marks.erase(at);
    History h = m_history;
    // Amending replaces the present state without adding to the past, so a run of edits can stay
    // one undo step. With past A and state B, amending to C leaves past A and state C. Amending
    // back to A takes A off the past, or the next undo would change nothing.
    if (amend && !h.past.empty()) {
        if (next == h.past.back()) {
            h.state = std::move(h.past.back());
            h.past.pop_back();
        } else {
            h.state = std::move(next);
        }
        // The states to redo followed from the state just replaced.
        h.future.clear();
    } else {
        h.record(std::move(next));
    }
    storeHistory(std::move(h));
    return true;
}

void EditorModel::storePieces(Render::Pieces pieces)
{
    assign(m_pieces, pieces, Field::pieces);
}

void EditorModel::undo()
{
    History h = m_history;
    h.undo();
    storeHistory(std::move(h));
}

void EditorModel::redo()
{
    History h = m_history;
    h.redo();
    storeHistory(std::move(h));
}

void EditorModel::clearAll()
{
    History h = m_history;
    h.clear();
    storeHistory(std::move(h));
}

void EditorModel::removeCrop()
{
    History h = m_history;
    EditState next = h.state;
    next.crop.reset();
    h.record(std::move(next));
    storeHistory(std::move(h));
}

// A picture that needs no shrinking is in place when this returns; a larger one is shrunk on the
// pool and placed later, until when the old picture stays.
void EditorModel::load(const QImage &image, double scale, const QString &note, bool remember)
{
    m_remember = remember;
    const qint64 ticket = ++m_loadCount;
    const double factor = Render::editingScale(image.width(), image.height());
    // Written as a negation so that a NaN factor also means no shrinking.
    if (!(factor < 1)) {
        place(image, scale, note);
        return;
    }

    setMessage(preparingMessage());
    runInBackground(userInitiated, [image, scale, factor] {
        const auto shrunk = Render::scaled(image, factor);
        // The scale follows the pixels: at factor 0.5 a scale of 2 becomes 1. If shrinking fails,
        // the full picture is used with its own scale.
        return shrunk ? std::pair { *shrunk, scale * factor } : std::pair { image, scale };
    }).then(this, [this, ticket, note](const std::pair<QImage, double> &result) {
        if (m_loadCount != ticket) // a newer load or back-to-previous came in meanwhile
            return;
        place(result.first, result.second, note);
    });
}

// Puts the current picture aside as the previous one only if it has marks or a crop. Otherwise it
// is let go, and a picture put aside earlier stays available.
void EditorModel::place(const QImage &image, double scale, const QString &note)
{
    QStringList notes;
    if (!note.isEmpty())
        notes << note;
    if (m_base && (!m_history.state.marks.empty() || m_history.state.crop)) {
        assign(m_previous, current(), Field::previous);
        notes << keptNote();
    }

    Picture picture;
    picture.base = image;
    // NaN fails every comparison, so it needs its own test; zero and negative scales become 0.01
    // as well.
    picture.scale = (std::isnan(scale) || scale < 0.01) ? 0.01 : scale;
    show(picture);
    // With no notes this sets an empty text, which also clears the message that the picture is
    // being prepared.
    setMessage(notes.join(u' '));

    if (m_remember) {
        runInBackground(utility, [image] {
            CaptureHistory::add(image, CaptureHistory::folder(), QDateTime::currentDateTime());
        });
    }
}

// The order matters: storeHistory makes missing pieces from m_base, so the base has to be set
// before it, and so do the pieces, or those already made would be made again. Emptying m_making is
// right because tasks of the former picture drop their results by cache key.
void EditorModel::show(const Picture &picture)
{
    assign(m_base, std::optional<QImage>(picture.base), Field::base);
    m_scale = picture.scale;
    storePieces(picture.pieces);
    m_making.clear();
    assign(m_draft, std::optional<Mark>(), Field::draft);
    storeHistory(picture.history);

    const QImage &base = picture.base;
    const int longer = std::max(base.width(), base.height());
    // Uses the display copy that came with the picture, else a reduced one if the longer side
    // exceeds displayLimit, else the base itself. A side of twice the limit gives a factor of 0.5.
    // Until the reduced copy arrives, or if reducing fails, there is no display image.
    if (picture.display) {
        assign(m_display, picture.display, Field::display);
    } else if (longer > displayLimit) {
        assign(m_display, std::optional<QImage>(), Field::display);
        const double factor = double(displayLimit) / longer;
        runInBackground(userInitiated, [base, factor] {
            return Render::scaled(base, factor);
        }).then(this, [this, key = base.cacheKey()](const std::optional<QImage> &reduced) {
            if (!m_base || m_base->cacheKey() != key) // another picture meanwhile
                return;
            assign(m_display, reduced, Field::display);
        });
    } else {
        assign(m_display, std::optional<QImage>(base), Field::display);
    }
}

std::optional<EditorModel::Picture> EditorModel::current() const
{
    if (!m_base)
        return std::nullopt;
    Picture picture;
    picture.base = *m_base;
    // Only a display image that is the base itself is kept; a reduced one is left out, and show()
    // makes it again.
    if (m_display && m_display->cacheKey() == m_base->cacheKey())
        picture.display = m_display;
    picture.history = m_history;
    picture.pieces = Pieces::kept(m_pieces, m_history.state);
    picture.scale = m_scale;
    return picture;
}

// Swaps the shown picture with the previous one, so a second call returns to where it began.
// Raising the count makes a load that is still shrinking drop its result.
void EditorModel::backToPrevious()
{
    if (!m_previous || !m_base)
        return;
    ++m_loadCount;
    // Copied first, because the next line overwrites m_previous with the picture now shown.
    const Picture back = *m_previous;
    assign(m_previous, current(), Field::previous);
    show(back);
    setMessage(QString());
}

// A pen draft grows by one point per call and keeps its id. For the other tools the draft is built
// anew each time, so only the last call before finish() counts.
void EditorModel::update(QPointF start, QPointF now)
{
    if (m_selecting)
        return; // the Select tool moves marks; it draws none
    if (m_tool == Tool::pen) {
        if (m_draft && m_draft->tool == Tool::pen) {
            Mark stroke = *m_draft;
            stroke.points.push_back(now);
            stroke.b = now;
            assign(m_draft, std::optional<Mark>(std::move(stroke)), Field::draft);
            return;
        }
        Mark stroke;
        stroke.id = QUuid::createUuid();
        stroke.tool = Tool::pen;
        stroke.a = start;
        stroke.b = now;
        stroke.colorHex = m_colorHex;
        stroke.width = m_width;
        stroke.points = { start, now };
        assign(m_draft, std::optional<Mark>(std::move(stroke)), Field::draft);
        return;
    }

    Mark mark;
    mark.id = QUuid::createUuid();
    mark.tool = m_tool;
    // Text and step marks follow the pointer, and `start` is ignored for them.
    mark.a = Tools::isPoint(m_tool) ? now : start;
    mark.b = now;
    mark.text = m_textToPlace;
    // Highlights get their own color only while the default one is set; a color the user picked is
    // used as it is.
    mark.colorHex
        = (m_tool == Tool::highlight && m_colorHex == defaultColor) ? highlightColor : m_colorHex;
    mark.width = m_width;
    // Counted from the history, which does not hold the draft, so the number stays the same
    // throughout a drag.
    mark.number = m_tool == Tool::step ? nextStepNumber(m_history.state) : 0;
    assign(m_draft, std::optional<Mark>(std::move(mark)), Field::draft);
}

// The draft is cleared before the history changes, so that listeners do not see the mark twice, as
// draft and as stored mark.
void EditorModel::finish()
{
    if (!m_draft)
        return;
    const Mark mark = *m_draft;
    assign(m_draft, std::optional<Mark>(), Field::draft);
    History h = m_history;
    h.add(mark, pixelSize(m_base));
    storeHistory(std::move(h));
}

void EditorModel::dropDraft()
{
    if (m_draft)
        assign(m_draft, std::optional<Mark>(), Field::draft);
}

// Comparing sizes relies on Pieces::kept returning a part of what it was given; when nothing falls
// away, no signal is sent.
void EditorModel::dropUnusedPieces()
{
    Render::Pieces kept = Pieces::kept(m_pieces, m_history.state);
    if (kept.size() < m_pieces.size())
        storePieces(std::move(kept));
}

// Starts a task for each effect mark that has an area in the picture and neither a piece nor a
// task under way. As this runs after every history change, m_making is what keeps a piece from
// being started twice.
void EditorModel::makeMissingPieces()
{
    if (!m_base)
        return;
    const QImage base = *m_base;
    for (const Mark &mark : m_history.state.marks) {
        if (!Tools::isEffect(mark.tool) || m_pieces.contains(mark.id) || m_making.contains(mark.id))
            continue;
        if (!Render::effectArea(mark, base.size()))
            continue;
        m_making.insert(mark.id);
        runInBackground(userInitiated, [base, mark] { return Render::makePiece(base, mark); })
            .then(this,
                [this, id = mark.id, key = base.cacheKey()](const std::optional<QImage> &piece) {
                    if (!m_base || m_base->cacheKey() != key)
                        return; // showing another picture emptied `making` already
                    // Taken out even when the piece failed, so the next history change tries
                    // again.
                    m_making.remove(id);
                    if (!piece)
                        return;
                    const auto &marks = m_history.state.marks;
                    const bool present = std::any_of(marks.begin(), marks.end(),
                        [&](const Mark &m) { return m.id == id && Tools::isEffect(m.tool); });
                    // The mark may have been undone, deleted or given a fresh id while its piece
                    // was being made.
                    if (!present)
                        return;
                    Render::Pieces next = m_pieces;
                    next.insert(id, *piece);
                    storePieces(std::move(next));
                });
    }
}

// Works on copies taken at the call, so edits made while it renders do not show in the result.
// Without a picture the future is ready at once and holds nothing.
QFuture<std::optional<QImage>> EditorModel::rendered() const
{
    if (!m_base)
        return QtFuture::makeReadyFuture(std::optional<QImage>());
    return runInBackground(userInitiated,
        [base = *m_base, state = m_history.state, pieces = m_pieces, backdrop = m_backdrop]()
            -> std::optional<QImage> { return Render::finished(base, state, pieces, backdrop); });
}

// Renders and encodes in one pool task, keeping both off the calling thread. The result is empty
// when there is no picture or rendering fails.
QFuture<std::optional<QByteArray>> EditorModel::encoded(Render::ImageType type) const
{
    if (!m_base)
        return QtFuture::makeReadyFuture(std::optional<QByteArray>());
    return runInBackground(userInitiated,
        [base = *m_base, state = m_history.state, pieces = m_pieces, backdrop = m_backdrop,
            scale = m_scale, type]() -> std::optional<QByteArray> {
            const auto finished = Render::finished(base, state, pieces, backdrop);
            if (!finished)
                return std::nullopt;
            return Render::encode(*finished, type, 0.9, scale);
        });
}

// The clipboard is written in the continuation, on this object's thread and not on the pool. If
// rendering fails, the clipboard and the message stay as they were.
void EditorModel::copyPicture()
{
    rendered().then(this, [this](const std::optional<QImage> &picture) {
        if (!picture)
            return;
        m_clipboard.setData(Render::clipboardOffer(*picture, m_scale));
        setMessage(tr("Picture copied."));
    });
}

const QMimeData *EditorModel::clipboardContents() const
{
    return m_clipboard.pasted();
}

// One reading at a time: m_reading turns further calls away until the continuation clears it,
// which happens before the result is looked at.
void EditorModel::copyText()
{
    if (!m_base || m_reading)
        return;
    assign(m_reading, true, Field::reading);
    setMessage(readingMessage());

    // Read on the pool from the picture as the marks leave it readable: only the hiding marks
    // and the crop hide text, the other marks' strokes are left out and text and step marks
    // count as text.
    runInBackground(userInitiated,
        [base = *m_base, state = m_history.state, pieces = m_pieces]() -> std::optional<QString> {
            // A failed reading becomes an empty text and so ends in the same message as a picture
            // without text.
            return OCR::markedText(base, state, pieces).value_or(QString());
        })
        .then(this, [this](const std::optional<QString> &text) {
            assign(m_reading, false, Field::reading);
            if (!text || text->isEmpty()) {
                setMessage(noTextMessage());
                return;
            }
            m_clipboard.setText(*text);
            // Empty lines are copied but not counted: two lines with a blank one between them
            // count as 2.
            const qsizetype lines = text->split(u'\n', Qt::SkipEmptyParts).size();
            setMessage(tr("Copied %n lines of text.", nullptr, int(lines)));
        });
}

// Marks go through History::add one at a time, as in finish(). The history is copied anew in each
// round because storeHistory has just replaced it.
void EditorModel::loadDemo()
{
    load(Demo::sample(1600, 1000), 1, QString(), true);
    for (const Mark &mark : Demo::marks()) {
        History h = m_history;
        h.add(mark, pixelSize(m_base));
        storeHistory(std::move(h));
    }
}
