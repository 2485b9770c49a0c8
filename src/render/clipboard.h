#pragma once

#include <QImage>

namespace Platform {

class Clipboard;

// Puts `image` on `clipboard` as a promise of PNG and TIFF data (in that order), encoded only
// when another program asks, with `scale` (pixels per point, at least 0.01) recorded as its
// resolution. Main thread only; the promise lives until another copy replaces it.
void copy(Clipboard &clipboard, const QImage &image, double scale);

} // namespace Platform
