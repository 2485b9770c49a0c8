#pragma once

#include "capture/capturekind.h"
#include "platform/desktop.h"

#include <QRect>

#include <functional>

// Captures after a delay, giving the user time to arrange the screen. Cannot be cancelled.
// Main thread.
namespace SelfTimer {

// Starts the capture of `kind` `seconds` whole seconds from now (at once for 0 or less) by
// calling `start` from the event loop. All the checks of the capture are made then.
void run(CaptureKind kind, int seconds, std::function<void(CaptureKind)> start);

// As run(), counting the seconds down in a small window at the top right of the primary screen
// (shown through `desktop`, which must outlive the wait). The window goes just before `start`,
// which is told where it was (device pixels), so that the capture can wait until the screen
// there is repainted and keep it out of the picture.
void run(Platform::Desktop &desktop, CaptureKind kind, int seconds,
    std::function<void(CaptureKind, QRect vacated)> start);

} // namespace SelfTimer
