/*
 * Converts between picture pixels and view points, and works out zoom steps, fitted zooms and
 * scroll limits. The functions keep no state: fit() or place() builds a Fit holding an offset and
 * a scale, which toView() and toPicture() then apply. place() limits the scroll through
 * clampScroll() itself, so callers can pass a raw scroll value.
 */
#include "ui/canvasgeometry.h"

#include <algorithm>
#include <cmath>

QRectF CanvasGeometry::Fit::toView(const QRectF &r) const
{
    return QRectF(
        rect.x() + r.x() * scale, rect.y() + r.y() * scale, r.width() * scale, r.height() * scale);
}

CanvasGeometry::Fit CanvasGeometry::fit(QSizeF picture, QSizeF view)
{
    // Written as negations so that a side that is not a number counts as not positive.
    if (!(picture.width() > 0) || !(picture.height() > 0) || !(view.width() > 0)
        || !(view.height() > 0))
        return {};
    // The smaller ratio keeps both sides inside: a 200 x 100 picture in a 100 x 100 view gets
    // scale 0.5 and lies at y 25.
    const double scale = std::min(view.width() / picture.width(), view.height() / picture.height());
    const double w = picture.width() * scale;
    const double h = picture.height() * scale;
    return { QRectF((view.width() - w) * 0.5, (view.height() - h) * 0.5, w, h), scale };
}

namespace {

double clamp(double value, double far)
{
    if (!(value > 0)) // negative, zero or not a number
        return 0;
    // The far edge itself is allowed, so a result can equal the width or height, one past the last
    // pixel index.
    return value > far ? far : value;
}

bool positive(QSizeF size)
{
    return size.width() > 0 && size.height() > 0;
}

} // namespace

QPointF CanvasGeometry::toPicture(QPointF v, const Fit &fit, QSizeF picture)
{
    const QPointF p = (v - fit.rect.topLeft()) / fit.scale;
    return QPointF(clamp(p.x(), picture.width()), clamp(p.y(), picture.height()));
}

double CanvasGeometry::stepZoom(double zoom, int direction)
{
    if (!(zoom > 0))
        zoom = 1;
    // Relative slack for rounding: 0.3333333 counts as the step 1/3, so stepping up gives 0.5.
    constexpr double near = 1e-6;
    if (direction > 0) {
        for (double step : zoomSteps) {
            if (step > zoom * (1 + near))
                return step;
        }
        return maxZoom;
    }
    for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it) {
        if (*it < zoom * (1 - near))
            return *it;
    }
    return minZoom;
}

double CanvasGeometry::fitZoom(QSizeF content, QSizeF view, double bar)
{
    if (!positive(content) || !positive(view))
        return 0;
    const double whole
        = std::min({ view.width() / content.width(), view.height() / content.height(), 1.0 });
    const bool tall = content.height() / content.width() > view.height() / view.width();
    // A 2000 x 20000 page in a 1000 x 800 view would be 80 wide at 0.04; with a bar of 20 it gets
    // 0.49 instead.
    if (tall && content.width() * whole < view.width() * 0.5 && view.width() > bar)
        return std::min((view.width() - bar) / content.width(), 1.0);
    return whole;
}

QPointF CanvasGeometry::clampScroll(QSizeF content, QSizeF view, double scale, QPointF scroll)
{
    const double spareX = std::max(0.0, content.width() * scale - view.width());
    const double spareY = std::max(0.0, content.height() * scale - view.height());
    const auto hold = [](double value, double spare) {
        // std::clamp would pass NaN through; infinities also become 0 here.
        return std::isfinite(value) ? std::clamp(value, 0.0, spare) : 0.0;
    };
    return QPointF(hold(scroll.x(), spareX), hold(scroll.y(), spareY));
}

CanvasGeometry::Fit CanvasGeometry::place(
    const QRectF &content, QSizeF picture, QSizeF view, double scale, QPointF scroll)
{
    if (!positive(content.size()) || !positive(picture) || !positive(view) || !(scale > 0))
        return {};
    const QPointF s = clampScroll(content.size(), view, scale, scroll);
    const double w = content.width() * scale;
    const double h = content.height() * scale;
    const double x = w <= view.width() ? (view.width() - w) * 0.5 : -s.x();
    const double y = h <= view.height() ? (view.height() - h) * 0.5 : -s.y();
    // The content's top-left lands at (x, y); the picture's own origin is where pixel (0, 0) is.
    const QPointF origin(x - content.x() * scale, y - content.y() * scale);
    // Decoration left of the picture makes content.x() negative: at -20, scale 2 and x 0, the
    // picture starts at 40.
    return { QRectF(origin, picture * scale), scale };
}
