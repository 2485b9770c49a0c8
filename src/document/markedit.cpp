/*
 * Works out the geometry for picking and editing marks: what a point hits, the area a mark takes,
 * its handles, and the results of moving and resizing. Nothing is stored; a mark comes in
 * unchanged and an edited copy goes out. topmost asks hits about one mark after another, and
 * handles also tells resized which tools can be resized. Text needs a width: give hits and bounds
 * the same measuring function, or their rectangles will differ.
 */
#include "document/markedit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// A width that is negative, infinite or not a number counts as 0, so the minimum sizes used below
// take over.
double strokeWidth(const Mark &mark)
{
    return std::isfinite(mark.width) && mark.width > 0 ? mark.width : 0.0;
}

// Projects p onto the line through a and b and holds the result between the ends. With a (0, 0), b
// (10, 0) and p (13, 4), t is 1.3, held to 1, so the nearest point is b and the distance 5. When a
// equals b, t is 0 and the distance to that point results.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t
        = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

double distanceToRectOutline(QPointF p, const QRectF &r)
{
    const QPointF corners[] = { r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft() };
    double best = std::numeric_limits<double>::infinity();
    // The modulo joins the last corner back to the first. A point in the middle of the rectangle
    // is measured to its nearest side and so is not at distance 0.
    for (int i = 0; i < 4; ++i)
        best = std::min(best, distanceToSegment(p, corners[i], corners[(i + 1) % 4]));
    return best;
}

// Distance to the outline of the ellipse in `r`, measured along its normal (close enough for
// hit-testing: exact on the axes, within a few per cent elsewhere).
double distanceToEllipse(QPointF p, const QRectF &r)
{
    const double rx = r.width() / 2, ry = r.height() / 2;
    const QPointF c = r.center();
    // A flat ellipse has no usable radii to divide by, so it is treated as the line between its
    // corners.
    if (rx <= 0 || ry <= 0)
        return distanceToSegment(p, r.topLeft(), r.bottomRight());
    // Scales the ellipse to a unit circle, where k is 1 on the outline. With radii 10 and 5 and p
    // 16 to the right of the centre, dx and k are 1.6, the outline point is 10 out and the
    // distance 6.
    const double dx = (p.x() - c.x()) / rx, dy = (p.y() - c.y()) / ry;
    const double k = std::hypot(dx, dy);
    // The centre has no direction to follow, and the nearest outline point is the shorter radius
    // away.
    if (k == 0)
        return std::min(rx, ry);
    // The point of the outline on the ray from the centre through p.
    const QPointF on(c.x() + dx / k * rx, c.y() + dy / k * ry);
    return std::hypot(p.x() - on.x(), p.y() - on.y());
}

bool inside(QPointF p, const QRectF &r, double slack)
{
    return r.adjusted(-slack, -slack, slack, slack).contains(p);
}

QRectF textRect(const Mark &mark, const MarkEdit::TextWidth &textWidth)
{
    const double size = MarkEdit::textSize(mark);
    const qsizetype lines = mark.text.count(u'\n') + 1;
    double width = 0;
    if (textWidth) {
        // The function gets the whole text, line breaks included, so it has to return the width of
        // the widest line itself.
        width = textWidth(mark.text, size);
    } else {
        // The estimate allows 0.6 of the text size per character and takes the longest line: 10
        // characters at size 30 give 180.
        for (const QStringView line : QStringView(mark.text).split(u'\n'))
            width = std::max(width, size * 0.6 * double(line.size()));
    }
    // The first line takes one text size in height and each further line adds lineSpacing times
    // that. The least width of 1 keeps an empty text from having a rectangle without width.
    return QRectF(mark.a.x(), mark.a.y(), std::max(width, 1.0),
        size + double(lines - 1) * MarkEdit::lineSpacing * size);
}

QPointF clampInto(QPointF p, QSizeF picture)
{
    // The inner maximum keeps the upper bound from falling below 0, as std::clamp is undefined
    // when its bounds are reversed.
    return QPointF(std::clamp(p.x(), 0.0, std::max(0.0, picture.width())),
        std::clamp(p.y(), 0.0, std::max(0.0, picture.height())));
}

} // namespace

double MarkEdit::textSize(const Mark &mark)
{
    // Width 6 gives size 30; width 2 would give 10 and is raised to 14.
    return std::max(5 * strokeWidth(mark), 14.0);
}

