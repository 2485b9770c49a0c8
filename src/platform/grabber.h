#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Platform {

// One top-level window as the window manager lists it.
struct WindowInfo
{
    quint32 id = 0; // the desktop's window id (X11: the client window, not the WM frame)
    qint64 pid = -1; // the owning process, -1 when the window does not say
    bool ordinary = false; // an application's normal or dialog window (no dock, menu, tooltip)
    bool mapped = false; // shown (not minimised, withdrawn or on another workspace)
    double opacity = 1; // 0 (fully transparent) to 1
    QString appName; // the application's class name; may be empty
    QString title; // may be empty
    QRect pixels; // content without the WM frame, device pixels of the frame buffer
    bool operator==(const WindowInfo &) const = default;
};

// A picture of the desktop, or why there is none.
struct GrabResult
{
    QImage image; // device pixels; null when the grab failed
    QString failure; // the desktop's reason, set exactly when image is null
    bool refused = false; // the desktop or the user did not allow the picture (failure says so)
    bool cancelled = false; // the user closed the desktop's own dialog: nothing to tell
    // The picture is exactly the PNG file told to the grab's Encoded (see Grabber::setEncoded),
    // pixel for pixel: it was told, and every pixel there is opaque as here.
    bool asEncoded = false;
};

// The desktop's screen-capture service: the window list and pictures of the frame buffer.
// Main thread only.
class Grabber
{
public:
    virtual ~Grabber() = default;

    // Why this desktop cannot be captured at all (for example no X11 session), or nothing.
    [[nodiscard]] virtual std::optional<QString> unavailable() const = 0;
    // The top-level windows, front to back; empty when the desktop cannot list them.
    [[nodiscard]] virtual std::vector<WindowInfo> windows() = 0;
    // The ids of this application's own windows (those it has on the desktop now).
    [[nodiscard]] virtual QSet<quint32> ownWindows() = 0;

    using Done = std::function<void(GrabResult)>;
    // Takes the picture of `pixels` (clipped to the frame buffer) with this application's own
    // windows kept out, and calls `done` exactly once on the main thread, never before grab()
    // has returned. Own windows in the way are left out of the picture without being unmapped:
    // they keep their place, size, stacking and focus.
    virtual void grab(QRect pixels, Done done) = 0;

    // Whether the desktop itself knows the front window and takes its picture (grabPickedWindow),
    // where this application cannot list the windows (windows() is then empty).
    [[nodiscard]] virtual bool picksWindow() const { return false; }
    // The picture of the window in front, as the desktop chooses it (it may ask the user);
    // `done` as for grab(). Only where picksWindow().
    virtual void grabPickedWindow(Done done);
    // Takes the picture of `window` (one of windows()) as grab() takes its frame's place on the
    // screen; a desktop that can read the window's own picture (X11 with a compositing manager)
    // gives it whole, unspoiled by windows over it or parts off the screen. Client-side shadow
    // borders are left out.
    virtual void grabWindow(const WindowInfo &window, Done done) { grab(window.pixels, done); }
    // Makes ahead of time what a first grab would otherwise have to make (memory, connections);
    // nothing unless the grabber has such things.
    virtual void prepare() { }

    // Where the desktop hands its picture over as a PNG file (portals), the grab()
    // or grabPickedWindow() called next tells `encoded` that file's bytes and pixel size as soon
    // as they are read, when the grab's picture will be that file's whole picture at its own
    // size: a caller may offer the bytes at once. `picture` is the picture being decoded from
    // them on a pool thread (null when they cannot be), finished without the main thread. `done`
    // follows as ever, saying whether the picture turned out exactly the file's
    // (GrabResult::asEncoded). The grab takes `encoded` when it starts; a caller sets it just
    // before the grab and clears it after. Other grabbers never call it.
    using Encoded = std::function<void(const QByteArray &png, QSize size, QFuture<QImage> picture)>;
    void setEncoded(Encoded encoded) { m_encoded = std::move(encoded); }

protected:
    // The Encoded set for the grab starting now, taken (see setEncoded).
    [[nodiscard]] Encoded takeEncoded() { return std::exchange(m_encoded, nullptr); }

private:
    Encoded m_encoded;
};

} // namespace Platform
