#pragma once

#include "platform/grabber.h"

#include <QRect>

#include <functional>

class QObject;

// Waiting for the screen to be repainted where our own windows were, before a capture: a
// compositing manager removes a window's shadow and fades it out some frames after the window
// has gone, and the windows under a menu repaint what it covered only when they get to it.
namespace Settle {

struct Settling
{
    int intervalMs = 16; // between two looks at the area
    int quietMs = 100; // the area unchanged this long counts as repainted
    int mostMs = 1000; // the capture goes ahead after this long in any case
};

// Looks at `area` (device pixels) through `grabber` until it has stayed the same for
// `timing.quietMs`, or `timing.mostMs` have passed, then calls `done` once, from the event loop
// and never before wait() has returned. Nothing is looked at when `area` is empty. `grabber`
// must outlive the wait; `context` ends it (without calling `done`) when it is destroyed.
void wait(Platform::Grabber &grabber, QRect area, QObject *context, std::function<void()> done,
    Settling timing = {});

} // namespace Settle
