// Grabbing and overlay timings on the X display given by DISPLAY (run.sh starts a 2880 × 1800
// Xvfb with openbox). Run by hand; not part of the tests.
#include "capture/areapicker.h"
#include "capture/areapickerview.h"
#include "capture/grabbing.h"
#include "platform/systemdesktop.h"
#include "platform/x11/x11grabber.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

#include <benchmark/benchmark.h>

namespace {

// Answers an alert at once with its first button, so that no measurement waits for someone to
// press one.
class Desktop final : public Platform::SystemDesktop
{
public:
    Platform::AlertButton alert(const Platform::Alert &) override
    {
        return Platform::AlertButton::first;
    }
};

// Google Benchmark hands a benchmark function only its State, so the functions reach these two
// through globals. main points them at its own locals before the run, and they are valid until
// main returns.
Desktop *desktop = nullptr;
Platform::X11Grabber *grabber = nullptr;

// Runs the event loop on the calling thread until the condition holds, checking before the first
// round. It has no time limit, so the condition must be one that events bring about.
void spinUntil(const std::function<bool()> &condition)
{
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QRect wholeScreen()
{
    return desktop->screens().front().pixels;
}

void BM_GrabShm(benchmark::State &state)
{
    const QRect rect = wholeScreen();
    for (auto _ : state) {
        auto result = grabber->grabNow(rect);
        benchmark::DoNotOptimize(result.image.constBits());
    }
    state.SetLabel(QStringLiteral("%1x%2").arg(rect.width()).arg(rect.height()).toStdString());
}

void BM_GrabQScreen(benchmark::State &state)
{
    for (auto _ : state) {
        QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(0);
        benchmark::DoNotOptimize(pixmap.cacheKey());
    }
}

void BM_ScreenCommand(benchmark::State &state)
{
    for (auto _ : state) {
        bool done = false;
        Grabbing::screen(*desktop, *grabber, [&](auto) { done = true; });
        // The callback writes to done by reference, so the iteration may not end before it has
        // run.
        spinUntil([&] { return done; });
    }
}

// The same with one of our own windows in the way: hidden for the grab and shown again.
void BM_ScreenCommandOwnWindowInTheWay(benchmark::State &state)
{
    QRasterWindow own;
    own.setGeometry(200, 200, 400, 300);
    own.show();
    // Without this wait the first iterations could grab before the window is on screen and measure
    // the plain case.
    spinUntil([&] { return own.isExposed(); });
    for (auto _ : state) {
        bool done = false;
        Grabbing::screen(*desktop, *grabber, [&](auto) { done = true; });
        spinUntil([&] { return done; });
        // Waiting for the window to return is not part of the command, but the next iteration
        // needs it in the way again.
        state.PauseTiming();
        spinUntil([&] { return own.isExposed(); });
        state.ResumeTiming();
    }
}

// From the area command to the overlay on screen: the grab, the overlay's first frame.
void BM_AreaOverlayUp(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        std::optional<Grabbing::ScreenShot> shot;
        Grabbing::screen(*desktop, *grabber, [&](auto outcome) {
            if (auto *s = std::get_if<Grabbing::ScreenShot>(&outcome))
                shot = *s;
        });
        spinUntil([&] { return shot.has_value(); });
        bool finished = false;
        AreaPicker::pick(*desktop, shot->image, shot->screen, [&](auto) { finished = true; });
        QWindow *overlay = nullptr;
        spinUntil([&] {
            for (QWindow *w : QGuiApplication::topLevelWindows()) {
                if (qobject_cast<AreaPickerView *>(w) && w->isExposed())
                    overlay = w;
            }
            return overlay != nullptr;
        });
        // Manual time is in seconds: 85,000,000 ns are reported as 0.085. Closing the overlay
        // below stays out of the figure.
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(overlay, &escape);
        spinUntil([&] { return finished; });
        // Carries out deletions queued with deleteLater, which processEvents outside a running
        // loop can leave waiting, so that closed windows do not pile up between iterations.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

BENCHMARK(BM_GrabShm)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_GrabQScreen)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_ScreenCommand)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_ScreenCommandOwnWindowInTheWay)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_AreaOverlayUp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    Desktop theDesktop;
    Platform::X11Grabber theGrabber;
    desktop = &theDesktop;
    grabber = &theGrabber;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
