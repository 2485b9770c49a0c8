#pragma once

#include "platform/grabber.h"
#include "platform/screen.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QWindow>

#include <optional>
#include <vector>

namespace Platform {

class Desktop;

// The screen-capture service over the desktop portal (org.freedesktop.portal.Screenshot), for
// Wayland sessions where a client cannot read the screen itself. A screen or an area of it is
// cut from a non-interactive picture of the whole desktop; the front window is the portal's
// own window target where it advertises one (version 3 and later), otherwise the interactive
// request, where the desktop lets the user pick the window. The window list is the desktop's
// secret: windows() is empty and picksWindow() true. Our own plain windows are hidden for the
// picture; widget windows (the editor) are not. Main thread.
class PortalGrabber final : public QObject, public Grabber
{
    Q_OBJECT
public:
    // `desktop` gives the screens (points and scale) to map grabs onto the portal's picture;
    // it must outlive the grabber.
    PortalGrabber(const Desktop &desktop, const QDBusConnection &bus, QObject *parent = nullptr);
    ~PortalGrabber() override;

    std::optional<QString> unavailable() const override;
    std::vector<WindowInfo> windows() override { return {}; }
    QSet<quint32> ownWindows() override { return {}; }
    void grab(QRect pixels, Done done) override;
    [[nodiscard]] bool picksWindow() const override { return true; }
    void grabPickedWindow(Done done) override;

    // How long a request may wait for the desktop's answer (a dialog may be up), in ms.
    void setTimeout(int ms) { m_timeoutMs = ms; }

    // What the user is told when the desktop or the user did not allow the screenshot.
    static QString notAllowed();

    // The part of `picture`, a picture of the whole desktop (the bounding box of the screens'
    // frames), that shows `pixels` (device pixels as Screen::pixels gives them), in the
    // picture's own pixels, reduced to the screen's pixel size where the picture holds more.
    // Nothing when `pixels` is on no screen or outside the picture.
    [[nodiscard]] static std::optional<QImage> cut(
        const QImage &picture, QRect pixels, const std::vector<Screen> &screens);
    // Where cut() takes its part from a picture of `picture` pixels: the rectangle, and the size
    // it is brought to.
    struct Cut
    {
        QRect source;
        QSize size;
    };
    [[nodiscard]] static std::optional<Cut> cutOf(
        QSize picture, QRect pixels, const std::vector<Screen> &screens);
    // Whether the portal's picture at `file` is ours to remove: a regular file in a temporary
    // folder and not inside the user's home.
    [[nodiscard]] static bool isTemporary(const QString &file);
    // Whether `file` is the picture the portal saved for a request made at `asked` (UTC), which
    // some desktops put among the user's pictures: a regular file of ours with one link, named
    // as the portals name theirs, made since the request.
    [[nodiscard]] static bool isMadeFor(const QString &file, const QDateTime &asked);

    // What a request asked, as its answer is read.
    struct Asked
    {
        bool interactive = false; // the desktop shows a dialog of its own
        QDateTime at; // when the request was made, UTC
    };

private:
    struct Version
    {
        uint version = 0;
        uint targets = 0;
    };
    Version version() const;
    // Tells the caller's Encoded the portal's file, where it applies; whether it did.
    using Tell = std::function<bool(const QByteArray &png, QSize size, QFuture<QImage> picture)>;
    void take(QVariantMap options, Tell tell, std::function<void(GrabResult)> finish);
    void hideOwnWindows();
    void restoreOwnWindows();

    const Desktop &m_desktop;
    QDBusConnection m_bus;
    int m_timeoutMs = 120000;
    mutable std::optional<Version> m_version;
    bool m_busy = false;
    QList<QPointer<QWindow>> m_hidden;
    QThreadPool m_decoder; // decodes the portal's files, one at a time
};

} // namespace Platform
