#pragma once

#include "platform/desktop.h"
#include "platform/screen.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <optional>

// The area picker of an area capture: the frozen picture of a screen, dimmed, over which the
// user drags out a rectangle. Main thread.
namespace AreaPicker {

// Covers `screen` with `picture` (its frozen picture) and lets the user drag. `done` is called
// exactly once, on the main thread and after pick() has returned, with the chosen rectangle in
// picture pixels (origin at the picture's top-left), or with nothing when the user pressed
// Esc, switched to another application, or chose less than 4 × 4 pixels.
// `desktop` must outlive the pick.
void pick(Platform::Desktop &desktop, const QImage &picture, const Platform::Screen &screen,
    std::function<void(std::optional<QRect>)> done);

// The smallest whole-pixel rectangle holding `points` (view points) scaled by `scale` (picture
// pixels per point): origin rounded down, far edges up. Nothing when it is smaller than
// 4 × 4 pixels.
[[nodiscard]] std::optional<QRect> pixelRect(const QRectF &points, double scale);

// Makes what the first pick on a screen of `points` would otherwise wait for (the shared drawing
// surface and its pixels). Main thread; does nothing where the picker draws no shared surface.
void prepare(QSize points);

} // namespace AreaPicker
