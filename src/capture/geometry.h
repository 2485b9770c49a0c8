#pragma once

#include <QRectF>

#include <optional>
#include <span>

namespace Geometry {

// The index of the rectangle in `rects` whose intersection with `rect` has the largest area;
// ties go to the earlier index. Nothing when `rects` is empty or no intersection has a
// positive area (touching along an edge does not count). Any consistent unit.
[[nodiscard]] std::optional<std::size_t> mostOverlapped(
    const QRectF &rect, std::span<const QRectF> rects);

} // namespace Geometry
