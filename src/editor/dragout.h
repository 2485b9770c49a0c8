#pragma once

#include <QImage>

class QMimeData;

// What a picture dragged out of the program (the thumbnail) carries: a PNG file, for file
// managers and programs that take files, and the PNG data itself, for those that take pictures.
namespace DragOut {

// The PNG of `picture` as image data and as a file in the "Dragged out" folder inside the
// recent-captures folder (older ones there are removed; it is never listed as a capture). Only
// the data when the file cannot be written; nothing when the picture cannot be encoded. Main
// thread; the caller owns the result.
[[nodiscard]] QMimeData *offer(const QImage &picture);

} // namespace DragOut
