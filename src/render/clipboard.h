#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>

namespace Platform {

class Clipboard;

// Puts `image` on `clipboard` as a promise of PNG and TIFF data (in that order), with `scale`
// (pixels per point, at least 0.01) recorded as its resolution. The PNG starts encoding on a pool
// thread at once, and a paste waits only for that encode to finish; TIFF is encoded only when
// another program asks. Main thread only; the promise lives until another copy replaces it.
void copy(Clipboard &clipboard, const QImage &image, double scale);
// The same with the PNG bytes already being made (empty bytes when they could not be): for a
// caller that makes other encodings of the picture from the same work (see Render::PngRows).
void copy(Clipboard &clipboard, const QImage &image, double scale, QFuture<QByteArray> png);

} // namespace Platform
