#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace Render {

enum class ImageType { png, jpeg, tiff };

// The file name extension and MIME type of each type ("png", "image/png", ...).
[[nodiscard]] QString extension(ImageType type);
[[nodiscard]] QString mimeType(ImageType type);

// The picture as file bytes. `quality` (0 to 1) applies to JPEG only; a JPEG of a picture with
// alpha is written on white. A `scale` (pixels per point) more than 0.001 away from 1 is
// recorded as a resolution of 72 x scale dpi. Nothing when the picture cannot be written.
[[nodiscard]] std::optional<QByteArray> encode(
    const QImage &image, ImageType type, double quality, double scale);

// The resolution encode() records for `scale`, in dots per metre: 72 x scale dpi, 72 dpi when
// the scale is 1 or not above 0.
[[nodiscard]] int dotsPerMetre(double scale);

// The picture drawn over opaque white, without alpha.
[[nodiscard]] std::optional<QImage> onWhite(const QImage &image);

// Pictures whose file declares more pixels than this are not read at all: decoding them would
// cost gigabytes whatever size they are shown at. Far above any screen or camera picture the
// editor is meant for.
inline constexpr qint64 largestPicturePixels = 100'000'000;

// What a picture file's header says, read without decoding any pixels.
struct PictureHeader
{
    QSize size; // pixels as stored, before the orientation; invalid when not found
    int orientation = 1; // Exif / TIFF orientation, 1 to 8
    // Declared resolution in dots per inch, 0 when the file declares none or one that cannot be
    // used (no absolute unit, zero, not finite, out of range).
    double dpiX = 0;
    double dpiY = 0;
    bool operator==(const PictureHeader &) const = default;
};

// The header of PNG (IHDR, pHYs), JPEG (SOF, JFIF density, Exif), TIFF (IFD0) and GIF (logical
// screen) bytes; for a JPEG, a JFIF density in dots per inch or centimetre wins over the Exif
// resolution. Nothing for other or unrecognised bytes. Bounds-checked for arbitrary input.
[[nodiscard]] std::optional<PictureHeader> pictureHeader(const QByteArray &bytes);

// Reads picture file bytes straight to the editing size (see editingScale), upright (the file's
// orientation applied). Nothing for bytes that are not a readable picture, or whose header
// declares more than largestPicturePixels (checked before any pixel is decoded). Never allocates
// more than the editing-size picture needs plus one full decode of at most 512 MiB.
[[nodiscard]] std::optional<QImage> decode(const QByteArray &bytes);
// The same, writing the pixels into `spare` rather than a new picture where it can (same size and
// format, no other copy of it alive): for a caller that reads many pictures of one size in turn.
[[nodiscard]] std::optional<QImage> decode(const QByteArray &bytes, QImage spare);

// The width in points a picture file asks to be shown at, from its header alone: pixel width x 72
// / horizontal dpi (height and vertical dpi when its orientation, 5 to 8, turns it a quarter); the
// pixel width (72 dpi) when the file declares no usable resolution. Nothing when the size cannot
// be read.
[[nodiscard]] std::optional<double> pointWidth(const QByteArray &bytes);

} // namespace Render
