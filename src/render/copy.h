#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

namespace Render {

// The whole pixels that `rect` (picture pixels, top-left origin, either orientation) touches:
// origin rounded down, far edges rounded up, clipped to a picture of `size`. Nothing when the
// rectangle has no area, is not finite, or lies wholly outside the picture.
[[nodiscard]] std::optional<QRect> pixelRect(const QRectF &rect, QSize size);

// The pixels of `image` under `cropping` (picture pixels, top-left origin), rounded outwards and
// clipped as pixelRect does, as a new bitmap (Surface::format, the picture's working colour
// space) with the same pixel values. Nothing when no pixel is left or the memory cannot be had.
[[nodiscard]] std::optional<QImage> copy(const QImage &image, const QRectF &cropping);

} // namespace Render
