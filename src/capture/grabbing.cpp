/*
 * Chooses a screen or window, starts the grab and turns its result into a shot or a failure.
 * screen() goes by the pointer; frontWindow() either lets the grabber pick or walks the window
 * list from front to back through qualifies(). Pointer and screen frames are in points, while
 * window and screen areas are compared in device pixels. Failures found before a grab starts go
 * through failLater(), those of the grab itself through failureOf().
 */
#include "capture/grabbing.h"

#include "capture/geometry.h"
#include "platform/desktop.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>

namespace Grabbing {

namespace {

// In points, so that a window passes or fails alike whatever the density of its screen.
constexpr double minimumWindowPoints = 60;

// Calls `done` with `failure` from the event loop, keeping the "never before returning"
// promise on the early exits too.
template <typename Shot>
void failLater(std::function<void(Outcome<Shot>)> done, CaptureFailure failure)
{
    // The application object is the context, so the call is dropped if the application is
    // destroyed first.
    QTimer::singleShot(0, QCoreApplication::instance(),
        [done = std::move(done), failure = std::move(failure)] { done(failure); });
}

// Only meant for a result without an image. Cancelling wins over a refusal and carries no text; a
// failure that is neither has no error code, just the grabber's text.
CaptureFailure failureOf(const Platform::GrabResult &result)
{
    if (result.cancelled)
        return { CaptureError::cancelled, {} };
    if (result.refused)
        return { CaptureError::notAllowed, result.failure };
    return { std::nullopt, result.failure };
}

// Keeps the order of `screens`, so that an index into the areas is also an index into the screens.
std::vector<QRectF> pixelAreas(const std::vector<Platform::Screen> &screens)
{
    std::vector<QRectF> areas;
    areas.reserve(screens.size());
    for (const auto &screen : screens)
        areas.emplace_back(screen.pixels);
    return areas;
}

} // namespace

std::optional<Platform::Screen> screenUnder(QPoint pointer,
    const std::vector<Platform::Screen> &screens, const std::optional<Platform::Screen> &primary)
{
    for (const auto &screen : screens) {
        if (screen.frame.contains(pointer))
            return screen;
    }
    return primary;
}

std::optional<std::size_t> screenIndexContaining(
    QRect pixels, const std::vector<Platform::Screen> &screens)
{
    const std::vector<QRectF> areas = pixelAreas(screens);
    return Geometry::mostOverlapped(QRectF(pixels), areas);
}

bool qualifies(const Platform::WindowInfo &window, const Own &own,
    const std::vector<Platform::Screen> &screens)
{
    if (!window.ordinary)
        return false;
    // A negative pid means unknown. Without the first test, an Own left at its default of -1 would
    // claim every window whose pid is unknown; such a window can still be recognised by its id
    // below.
    if (window.pid >= 0 && window.pid == own.pid)
        return false;
    if (own.windows.contains(window.id))
        return false;
    if (!window.mapped || !(window.opacity > 0))
        return false;
    if (window.appName.isEmpty() && window.title.isEmpty())
        return false;
    const auto screen = screenIndexContaining(window.pixels, screens);
    if (!screen)
        return false; // on no screen: nothing of it can be seen
    // At scale 2 a window 120 pixels wide is exactly 60 points and fails, while 122 pixels make 61
    // and pass. A scale of zero or less counts as 1, which also avoids dividing by zero.
    const double scale = screens[*screen].scale > 0 ? screens[*screen].scale : 1.0;
    return window.pixels.width() / scale > minimumWindowPoints
        && window.pixels.height() / scale > minimumWindowPoints;
}

std::optional<std::size_t> frontWindowIndex(const std::vector<Platform::WindowInfo> &windows,
    const Own &own, const std::vector<Platform::Screen> &screens)
{
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (qualifies(windows[i], own, screens))
            return i;
    }
    return std::nullopt;
}

std::optional<Platform::Screen> screenUnderMouse(const Platform::Desktop &desktop)
{
    return screenUnder(desktop.pointer(), desktop.screens(), desktop.primaryScreen());
}

std::optional<Platform::Screen> screenContaining(const Platform::Desktop &desktop, QRect pixels)
{
    const std::vector<Platform::Screen> screens = desktop.screens();
    if (const auto index = screenIndexContaining(pixels, screens))
        return screens[*index];
    return std::nullopt;
}

