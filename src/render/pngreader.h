#pragma once

#include "render/bandshrink.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <cstddef>
#include <optional>

namespace Render {

// Whether the bytes start as a PNG file does.
[[nodiscard]] bool looksLikePng(const QByteArray &bytes);

// Reads the commonest PNG files, 8-bit RGB or RGBA without interlacing, at full size with
// libdeflate: about twice as fast as Qt's reader, with the same pixels, resolution and colour
// space (an ICC profile or an sRGB chunk). RGB gives Format_RGB32, RGBA
// Format_ARGB32_Premultiplied. The pixels go into `spare` instead of a new picture when it has the
// same size and format and no other copy of it is alive. Nothing for any other kind of PNG,
// for files with gamma, chromaticities or transparency chunks, and for any damage (a bad checksum,
// data cut short): the caller then uses Qt's reader, which reads what it can. Any thread.
[[nodiscard]] std::optional<QImage> readPng(const QByteArray &bytes, QImage spare = {});

// Reads any PNG file (every bit depth and colour type, palettes, transparency) straight to
// `size` (at most the file's size) with libpng, a row at a time, each band of rows reduced by
// area averaging into the result at once: the full-size picture is never held, only the result
// and a few rows. An interlaced file must be read whole first; it is refused (tooLarge) when that
// needs more than `memoryLimit`. Format_RGB32 without transparency, else
// Format_ARGB32_Premultiplied; the ICC profile, sRGB or gamma becomes the colour space, pHYs the
// resolution. Data that ends early (cutShort) gives the rows read so far, the rest transparent or
// black; other damage gives nothing. Any thread.
// Once `stop` (when given) turns true, reading gives up at the next band of rows (stopped).
[[nodiscard]] BandRead readPngInBands(const QByteArray &bytes, QSize size, std::size_t memoryLimit,
    const std::atomic_bool *stop = nullptr);

} // namespace Render
