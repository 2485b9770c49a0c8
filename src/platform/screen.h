#pragma once

#include <QRect>
#include <QString>

namespace Platform {

// One monitor of the desktop, as a plain value.
struct Screen
{
    QString name; // the desktop's name for it; identifies it among the screens
    QRect frame; // points, desktop coordinates: top-left origin, y down
    QRect available; // points, same coordinates: the frame less panels and docks
    double scale = 1; // device pixels per point
    QRect pixels; // the frame in device pixels of the desktop's frame buffer (X11: root window)
    bool operator==(const Screen &) const = default;
};

} // namespace Platform
