#pragma once

#include "capture/capturekind.h"

#include <functional>

// Captures after a delay, giving the user time to arrange the screen. Shows nothing while it
// waits and cannot be cancelled. Main thread.
namespace SelfTimer {

// Starts the capture of `kind` `seconds` whole seconds from now (at once for 0 or less) by
// calling `start` from the event loop. All the checks of the capture are made then.
void run(CaptureKind kind, int seconds, std::function<void(CaptureKind)> start);

} // namespace SelfTimer
