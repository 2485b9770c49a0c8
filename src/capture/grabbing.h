#pragma once

#include "capture/capturekind.h"
#include "platform/desktop.h"
#include "platform/grabber.h"
#include "platform/screen.h"

#include <QByteArray>
#include <QFuture>
#include <QImage>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

// The grabbing functions of the capture flow: pictures of the screen under the pointer and of
// the frontmost window of another application, through the desktop services passed in (they
// must outlive the call and its `done`). Main thread.
namespace Grabbing {

struct ScreenShot
{
    QImage image; // device pixels
    Platform::Screen screen; // the screen that was captured
    double scale = 1; // picture pixels per point: image width ÷ the screen's width in points
    bool asEncoded = false; // the image is exactly the PNG told to the grab's Encoded
};

struct WindowShot
{
    QImage image; // device pixels, the window's content without the WM frame
    double scale = 1; // picture pixels per point of the screen that shows most of the window
    std::optional<Platform::Screen> screen; // that screen; nothing when the window is on none
    bool asEncoded = false; // the image is exactly the PNG told to the grab's Encoded
};

// Told the desktop's own PNG file of a picture being grabbed, with the scale the shot will have
// and the picture being decoded from it (see Platform::Grabber::setEncoded): the bytes may be
// offered at once. The shot's asEncoded then says whether they are its picture exactly.
using Encoded = std::function<void(const QByteArray &png, double scale, QFuture<QImage> picture)>;

template <typename Shot> using Outcome = std::variant<Shot, CaptureFailure>;

// Takes the whole screen under the pointer, this application's windows kept out. `done` is
// called exactly once, on the main thread, never before screen() has returned.
void screen(Platform::Desktop &desktop, Platform::Grabber &grabber,
    std::function<void(Outcome<ScreenShot>)> done, Encoded encoded = {});
// Takes the frontmost window that passes qualifies(); noWindow when none does. `done` as above.
void frontWindow(Platform::Desktop &desktop, Platform::Grabber &grabber,
    std::function<void(Outcome<WindowShot>)> done, Encoded encoded = {});

// The screen under the pointer, else the primary screen, else nothing.
[[nodiscard]] std::optional<Platform::Screen> screenUnderMouse(const Platform::Desktop &desktop);
// The screen that shows most of `pixels` (device pixels), or nothing.
[[nodiscard]] std::optional<Platform::Screen> screenContaining(
    const Platform::Desktop &desktop, QRect pixels);

// Pure functions over the desktop's answers.

// The first of `screens` whose frame contains `pointer` (points), else `primary`.
[[nodiscard]] std::optional<Platform::Screen> screenUnder(QPoint pointer,
    const std::vector<Platform::Screen> &screens, const std::optional<Platform::Screen> &primary);
// The index of the screen whose pixel area holds most of `pixels`.
[[nodiscard]] std::optional<std::size_t> screenIndexContaining(
    QRect pixels, const std::vector<Platform::Screen> &screens);

// Who "we" are, so that our own windows are never taken for the front window.
struct Own
{
    qint64 pid = -1;
    QSet<quint32> windows;
};

// Whether `window` may be taken as the front window: an ordinary application window, not
// ours (by process id or window id), shown, not fully transparent, with a class or a title,
// on some screen and larger than 60 × 60 points there.
[[nodiscard]] bool qualifies(const Platform::WindowInfo &window, const Own &own,
    const std::vector<Platform::Screen> &screens);
// The index of the first window of `windows` (front to back) that qualifies.
[[nodiscard]] std::optional<std::size_t> frontWindowIndex(
    const std::vector<Platform::WindowInfo> &windows, const Own &own,
    const std::vector<Platform::Screen> &screens);

} // namespace Grabbing
