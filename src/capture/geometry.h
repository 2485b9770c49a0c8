#pragma once

#include <QRect>
#include <QRectF>

#include <optional>
#include <span>

namespace Geometry {

// The index of the rectangle in `rects` whose intersection with `rect` has the largest area;
// ties go to the earlier index. Nothing when `rects` is empty or no intersection has a
// positive area (touching along an edge does not count). Any consistent unit.
[[nodiscard]] std::optional<std::size_t> mostOverlapped(
    const QRectF &rect, std::span<const QRectF> rects);

// The smallest whole-pixel rectangle holding `points` scaled by `scale` (pixels per point):
// origin rounded down, far edges up (a product a hair past a whole number does not count as a
// pixel more). Nothing for a scale or a rectangle that is not finite, or one out of range.
[[nodiscard]] std::optional<QRect> pixelSpan(const QRectF &points, double scale);

} // namespace Geometry
