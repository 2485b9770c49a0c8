#include "capture/selftimer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace SelfTimer {

void run(CaptureKind kind, int seconds, std::function<void(CaptureKind)> start)
{
    // QTimer counts milliseconds in an int: about 24 days at most.
    constexpr int longest = std::numeric_limits<int>::max() / 1000;
    const auto delay = std::chrono::seconds(std::clamp(seconds, 0, longest));
    QTimer::singleShot(
        delay, Qt::PreciseTimer, QCoreApplication::instance(), [kind, start = std::move(start)] {
            if (start)
                start(kind);
        });
}

} // namespace SelfTimer
