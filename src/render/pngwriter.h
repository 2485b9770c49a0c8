#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace Render {

// The picture as PNG file bytes, compressed with libdeflate in one pass: about three times faster
// than libpng with zlib at its default level, for files of about the same size (bench/render).
// A picture whose every pixel is opaque is written as RGB without alpha, whatever its format;
// one with some transparency as 8-bit RGBA (not premultiplied). The colour space, when the
// picture has one, is written as its ICC profile; `dotsPerMetre` (more than 0) as its pHYs.
// Nothing for a null picture or when memory runs out.
[[nodiscard]] std::optional<QByteArray> pngBytes(const QImage &image, int dotsPerMetre);

// Whether every pixel of the picture is fully opaque (true at once for formats without alpha).
[[nodiscard]] bool opaque(const QImage &image);

} // namespace Render
