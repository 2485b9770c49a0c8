#pragma once

#include "platform/screen.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

class QWindow;

namespace Platform {

enum class AlertButton { first, second, third };

struct Alert
{
    QString message; // a short phrase without a full stop
    QString informative; // full sentences; may be empty
    QStringList buttons; // in the order shown; empty: one "OK" button; at most three
};

// The desktop services that flows, panels and commands call. One implementation talks to the
// real desktop (SystemDesktop, WidgetsDesktop); tests may script their own. All members are
// called on the main thread; coordinates are points in desktop coordinates (top-left origin,
// y down) unless a name says pixels.
class Desktop : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Brings this application in front of all others.
    virtual void activate() = 0;
    // Shows a modal alert and blocks (in a nested event loop) until a button is pressed.
    virtual AlertButton alert(const Alert &alert) = 0;

    // The screens, the primary one first; empty when the desktop has none.
    [[nodiscard]] virtual std::vector<Screen> screens() const = 0;
    // The screen the desktop calls primary, or nothing.
    [[nodiscard]] virtual std::optional<Screen> primaryScreen() const = 0;
    [[nodiscard]] virtual QPoint pointer() const = 0;

    // Whether the desktop lets this application see the screen, and the request for it.
    [[nodiscard]] virtual bool mayCapture() const = 0;
    virtual void requestCapture() = 0;
    // Where the desktop's screen-sharing privacy settings open, or nothing when none is known.
    [[nodiscard]] virtual std::optional<QUrl> privacySettings() const = 0;

    // Opens a link (web page, mail, settings) with the desktop's handler; false when none took it.
    virtual bool openLink(const QUrl &link) = 0;
    // Starts a new instance of this application with the same arguments. Yields the reason
    // when that failed, nothing when it started (the caller then quits).
    virtual std::optional<QString> relaunch() = 0;
    virtual void quit() = 0;

    // This application's top-level windows, hidden ones included, in creation order.
    [[nodiscard]] virtual QList<QWindow *> windows() const = 0;
    // Shows `window` if hidden, raises it and gives it the keyboard.
    virtual void present(QWindow &window) = 0;

    // Shows `panel` at `frame` as a floating panel: above ordinary windows, on every
    // workspace, without a frame, never taking the keyboard focus from the active window.
    virtual void showPanel(QWindow &panel, QRect frame) = 0;
    // Shows `overlay` over exactly the frame of `screen`, above every other window, and gives
    // it the keyboard (so Esc reaches it even though it has no frame).
    virtual void showOverlay(QWindow &overlay, const Screen &screen) = 0;
    // Releases what showOverlay took and hides the overlay.
    virtual void closeOverlay(QWindow &overlay) = 0;
    // Makes the screen ready for an area pick: where the desktop is showing something that no
    // window can cover (GNOME's Activities overview, whose windows are shown small), that is
    // closed first. Calls `ready` exactly once, on the main thread, possibly at once.
    virtual void clearForPick(std::function<void()> ready) { ready(); }

Q_SIGNALS:
    // This application stopped being the active one (the user switched to another).
    void deactivated();
};

} // namespace Platform