double MarkEdit::stepRadius(const Mark &mark)
{
    return std::max(3 * strokeWidth(mark), 14.0);
}

bool MarkEdit::hits(const Mark &mark, QPointF p, double slack, const TextWidth &textWidth)
{
    if (!finite(p) || !finite(mark.a) || !finite(mark.b))
        return false;
    // The stroke lies half on either side of its line: width 6 with a slack of 4 reaches 7 from
    // the middle.
    const double reach = strokeWidth(mark) / 2 + slack;
    switch (mark.tool) {
    case Tool::arrow: {
        // The head is hit as a circle around b, so a click beside the thin shaft's tip still
        // counts. Width 6 gives a head of 24 and a radius of 14.4 plus slack.
        const double head = std::max(4 * strokeWidth(mark), 14.0);
        return distanceToSegment(p, mark.a, mark.b) <= reach
            || std::hypot(p.x() - mark.b.x(), p.y() - mark.b.y()) <= head * 0.6 + slack;
    }
    case Tool::line:
        return distanceToSegment(p, mark.a, mark.b) <= reach;
    case Tool::pen:
        // A single point has no segments for the loop below, so it is tested as a segment from the
        // point to itself.
        if (mark.points.size() == 1)
            return distanceToSegment(p, mark.points[0], mark.points[0]) <= reach;
        for (size_t i = 1; i < mark.points.size(); ++i) {
            if (distanceToSegment(p, mark.points[i - 1], mark.points[i]) <= reach)
                return true;
        }
        return false;
    case Tool::box:
        return distanceToRectOutline(p, mark.rect()) <= reach;
    case Tool::ellipse:
        return distanceToEllipse(p, mark.rect()) <= reach;
    case Tool::highlight:
    case Tool::redact:
    case Tool::blur:
    case Tool::pixelate:
        // These tools are hit anywhere in their rectangle, unlike box and ellipse, whose middle
        // lets the click through to marks beneath.
        return inside(p, mark.rect(), slack);
    case Tool::spotlight:
        // Just the edge counts, so marks inside the lit area can still be picked.
        return distanceToRectOutline(p, mark.rect()) <= slack;
    case Tool::text:
        return inside(p, textRect(mark, textWidth), slack);
    case Tool::step:
        return std::hypot(p.x() - mark.a.x(), p.y() - mark.a.y()) <= stepRadius(mark) + slack;
    case Tool::crop:
        return false;
    }
    return false;
}

std::optional<size_t> MarkEdit::topmost(
    const std::vector<Mark> &marks, QPointF p, double slack, const TextWidth &textWidth)
{
    // Goes from the last mark, drawn on top, to the first. The test comes before the decrement, so
    // the unsigned index stops at 0 without wrapping round.
    for (size_t i = marks.size(); i-- > 0;) {
        if (hits(marks[i], p, slack, textWidth))
            return i;
    }
    return std::nullopt;
}

QRectF MarkEdit::bounds(const Mark &mark, const TextWidth &textWidth)
{
    const double w = strokeWidth(mark);
    switch (mark.tool) {
    case Tool::spotlight: {
        // A spotlight's bounds are not its own rectangle but an area far larger than a picture, so
        // a change to it concerns the picture as a whole.
        const double huge = 1e9;
        return QRectF(-huge, -huge, 2 * huge, 2 * huge);
    }
    case Tool::text: {
        const QRectF r = textRect(mark, textWidth);
        const double pad = 0.2 * textSize(mark) + 2;
        return r.adjusted(-pad, -pad, pad, pad);
    }
    case Tool::step: {
        // Width 6 gives a radius of 18, plus 2 to spare: a square of 40 centred on a.
        const double r = stepRadius(mark) + 2;
        return QRectF(mark.a - QPointF(r, r), mark.a + QPointF(r, r));
    }
    case Tool::pen: {
        QRectF r(mark.a, mark.a);
        for (QPointF p : mark.points)
            r = r.united(QRectF(p, p));
        return r.adjusted(-w - 2, -w - 2, w + 2, w + 2);
    }
    case Tool::arrow: {
        // The head can stick out past the rectangle of a and b, most clearly for a level arrow,
        // whose rectangle has no height. Width 6 pads by 24 + 6 + 2 = 32.
        const double pad = std::max(4 * w, 14.0) + w + 2;
        return mark.rect().adjusted(-pad, -pad, pad, pad);
    }
    default: {
        const double pad = w + 2;
        return mark.rect().adjusted(-pad, -pad, pad, pad);
    }
    }
}

