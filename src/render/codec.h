#pragma once

#include <QByteArray>
#include <QImage>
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

// The picture drawn over opaque white, without alpha.
[[nodiscard]] std::optional<QImage> onWhite(const QImage &image);

// Reads picture file bytes straight to the editing size (see editingScale), upright (the file's
// orientation applied). Nothing for bytes that are not a readable picture. Never allocates more
// than the editing-size picture needs plus one full decode of at most 512 MiB.
[[nodiscard]] std::optional<QImage> decode(const QByteArray &bytes);

// The width in points a picture file asks to be shown at: pixel width x 72 / horizontal dpi
// (height and vertical dpi when its orientation turns it a quarter); the pixel width when the
// file records no resolution. Nothing when the size cannot be read.
[[nodiscard]] std::optional<double> pointWidth(const QByteArray &bytes);

} // namespace Render
