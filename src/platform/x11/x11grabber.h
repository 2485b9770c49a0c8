#pragma once

#include "platform/grabber.h"

#include <QImage>
#include <QObject>

#include <memory>
#include <mutex>
#include <vector>
#include <xcb/xproto.h>

namespace Platform {

// Pixel buffers for the grabber's pictures, handed out as pictures that own them and taken back
// when the last copy of a picture goes (from any thread), so that the next grab of the same size
// writes into memory that is already mapped rather than into fresh pages (the first touch of each
// page of a fresh full-screen buffer cost more than the copy itself). Keeps at most `kept`
// buffers in waiting.
class X11BufferPool : public std::enable_shared_from_this<X11BufferPool>
{
public:
    static constexpr size_t kept = 1;
    [[nodiscard]] static std::shared_ptr<X11BufferPool> make();
    ~X11BufferPool();
    X11BufferPool(const X11BufferPool &) = delete;
    X11BufferPool &operator=(const X11BufferPool &) = delete;

    // A picture of `size` in `format` (32-bit aligned rows) over a buffer from the pool or a new
    // one, its pixels undefined; null when memory runs out.
    [[nodiscard]] QImage image(QSize size, QImage::Format format);
    // How many buffers wait in the pool.
    [[nodiscard]] size_t spare() const;

private:
    X11BufferPool() = default;
    struct Buffer
    {
        uchar *data;
        size_t size;
    };
    struct Lease
    {
        std::shared_ptr<X11BufferPool> pool;
        Buffer buffer;
    };
    static void giveBack(void *lease);

    mutable std::mutex m_mutex;
    std::vector<Buffer> m_free;
};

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

    // Makes the memory a grab of the whole screen needs, so that the first grab does not wait
    // for it: at start, once the event loop is idle.
    void prepare() override;

    // Why grabs fail off X11.
    static QString needsX11();

private:
    struct SharedMemory;
    struct Pending;
    void finish(const std::shared_ptr<Pending> &pending);

    std::shared_ptr<X11BufferPool> m_pool;
    std::unique_ptr<SharedMemory> m_shm;
    bool m_shmUsable = true;
};

} // namespace Platform
