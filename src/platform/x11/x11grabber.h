#pragma once

#include "platform/grabber.h"

#include <QObject>

#include <memory>
#include <xcb/xproto.h>

namespace Platform {

// The screen-capture service on X11: the window manager's stacking list (EWMH) and pictures of
// the root window through MIT-SHM (plain GetImage where shared memory is not available); with
// a compositing manager, a window's picture comes from its own pixmap (XComposite). Uses
// Qt's own X11 connection; off X11 every grab fails with a reason that says so.
class X11Grabber final : public QObject, public Grabber
{
    Q_OBJECT
public:
    explicit X11Grabber(QObject *parent = nullptr);
    ~X11Grabber() override;

    std::optional<QString> unavailable() const override;
    std::vector<WindowInfo> windows() override;
    QSet<quint32> ownWindows() override;
    void grab(QRect pixels, Done done) override;
    void grabWindow(const WindowInfo &window, Done done) override;

    // Whether a compositing manager runs on the screen (it owns _NET_WM_CM_S<n>).
    [[nodiscard]] static bool compositing();
    // The picture of `window`'s content from its own off-screen pixmap, own windows included;
    // null when there is no compositing manager or the window is not redirected.
    [[nodiscard]] GrabResult grabComposited(xcb_window_t window, QRect content);

    // The picture of `pixels` (clipped to the root window) as it is now, own windows included.
    [[nodiscard]] GrabResult grabNow(QRect pixels);

    // Why grabs fail off X11.
    static QString needsX11();

private:
    struct SharedMemory;
    struct Pending;
    void finish(const std::shared_ptr<Pending> &pending);

    std::unique_ptr<SharedMemory> m_shm;
    bool m_shmUsable = true;
};

} // namespace Platform
