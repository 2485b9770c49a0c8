/*
 * Decides which marks are worth keeping and runs undo and redo on two stacks of whole states. add
 * applies the tool's rule to a copy of the current state and passes it to record, as clear does
 * with an empty one; record is where a new step enters and the redo states are dropped. undo and
 * redo just move states between the stacks.
 */
#include "document/history.h"

#include <algorithm>
#include <cmath>

namespace {

// Space and tab and the other space separators; line breaks are not trimmed.
bool isBlank(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

bool hasVisibleText(const QString &text)
{
    // all_of is true for an empty range, so an empty text counts as having nothing visible.
    return !std::all_of(text.begin(), text.end(), isBlank);
}

bool keeps(const Mark &mark)
{
    const double dx = std::abs(mark.a.x() - mark.b.x());
    const double dy = std::abs(mark.a.y() - mark.b.y());
    switch (mark.tool) {
    case Tool::arrow:
    case Tool::line:
        return std::sqrt(dx * dx + dy * dy) >= 4;
    case Tool::box:
    case Tool::ellipse:
    case Tool::highlight:
    case Tool::blur:
    case Tool::pixelate:
    case Tool::redact:
    case Tool::spotlight:
        return dx >= 3 && dy >= 3;
    case Tool::pen:
        return mark.points.size() >= 2;
    case Tool::text:
        return hasVisibleText(mark.text);
    case Tool::step:
        return true;
    case Tool::crop:
        return false; // a crop sets the state's crop rectangle instead
    }
    return false;
}

} // namespace

bool markKept(const Mark &mark)
{
    return keeps(mark);
}

qint64 nextStepNumber(const EditState &state)
{
    std::optional<qint64> highest;
    for (const Mark &m : state.marks) {
        // value_or starts the maximum at the first step found. Gaps are not filled: steps 1, 2 and
        // 5 give 6 next.
        if (m.tool == Tool::step)
            highest = std::max(highest.value_or(m.number), m.number);
    }
    return highest ? *highest + 1 : 1;
}

std::optional<QRectF> cropRect(QPointF a, QPointF b, QSizeF imageSize)
{
    // A drag from (10.4, 20.6) to (50.2, 60.1) covers 10 to 51 and 20 to 61, a crop of 41 x 41.
    // The size test comes after clipping, so a large drag that barely touches the picture gives
    // nothing.
    const double left = std::floor(std::min(a.x(), b.x()));
    const double top = std::floor(std::min(a.y(), b.y()));
    const double right = std::ceil(std::max(a.x(), b.x()));
    const double bottom = std::ceil(std::max(a.y(), b.y()));
    const double clippedLeft = std::max(left, 0.0);
    const double clippedTop = std::max(top, 0.0);
    const double clippedRight = std::min(right, imageSize.width());
    const double clippedBottom = std::min(bottom, imageSize.height());
    const double width = clippedRight - clippedLeft;
    const double height = clippedBottom - clippedTop;
    // Written so that a NaN anywhere fails the test and drops the crop.
    if (!(width >= 4 && height >= 4))
        return std::nullopt;
    return QRectF(clippedLeft, clippedTop, width, height);
}

void History::add(const Mark &mark, QSizeF imageSize)
{
    EditState next = state;
    if (mark.tool == Tool::crop) {
        const auto crop = cropRect(mark.a, mark.b, imageSize);
        if (!crop)
            return;
        next.crop = crop;
    } else {
        if (!keeps(mark))
            return;
        Mark kept = mark;
        // The number is worked out here from the current state, replacing whatever the caller put
        // in the mark.
        if (mark.tool == Tool::step)
            kept.number = nextStepNumber(state);
        next.marks.push_back(std::move(kept));
    }
    record(std::move(next));
}

void History::record(EditState next)
{
    // An unchanged state returns before the redo states are cleared, so they survive.
    if (next == state)
        return;
    // Makes room for one more: with 300 states, 300 - 300 + 1 = 1 is erased, the oldest, and the
    // push brings the count back to 300.
    if (past.size() >= limit)
        past.erase(
            past.begin(), past.begin() + static_cast<std::ptrdiff_t>(past.size() - limit + 1));
    past.push_back(std::move(state));
    state = std::move(next);
    future.clear();
}

void History::undo()
{
    if (past.empty())
        return;
    // Each undo moves one state to each side, so past and future together keep their length and
    // need no limit check here.
    future.push_back(std::move(state));
    state = std::move(past.back());
    past.pop_back();
}

void History::redo()
{
    if (future.empty())
        return;
    past.push_back(std::move(state));
    state = std::move(future.back());
    future.pop_back();
}

void History::clear()
{
    record(EditState {});
}