void screen(Platform::Desktop &desktop, Platform::Grabber &grabber,
    std::function<void(Outcome<ScreenShot>)> done, Encoded encoded)
{
    const std::optional<Platform::Screen> target = screenUnderMouse(desktop);
    if (!target || target->pixels.isEmpty()) {
        failLater<ScreenShot>(std::move(done), { CaptureError::noDisplay, {} });
        return;
    }
    // At least 1, because the picture's width is divided by it.
    const int points = std::max(target->frame.width(), 1);
    if (encoded) {
        // Has to be set before grab() starts. The scale is worked out from the PNG's width just as
        // the shot's is from the image below, so the two agree when the widths do.
        grabber.setEncoded([encoded = std::move(encoded), points](
                               const QByteArray &png, QSize size, QFuture<QImage> picture) {
            encoded(png, size.width() / double(points), std::move(picture));
        });
    }
    grabber.grab(target->pixels,
        [done = std::move(done), target, points](const Platform::GrabResult &result) {
            if (result.image.isNull()) {
                done(failureOf(result));
                return;
            }
            // Measured from the picture delivered, not taken from the screen's stated scale: 2880
            // pixels across a screen 1440 points wide give 2.
            const double scale = result.image.width() / double(points);
            done(ScreenShot { result.image, *target, scale, result.asEncoded });
        });
    // Taken back once grab() has returned, so that the callback is not left behind for a later
    // grab that did not ask for it.
    grabber.setEncoded({});
}

void frontWindow(Platform::Desktop &desktop, Platform::Grabber &grabber,
    std::function<void(Outcome<WindowShot>)> done, Encoded encoded)
{
    // Asked before anything else, so the grabber's own reason is reported instead of a misleading
    // noWindow.
    if (auto reason = grabber.unavailable()) {
        failLater<WindowShot>(std::move(done), { std::nullopt, std::move(*reason) });
        return;
    }
    if (grabber.picksWindow()) {
        // The desktop knows which window is in front; the picture has the pixel density of
        // the screen under the pointer, the best guess there is.
        const std::optional<Platform::Screen> shown = screenUnderMouse(desktop);
        const double scale = shown && shown->scale > 0 ? shown->scale : 1.0;
        if (encoded) {
            grabber.setEncoded(
                [encoded = std::move(encoded), scale](const QByteArray &png, QSize,
                    QFuture<QImage> picture) { encoded(png, scale, std::move(picture)); });
        }
        grabber.grabPickedWindow(
            [done = std::move(done), scale, shown](const Platform::GrabResult &r) {
                if (r.image.isNull()) {
                    done(failureOf(r));
                    return;
                }
                done(WindowShot { r.image, scale, shown, r.asEncoded });
            });
        grabber.setEncoded({});
        return;
    }
    // Both lists are read once and kept: the indexes found below are valid only for these very
    // vectors, and the desktop may change between two reads.
    const std::vector<Platform::Screen> screens = desktop.screens();
    const std::vector<Platform::WindowInfo> windows = grabber.windows();
    const Own own { QCoreApplication::applicationPid(), grabber.ownWindows() };
    const auto index = frontWindowIndex(windows, own, screens);
    if (!index) {
        failLater<WindowShot>(std::move(done), { CaptureError::noWindow, {} });
        return;
    }
    const Platform::WindowInfo &window = windows[*index];
    std::optional<Platform::Screen> shown;
    // qualifies() has already required a screen from this same list, so the lookup succeeds for
    // the chosen window and gives the same screen.
    if (const auto screenIndex = screenIndexContaining(window.pixels, screens))
        shown = screens[*screenIndex];
    const double scale = shown && shown->scale > 0 ? shown->scale : 1.0;
    grabber.grabWindow(
        window, [done = std::move(done), scale, shown](const Platform::GrabResult &result) {
            if (result.image.isNull()) {
                done(failureOf(result));
                return;
            }
            // asEncoded stays false here, since this path hands no encoded callback to the
            // grabber.
            done(WindowShot { result.image, scale, shown });
        });
}

} // namespace Grabbing
