/*
 * Paints one mark as vector paths. The entry point turns the colour string and width into a pen
 * and brush, leaves them on the painter, and switches on the tool; the shape helpers take their
 * ink from there or as an argument. Arrow heads, step discs and text grow with the stroke width
 * but never go below 14 pixels. Text goes through a per-thread cache of outlines made at the
 * origin, which are moved to the baseline for each draw.
 */
#include "render/draw.h"

#include "document/markedit.h"
#include "render/surface.h"

#include <QCache>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr double arrowHalfAngle = 0.45; // radians each side of the shaft
constexpr double highlightAlpha = 0.35;

bool finite(QPointF p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Checks every coordinate whatever the tool, so one bad entry in the points also hides a box.
bool drawable(const Mark &mark)
{
    return finite(mark.a) && finite(mark.b)
        && std::all_of(mark.points.begin(), mark.points.end(), finite);
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

uint64_t scanHex(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    // The prefix counts only when a hex digit follows it. Otherwise "0xZ" is read from its 0 and
    // stops at the x, giving 0.
    if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') && i + 2 < n
        && hexDigit(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const int digit = hexDigit(text[i]);
        if (digit < 0)
            break;
        // Tested before the shift, which would push out the top four bits. Sixteen F's still fit;
        // a seventeenth digit overflows. Leading zeros do no harm.
        if (value > (std::numeric_limits<uint64_t>::max() >> 4))
            overflow = true;
        value = (value << 4) | uint64_t(digit);
    }
    return overflow ? std::numeric_limits<uint64_t>::max() : value;
}

// The glyph outlines of `text` at `size`, starting at `baseline`. Making outlines is the slow
// part of drawing text, and the same texts are drawn again at every redraw: each thread keeps
// the outlines it made last (their shape does not depend on where they are drawn).
QPainterPath textOutlines(const QString &text, QPointF baseline, double size)
{
    // Each entry has the default cost of 1, so this holds up to 2000 outlines. Being per thread,
    // it needs no lock.
    thread_local QCache<QString, QPainterPath> made(2000);
    // Seventeen significant digits keep different sizes apart. The number contains no bar, so the
    // first bar ends it even when the text has bars of its own.
    const QString key = QString::number(size, 'g', 17) + u'|' + text;
    const QPainterPath *path = made.object(key);
    if (!path) {
        // Built at the origin so that one entry serves every position. The cache takes ownership
        // on insert and deletes the path if it refuses it; fresh must not be touched after that,
        // hence the outlines are made anew below.
        auto *fresh = new QPainterPath(Surface::textPath(text, QPointF(0, 0), size));
        path = fresh;
        if (!made.insert(key, fresh))
            return Surface::textPath(text, baseline, size);
    }
    // Gives a moved copy and leaves the cached path at the origin. The pointer must not be kept,
    // as a later insert may evict its entry.
    return path->translated(baseline);
}

static_assert(Surface::lineSpacing == MarkEdit::lineSpacing,
    "text marks are measured with the line spacing they are drawn with");

// As Surface::drawText, with the outlines kept between redraws.
void drawKeptText(QPainter &painter, const QString &text, QPointF baseline, double size,
    const QColor &fill, Surface::TextOutline outline)
{
    const QPainterPath path = textOutlines(text, baseline, size);
    if (path.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(path, fill);
    // The stroke is centred on the glyph edge and drawn after the fill, so half of it covers the
    // ink. At size 20 it is 0.6 pixels wide.
    if (outline == Surface::TextOutline::white)
        painter.strokePath(path, Surface::roundPen(Qt::white, 0.03 * size));
    painter.restore();
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// With a width of 5 the head is 20 long on each slanted side and the shaft ends 16 before b. The
// tip's base lies about 18 back (20 x cos 0.45), so the shaft's end is hidden in the tip and does
// not blunt the point. When a and b coincide the angle is 0 and the head points right.
void drawArrow(const Mark &mark, double width, QPainter &painter)
{
    const double head = std::max(4 * width, 14.0);
    const QPointF a = mark.a;
    const QPointF b = mark.b;
    const double theta = std::atan2(b.y() - a.y(), b.x() - a.x());
    const QPointF along(std::cos(theta), std::sin(theta));
    QPainterPath shaft;
    shaft.moveTo(a);
    shaft.lineTo(b - 0.8 * head * along);
    painter.strokePath(shaft, painter.pen());
    QPainterPath tip;
    tip.moveTo(b);
    tip.lineTo(
        b - head * QPointF(std::cos(theta - arrowHalfAngle), std::sin(theta - arrowHalfAngle)));
    tip.lineTo(
        b - head * QPointF(std::cos(theta + arrowHalfAngle), std::sin(theta + arrowHalfAngle)));
    tip.closeSubpath();
    Surface::fill(painter, tip, painter.brush(), Qt::WindingFill);
}

// The label scales with the disc: a width of 6 gives radius 18, text size 21.6 and a baseline
// about 7.6 below the centre, which sets the digits near the middle. Half the measured width
// centres them sideways.
void drawStep(const Mark &mark, double width, const QColor &color, QPainter &painter)
{
    const double radius = std::max(3 * width, 14.0);
    QPainterPath disc;
    disc.addEllipse(mark.a, radius, radius);
    Surface::fill(painter, disc, color, Qt::WindingFill);
    const QString label = QString::number(mark.number);
    const double size = 1.2 * radius;
    const double labelWidth = Surface::textWidth(label, size);
    drawKeptText(painter, label, mark.a + QPointF(-labelWidth / 2, 0.35 * size), size, Qt::white,
        Surface::TextOutline::none);
}

// Darkens everything the clip lets through except the mark. Under the odd-even rule the rounded
// rectangle, lying inside the box, is counted twice and stays open. The radius shrinks for small
// marks: 40 by 20 gives 5. Each spotlight lays its own veil, so a second one also darkens the
// first one's opening where they do not overlap.
void drawSpotlight(const Mark &mark, QPainter &painter)
{
    const QRectF box = Surface::clipBoundingBox(painter);
    const QRectF rect = mark.rect();
    const double radius = std::min({ 12.0, rect.width() / 4, rect.height() / 4 });
    QPainterPath veil;
    veil.addRect(box);
    veil.addPath(Surface::roundedRect(rect, radius));
    Surface::fill(painter, veil, QColor::fromRgbF(0.02f, 0.05f, 0.16f, 0.6f), Qt::OddEvenFill);
}

} // namespace

QColor Render::color(const QString &hex, double alpha)
{
    const uint64_t value = scanHex(hex);
    QColor c(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
    c.setAlphaF(std::isnan(alpha) ? 0.0f : float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

void Render::draw(const Mark &mark, QPainter &painter)
{
    const QColor ink = color(mark.colorHex, 1);
    // An unusable width becomes 0, so text, steps and arrow heads fall back to their smallest
    // size.
    const double width = std::isfinite(mark.width) && mark.width > 0 ? mark.width : 0.0;
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Surface::roundPen(ink, width));
    painter.setBrush(ink);
    // Comes after the pen and brush are set, so a skipped mark still changes the painter's state.
    if (!drawable(mark))
        return;

    switch (mark.tool) {
    case Tool::arrow:
        drawArrow(mark, width, painter);
        break;
    case Tool::box:
        painter.strokePath(rectPath(mark.rect()), painter.pen());
        break;
    case Tool::ellipse: {
        QPainterPath path;
        path.addEllipse(mark.rect());
        painter.strokePath(path, painter.pen());
        break;
    }
    case Tool::line: {
        QPainterPath path;
        path.moveTo(mark.a);
        path.lineTo(mark.b);
        painter.strokePath(path, painter.pen());
        break;
    }
    case Tool::pen: {
        if (mark.points.empty())
            break;
        QPainterPath path;
        path.moveTo(mark.points.front());
        for (size_t i = 1; i < mark.points.size(); ++i)
            path.lineTo(mark.points[i]);
        painter.strokePath(path, painter.pen());
        break;
    }
    case Tool::text: {
        // The mark's point is the top of the text, not its baseline: a width of 4 gives size 20
        // and a baseline 16 lower.
        const double size = std::max(5 * width, 14.0);
        drawKeptText(painter, mark.text, mark.a + QPointF(0, 0.8 * size), size, ink,
            Surface::TextOutline::white);
        break;
    }
    case Tool::highlight:
        Surface::fill(
            painter, rectPath(mark.rect()), color(mark.colorHex, highlightAlpha), Qt::WindingFill);
        break;
    case Tool::step:
        drawStep(mark, width, ink, painter);
        break;
    // Opaque black whatever the mark's colour.
    case Tool::redact:
        Surface::fill(painter, rectPath(mark.rect()), QColor(0, 0, 0), Qt::WindingFill);
        break;
    case Tool::spotlight:
        drawSpotlight(mark, painter);
        break;
    case Tool::blur:
    case Tool::pixelate:
    case Tool::crop:
        break;
    }
}
