#pragma once

#include "render/bandshrink.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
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

// What libjpeg may hold at once (whole coefficient arrays of a progressive file, for instance)
// when no other limit is given.
inline constexpr std::size_t defaultJpegMemory = std::size_t(192) << 20;

// The same, telling why it failed and whether the data ended early. libjpeg may hold at most
// `memoryLimit` bytes at once; a file that needs more is refused (tooLarge). When the data ends
// while rows are read, the rows after it are filled with mid grey rather than made up by the
// decoder, so that a small file declaring a huge picture costs little.
// Once `stop` (when given) turns true, reading gives up at the next band of rows (stopped).
[[nodiscard]] BandRead readJpeg(const QByteArray &bytes, QSize size, std::size_t memoryLimit,
    const std::atomic_bool *stop = nullptr);

} // namespace Render
