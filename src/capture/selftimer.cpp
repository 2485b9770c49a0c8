/*
 * Delays a capture, with or without a visible countdown. The overload taking a desktop shows a
 * CountdownView and checks a clock on every tick until the time is up, then hides the view and
 * tells `start` which pixels it covered. Without a delay or a primary screen it falls back to the
 * plain overload, a single-shot timer.
 */
#include "capture/selftimer.h"

#include "capture/countdownview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <limits>

namespace SelfTimer {

void run(CaptureKind kind, int seconds, std::function<void(CaptureKind)> start)
{
    // QTimer counts milliseconds in an int: about 24 days at most.
    constexpr int longest = std::numeric_limits<int>::max() / 1000;
    // Negative delays become 0, and the longest is 2147483 seconds, whose milliseconds still fit
    // an int.
    const auto delay = std::chrono::seconds(std::clamp(seconds, 0, longest));
    QTimer::singleShot(
        delay, Qt::PreciseTimer, QCoreApplication::instance(), [kind, start = std::move(start)] {
            if (start)
                start(kind);
        });
}

void run(Platform::Desktop &desktop, CaptureKind kind, int seconds,
    std::function<void(CaptureKind, QRect vacated)> start)
{
    const auto screen = desktop.primaryScreen();
    if (seconds <= 0 || !screen) {
        run(kind, seconds, [start = std::move(start)](CaptureKind k) {
            if (start)
                start(k, QRect());
        });
        return;
    }
    constexpr int longest = std::numeric_limits<int>::max() / 1000;
    seconds = std::min(seconds, longest);
    auto *view = new CountdownView(seconds);
    // QRect::right() is the last column inside, hence the + 1. With columns 0 to 1919 available,
    // the view starts at 1804 and ends at 1899, leaving 20 free.
    const QRect frame(screen->available.right() + 1 - CountdownView::margin - CountdownView::side,
        screen->available.top() + CountdownView::margin, CountdownView::side, CountdownView::side);
    desktop.showPanel(*view, frame);
    auto *tick = new QTimer(view);
    tick->setTimerType(Qt::PreciseTimer);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    const auto pixels = [view, scale = screen->scale] {
        const double ratio = scale > 0 ? scale : 1.0;
        const QRectF area = view->geometry();
        return QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect();
    };
    QObject::connect(tick, &QTimer::timeout, view,
        [view, clock, seconds, kind, pixels, start = std::move(start)] {
            const qint64 left = qint64(seconds) * 1000 - clock->elapsed();
            if (left > 0) {
                // Rounds up, so 2001 ms left shows 3, 2000 shows 2, and 0 is never shown.
                view->setSeconds(int((left + 999) / 1000));
                return;
            }
            // Read before hide(), while the view still counts as visible.
            const QRect vacated = view->isVisible() ? pixels() : QRect();
            view->hide();
            // Deferred because the view owns the timer whose slot is running; deleting it here
            // would destroy this lambda and `start` while in use.
            view->deleteLater();
            if (start)
                start(kind, vacated);
        });
    // The clock decides, not the number of ticks, so late ticks do not add up.
    tick->start(50);
}

} // namespace SelfTimer
