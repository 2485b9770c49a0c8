#pragma once

#include <QByteArray>
#include <QImage>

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

} // namespace Render
