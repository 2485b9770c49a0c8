#pragma once

#include <QImage>

#include <cmath>
#include <optional>

namespace Render {

// The factor (at most 1) by which a picture of `width` x `height` pixels is shrunk for editing:
// at most 40 million pixels, and a longest side of at most 8192 pixels, or 30000 for long
// pictures (longest side at least 3 times the shortest). 1 when either side is not positive.
[[nodiscard]] double editingScale(double width, double height);

// A copy shrunk by `factor` (each side max(1, round(side x factor))), drawn smoothly. A factor
// not strictly between 0 and 1 gives the picture itself; nothing when no copy can be made.
[[nodiscard]] std::optional<QImage> scaled(const QImage &image, double factor);

// Round to the nearest whole number, halves away from zero.
[[nodiscard]] inline long long roundHalfAway(double value)
{
    return static_cast<long long>(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

} // namespace Render
