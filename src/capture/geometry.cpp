/*
 * Finds which rectangle shares the largest area with a given one, and scales a rectangle in points
 * to whole pixels. Both functions are pure, normalize rectangles of negative width or height
 * first, and return nothing when there is no meaningful answer.
 */
#include "capture/geometry.h"

#include <cmath>
#include <limits>

namespace Geometry {

std::optional<std::size_t> mostOverlapped(const QRectF &rect, std::span<const QRectF> rects)
{
    std::optional<std::size_t> best;
    double bestArea = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QRectF common = rects[i].normalized().intersected(rect.normalized());
        // Written as !(x > 0) so that a NaN size is skipped too, not just an empty one.
        if (common.isNull() || !(common.width() > 0) || !(common.height() > 0))
            continue;
        const double area = common.width() * common.height();
        if (!best || area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

std::optional<QRect> pixelSpan(const QRectF &points, double scale)
{
    // Products such as 110 × 1.1 land a hair beyond a whole number; that is not a pixel more.
    constexpr double snap = 1e-9;
    const QRectF rect = points.normalized();
    if (!std::isfinite(scale) || !(scale > 0) || !std::isfinite(rect.left())
        || !std::isfinite(rect.top()) || !std::isfinite(rect.right())
        || !std::isfinite(rect.bottom())) {
        return std::nullopt;
    }
    // At scale 1.5 a left edge of 10.5 is 15.75 and becomes 15, while a right edge of 100.5 is
    // 150.75 and becomes 151.
    const double left = std::floor(rect.left() * scale + snap);
    const double top = std::floor(rect.top() * scale + snap);
    const double right = std::ceil(rect.right() * scale - snap);
    const double bottom = std::ceil(rect.bottom() * scale - snap);
    // Each edge stays within half the int range, so that a width or height, the difference of two
    // edges, still fits an int.
    constexpr double limit = std::numeric_limits<int>::max() / 2.0;
    if (std::abs(left) > limit || std::abs(top) > limit || std::abs(right) > limit
        || std::abs(bottom) > limit) {
        return std::nullopt;
    }
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace Geometry
