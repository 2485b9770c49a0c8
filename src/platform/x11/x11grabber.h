#pragma once

#include "platform/grabber.h"

#include <QObject>

#include <memory>

namespace Platform {

// The screen-capture service on X11: the window manager's stacking list (EWMH) and pictures of
// the root window through MIT-SHM (plain GetImage where shared memory is not available). Uses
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
