#pragma once

#include <QImage>

#include <cmath>
#include <optional>

namespace Render {

// The factor (at most 1) by which a picture of `width` x `height` pixels is shrunk for editing:
// at most 40 million pixels, and a longest side of at most 8192 pixels, or 30000 for long
// pictures (longest side at least 3 times the shortest). 1 when either side is not positive.
[[nodiscard]] double editingScale(double width, double height);

// `factor` (below 1) stepped down half a pixel of the longer side at a time until the picture's
// sides, each rounded half away, make at most `maxPixels`: a square-root factor alone can land a
// few hundred pixels over (10000 x 10000 at the square root of 0.4 rounds to 6325 x 6325).
[[nodiscard]] double withinPixels(double factor, double width, double height, double maxPixels);

// A copy shrunk by `factor` (each side max(1, round(side x factor))), drawn smoothly. A factor
// not strictly between 0 and 1 gives the picture itself; nothing when no copy can be made.
[[nodiscard]] std::optional<QImage> scaled(const QImage &image, double factor);

// Round to the nearest whole number, halves away from zero.
[[nodiscard]] inline long long roundHalfAway(double value)
{
    return static_cast<long long>(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5));
}

} // namespace Render
