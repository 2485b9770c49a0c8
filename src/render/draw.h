#pragma once

#include "document/mark.h"

#include <QColor>
#include <QString>

class QPainter;

namespace Render {

// The colour a colour string names. The string is read as a hexadecimal number: leading white
// space skipped, an optional 0x or 0X, digits up to the first other character, all F's when it
// overflows 64 bits, 0 when there are no digits. Its low 24 bits are red (16–23), green (8–15)
// and blue (0–7). So "FF2D2D" is red, "0xFF2D2D" too, and "#FF2D2D" or "" is black. `alpha` is
// clamped to 0…1 (not a number gives 0).
[[nodiscard]] QColor color(const QString &hex, double alpha);

// Paints one mark. The painter's user space must be picture pixels, origin top-left, y down.
// Leaves the pen (the mark colour, its width, round caps and joins), the brush (the mark colour)
// and antialiasing set; everything else is as it was. Blur, pixelate and crop marks draw nothing
// here (see render/compose.h), nor do marks with a coordinate that is not finite.
void draw(const Mark &mark, QPainter &painter);

} // namespace Render
