#pragma once

#include <QImage>

namespace OCR {

// The picture made ready for the recogniser: an 8-bit grey picture of the same size where every
// pixel is its distance in luminance from the background around it, drawn dark on white. Text
// comes out dark on white whatever its colour and whatever it stands on: dark text on a light
// page, light text on a dark band or button, coloured text with a white outline on a coloured
// background. The background is estimated per region, so one picture can mix all of these.
//
// Luminance uses the usual weights (0.299, 0.587, 0.114) on the stored sRGB values; transparent
// pixels count as white. A null picture gives a null picture.
[[nodiscard]] QImage prepared(const QImage &picture);

} // namespace OCR
