#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QMimeData>

#include <memory>

namespace Render {

// The clipboard offer of `image`: a promise of PNG and TIFF data (in that order), with `scale`
// (pixels per point, at least 0.01) recorded as its resolution. The PNG starts encoding on a pool
// thread at once, and a paste waits only for that encode to finish; TIFF is encoded only when
// another program asks. Made on the main thread and handed to the clipboard, which keeps it until
// another copy replaces it.
[[nodiscard]] std::unique_ptr<QMimeData> clipboardOffer(const QImage &image, double scale);
// The same with the PNG bytes already being made (empty bytes when they could not be): for a
// caller that makes other encodings of the picture from the same work (see Render::PngRows).
[[nodiscard]] std::unique_ptr<QMimeData> clipboardOffer(
    const QImage &image, double scale, QFuture<QByteArray> png);
// The same for a picture still being decoded from the PNG bytes offered: TIFF waits for `image`
// and is not offered (empty bytes) when the image never comes or is null.
[[nodiscard]] std::unique_ptr<QMimeData> clipboardOffer(
    QFuture<QImage> image, double scale, QFuture<QByteArray> png);

} // namespace Render
