/*
 * Chooses between X11 and the portals from the environment, then builds the grabber, hot keys and
 * clipboard that belong to the choice. preparePlatform() has to run before the application object
 * exists, because Qt reads QT_QPA_PLATFORM while that is constructed; makeClipboard() runs after
 * it, since it asks Qt for the platform in use.
 */
#include "platform/backend.h"

#include "platform/clipboard.h"
#include "platform/log.h"
#include "platform/portal/portalgrabber.h"
#include "platform/portal/portalhotkeys.h"
#include "platform/wayland/datacontrolclipboard.h"
#include "platform/x11/selectionclipboard.h"
#include "platform/x11/x11grabber.h"
#include "platform/x11/x11hotkeys.h"

#include <QDBusConnection>
#include <QGuiApplication>

namespace Platform {

Backend chooseBackend(const std::optional<QString> &override, const QString &waylandDisplay)
{
    // The override ignores case and outer spaces, so " X11 " selects X11. Any other value is
    // logged and then treated as if none were given.
    if (override) {
        const QString name = override->trimmed().toLower();
        if (name == QLatin1String("x11"))
            return Backend::x11;
        if (name == QLatin1String("portal"))
            return Backend::portal;
        qCWarning(lcPlatform) << "VIMBREL_BACKEND" << *override
                              << "is neither x11 nor portal; chosen from WAYLAND_DISPLAY";
    }
    return waylandDisplay.isEmpty() ? Backend::x11 : Backend::portal;
}

Backend currentBackend()
{
    // Kept apart from an empty string: a variable that is set but empty reaches chooseBackend()
    // and gets the warning, an unset one does not.
    std::optional<QString> override;
    if (qEnvironmentVariableIsSet("VIMBREL_BACKEND"))
        override = qEnvironmentVariable("VIMBREL_BACKEND");
    return chooseBackend(override, qEnvironmentVariable("WAYLAND_DISPLAY"));
}

void preparePlatform()
{
    // The portal back end can be forced without a Wayland display, and Qt's platform is then left
    // alone.
    if (currentBackend() != Backend::portal || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        return;
    }
    // Qt tries the listed plugins from left to right.
    qputenv("QT_QPA_PLATFORM", "wayland;xcb");
}

std::unique_ptr<Grabber> makeGrabber(Backend backend, const Desktop &desktop)
{
    if (backend == Backend::portal)
        return std::make_unique<PortalGrabber>(desktop, QDBusConnection::sessionBus());
    return std::make_unique<X11Grabber>();
}

std::unique_ptr<HotKeys> makeHotKeys(Backend backend)
{
    if (backend == Backend::portal)
        return std::make_unique<PortalHotKeys>(QDBusConnection::sessionBus());
    return std::make_unique<X11HotKeys>();
}

std::unique_ptr<Clipboard> makeClipboard(Backend backend)
{
    if (backend == Backend::portal) {
        // A null result from connect() moves on to the next choice.
        if (std::unique_ptr<Clipboard> clipboard = DataControlClipboard::connect())
            return clipboard;
        // Without data control (GNOME), the X server of the Wayland desktop: its clipboard
        // needs no focus and the compositor hands it on to Wayland programs. Not where Qt runs
        // on that X server itself: its own clipboard is the same one.
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
            if (std::unique_ptr<Clipboard> clipboard = SelectionClipboard::connect())
                return clipboard;
        }
        qCInfo(lcPortal) << "no data-control clipboard: the clipboard is written through Qt, "
                            "only while a Vimbrel window has the focus";
    }
    // The X11 back end comes straight here; the portal one only when nothing above connected.
    return std::make_unique<SystemClipboard>();
}

} // namespace Platform
