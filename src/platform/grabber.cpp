/*
 * Ends a picked-window grab with a failure by default, through a zero timer so `done` never runs
 * inside the call.
 */
#include "platform/grabber.h"

#include <QCoreApplication>
#include <QTimer>

namespace Platform {

void Grabber::grabPickedWindow(Done done)
{
    QTimer::singleShot(0, QCoreApplication::instance(), [done = std::move(done)] {
        done({ {},
            QCoreApplication::translate(
                "Grabber", "This desktop does not take pictures of single windows.") });
    });
}

} // namespace Platform
