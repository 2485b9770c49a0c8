/*
 * Scales a copy of the application font by 10/13, in whichever unit it is set: 13 points become
 * 10.
 */
#include "capture/caption.h"

#include <QGuiApplication>

namespace Caption {

QFont font()
{
    QFont font = QGuiApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 10.0 / 13.0);
    else if (font.pixelSize() > 0)
        font.setPixelSize(std::max(1, font.pixelSize() * 10 / 13));
    return font;
}

} // namespace Caption
