#pragma once

#include <QImage>

#include <cstdint>
#include <optional>
#include <vector>

namespace Stitch {

// A grey-scale copy of a picture: one 8-bit value per pixel, rows top first, no padding.
// The pixel at column x of row y is pixels[y * width + x].
struct Gray
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] const std::uint8_t *row(int y) const
    {
        return pixels.data() + size_t(y) * size_t(width);
    }
    bool operator==(const Gray &) const = default;
};

// A grey copy of `picture` scaled to `width` x `height` pixels. Without a height, the picture's
// aspect ratio gives it: max(1, round(width * picture height / picture width)). Grey is the
// Rec. 601 luma (0.299 R + 0.587 G + 0.114 B) of the stored, gamma-encoded values; transparent
// parts count as drawn over black. Shrinking averages the covered area; enlarging is bilinear.
// Nothing for an empty picture, a size below 1 x 1 or above 2^28 pixels. Any thread. `reuse`
// is memory the result's pixels may take over (the pixels of a copy no longer needed), so that a
// series of copies of one size allocates once.
[[nodiscard]] std::optional<Gray> gray(const QImage &picture, int width,
    std::optional<int> height = std::nullopt, std::vector<std::uint8_t> reuse = {});

// `source` shrunk to `width` x `height` by area averaging (each output pixel is the mean of the
// source area it covers). Nothing for a size below 1 x 1 or larger than the source. `reuse` as
// for gray().
[[nodiscard]] std::optional<Gray> shrunk(
    const Gray &source, int width, int height, std::vector<std::uint8_t> reuse = {});

} // namespace Stitch
