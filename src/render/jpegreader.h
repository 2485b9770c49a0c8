#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <optional>

namespace Render {

// Whether the bytes start as a JPEG file does.
[[nodiscard]] bool looksLikeJpeg(const QByteArray &bytes);

// Reads JPEG bytes straight to `size` (the file's pixel size before its Exif orientation is
// applied; at most the file's size), upright, with libjpeg-turbo: decoded at the smallest DCT
// scale of n/8 that is not smaller than the target, a band of rows at a time, each band reduced
// by area averaging into the result at once. Peak memory is the result plus a few rows; the
// full-size picture is never held. RGB and grey files give Format_RGB32, CMYK ones (Adobe's
// inverted form) are turned to RGB as Qt's reader turns them; the file's ICC profile becomes the
// colour space, its JFIF density the resolution. Nothing when the file cannot be read this way
// (the caller then uses Qt's reader).
[[nodiscard]] std::optional<QImage> readJpeg(const QByteArray &bytes, QSize size);

} // namespace Render
