#pragma once

#include "render/largeimage.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>

#include <memory>
#include <optional>

namespace Render {

// How hard the PNG writer compresses: `smaller` for files (Save, Recent captures), `faster` where
// someone waits for the bytes (a paste right after a capture).
enum class PngEffort { smaller, faster };

// The picture as PNG file bytes, compressed with libdeflate in one pass: about three times faster
// than libpng with zlib at its default level, for files of about the same size (bench/render).
// A picture whose every pixel is opaque is written as RGB without alpha, whatever its format;
// one with some transparency as 8-bit RGBA (not premultiplied). The colour space, when the
// picture has one, is written as its ICC profile; `dotsPerMetre` (more than 0) as its pHYs.
// Nothing for a null picture or when memory runs out.
[[nodiscard]] std::optional<QByteArray> pngBytes(
    const QImage &image, int dotsPerMetre, PngEffort effort = PngEffort::smaller);

// A picture's rows converted and filtered for PNG once, to be compressed more than once: the
// quick encoding for the clipboard, then the smaller one for a file, of one capture. Immutable
// once made; bytes() may be called from any thread.
class PngRows
{
public:
    // Nothing for a null picture or when memory runs out. Filters on two threads.
    [[nodiscard]] static std::shared_ptr<const PngRows> make(const QImage &image);
    // The PNG file bytes, as pngBytes() writes them.
    [[nodiscard]] std::optional<QByteArray> bytes(int dotsPerMetre, PngEffort effort) const;

private:
    PngRows(LargeBuffer filtered, QSize size, bool withAlpha, QColorSpace colorSpace);

    LargeBuffer m_filtered;
    QSize m_size;
    bool m_withAlpha;
    QColorSpace m_colorSpace;
};

// PNG file bytes made elsewhere (a desktop's screenshot) with `dotsPerMetre` (more than 0) as
// their resolution: any pHYs before the image data is dropped and one is put right after the
// header; nothing else changes. Nothing when the bytes do not start as a PNG file does (signature,
// IHDR first, whole chunks up to the first IDAT). Reads only the chunk headers; any thread.
[[nodiscard]] std::optional<QByteArray> withResolution(const QByteArray &png, int dotsPerMetre);

// Whether every pixel of the picture is fully opaque (true at once for formats without alpha).
[[nodiscard]] bool opaque(const QImage &image);

} // namespace Render
