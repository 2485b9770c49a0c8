#pragma once

#include <QString>

#include <memory>
#include <optional>

class HotKeys;

namespace Platform {

class Clipboard;
class Desktop;
class Grabber;

// Which desktop services the application talks to: X11 directly, or the freedesktop portals
// (a Wayland session, where a client may not read the screen or grab keys itself).
enum class Backend { x11, portal };

// The back end for an environment: `override` (VIMBREL_BACKEND) when it names one, else the
// portals where a Wayland display is set, else X11.
[[nodiscard]] Backend chooseBackend(
    const std::optional<QString> &override, const QString &waylandDisplay);
// The back end for this process's environment.
[[nodiscard]] Backend currentBackend();

// Before the application object is made: on the portal back end with a Wayland display, asks
// Qt for its wayland platform (X11 through XWayland where that plugin is missing), unless
// QT_QPA_PLATFORM already says otherwise.
void preparePlatform();

// The grabber and hot keys of `backend`; the portal ones talk to the session bus. `desktop`
// must outlive the grabber.
[[nodiscard]] std::unique_ptr<Grabber> makeGrabber(Backend backend, const Desktop &desktop);
[[nodiscard]] std::unique_ptr<HotKeys> makeHotKeys(Backend backend);
// The clipboard of `backend`: on the portal back end with a Wayland display, the compositor's
// data control where it offers it (no focused window needed), else the X11 clipboard of the
// desktop's Xwayland where DISPLAY names one (no focus needed either), else Qt's clipboard.
// Made after the application object.
[[nodiscard]] std::unique_ptr<Clipboard> makeClipboard(Backend backend);

} // namespace Platform