std::vector<std::pair<MarkEdit::Handle, QPointF>> MarkEdit::handles(const Mark &mark)
{
    switch (mark.tool) {
    case Tool::arrow:
    case Tool::line:
        return { { Handle::start, mark.a }, { Handle::end, mark.b } };
    case Tool::box:
    case Tool::ellipse:
    case Tool::highlight:
    case Tool::redact:
    case Tool::blur:
    case Tool::pixelate:
    case Tool::spotlight: {
        // Taken from the standardised rectangle, so topLeft is the upper left corner whichever way
        // the mark was drawn.
        const QRectF r = mark.rect();
        const double cx = r.center().x(), cy = r.center().y();
        return {
            { Handle::topLeft, r.topLeft() },
            { Handle::top, { cx, r.top() } },
            { Handle::topRight, r.topRight() },
            { Handle::right, { r.right(), cy } },
            { Handle::bottomRight, r.bottomRight() },
            { Handle::bottom, { cx, r.bottom() } },
            { Handle::bottomLeft, r.bottomLeft() },
            { Handle::left, { r.left(), cy } },
        };
    }
    default:
        // Pen, text, step and crop have no handles, which also makes resized return them
        // unchanged.
        return {};
    }
}

Mark MarkEdit::moved(const Mark &mark, QPointF delta, QSizeF picture)
{
    if (!finite(delta))
        return mark;
    // The box of the mark's points, which must stay in the picture.
    QRectF box = mark.rect();
    for (QPointF p : mark.points)
        box = box.united(QRectF(p, p));
    // A box from x 10 to 60 in a picture 100 wide may shift by -10 to 40, so a delta of 70 becomes
    // 40. The axes are limited separately, which lets a mark slide along an edge.
    const double dx = std::clamp(delta.x(), -box.left(), picture.width() - box.right());
    const double dy = std::clamp(delta.y(), -box.top(), picture.height() - box.bottom());
    // A mark already partly outside may move only back towards the picture.
    const QPointF d(
        box.width() > picture.width() ? 0 : dx, box.height() > picture.height() ? 0 : dy);
    // The same shift goes to both ends and to the stroke's points, so the shape is kept.
    Mark out = mark;
    out.a += d;
    out.b += d;
    for (QPointF &p : out.points)
        p += d;
    return out;
}

Mark MarkEdit::resized(const Mark &mark, Handle handle, QPointF to, QSizeF picture)
{
    // Clamping comes before the finite test, so an infinite target becomes the picture's edge and
    // is not refused.
    const QPointF p = clampInto(to, picture);
    if (!finite(p))
        return mark;
    Mark out = mark;
    // The ends are replaced one at a time and never swapped or sorted, because an arrow's head
    // belongs to b.
    if (mark.tool == Tool::arrow || mark.tool == Tool::line) {
        if (handle == Handle::start)
            out.a = p;
        else if (handle == Handle::end)
            out.b = p;
        return out;
    }
    if (handles(mark).empty() || handle == Handle::start || handle == Handle::end)
        return mark;
    // Starts from the present sides; a corner handle then replaces two of them and a side handle
    // one, leaving the rest in place.
    double left = mark.rect().left(), top = mark.rect().top();
    double right = mark.rect().right(), bottom = mark.rect().bottom();
    switch (handle) {
    case Handle::topLeft:
        left = p.x(), top = p.y();
        break;
    case Handle::top:
        top = p.y();
        break;
    case Handle::topRight:
        right = p.x(), top = p.y();
        break;
    case Handle::right:
        right = p.x();
        break;
    case Handle::bottomRight:
        right = p.x(), bottom = p.y();
        break;
    case Handle::bottom:
        bottom = p.y();
        break;
    case Handle::bottomLeft:
        left = p.x(), bottom = p.y();
        break;
    case Handle::left:
        left = p.x();
        break;
    default:
        break;
    }
    // A side may be dragged past its opposite: with sides at 10 and 50, moving left to 70 gives 50
    // to 70. Sorting also leaves a at the top left and b at the bottom right, however the mark was
    // drawn.
    out.a = QPointF(std::min(left, right), std::min(top, bottom));
    out.b = QPointF(std::max(left, right), std::max(top, bottom));
    return out;
}
