/*
 * Takes pictures of the X11 screen or of a single window, and lists the windows with their place
 * and properties. grab() empties the shapes of our own windows, waits on a timer, and lets
 * finish() take the picture through grabNow(), restore the shapes and call back. grabWindow()
 * first tries the window's offscreen pixmap, which needs a compositing manager, and otherwise goes
 * through grab(). Both ways end in toImage(), which copies the server's pixels into a buffer lent
 * by X11BufferPool. The copy is needed because the shared memory segment is kept and overwritten
 * by the next grab.
 */
#include "platform/x11/x11grabber.h"

#include "platform/x11/xcb.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/composite.h>
#include <xcb/shape.h>
#include <xcb/shm.h>

namespace Platform {

using X11::Reply;

namespace {

// Own windows leave the picture by having their frames' shapes emptied for the grab: they stay
// mapped, so the window manager keeps their place, size, stacking and focus, and Qt's idea of
// them never changes. The clients below (or the compositing manager) then repaint what was
// uncovered, which takes a moment that nothing announces.
constexpr int repaintMs = 40;

// grabNow() clips to this rectangle, since the server refuses to read an area that reaches outside
// the screen.
QRect rootRect()
{
    xcb_screen_t *screen = X11::defaultScreen();
    return screen ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : QRect();
}

// Zeros mean that the format is not known; grabNow() then rejects it by its bits per pixel.
struct PixelFormat
{
    int bitsPerPixel = 0;
    int scanlinePad = 0;
    quint32 red = 0, green = 0, blue = 0;
};

// Depth and storage size are separate things: a screen of depth 24 usually keeps each pixel in 32
// bits. The size and row padding come from the format entry for the root's depth, the colour masks
// from the root's visual.
PixelFormat rootFormat()
{
    PixelFormat format;
    xcb_connection_t *c = X11::connection();
    xcb_screen_t *screen = X11::defaultScreen();
    if (!c || !screen)
        return format;
    const xcb_setup_t *setup = xcb_get_setup(c);
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == screen->root_depth) {
            format.bitsPerPixel = it.data->bits_per_pixel;
            format.scanlinePad = it.data->scanline_pad;
        }
    }
    for (auto depth = xcb_screen_allowed_depths_iterator(screen); depth.rem;
         xcb_depth_next(&depth)) {
        for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem;
             xcb_visualtype_next(&visual)) {
            if (visual.data->visual_id == screen->root_visual) {
                format.red = visual.data->red_mask;
                format.green = visual.data->green_mask;
                format.blue = visual.data->blue_mask;
            }
        }
    }
    return format;
}

// Copies ZPixmap rows into a picture from `pool`.
QImage toImage(
    const uchar *data, int width, int height, const PixelFormat &format, X11BufferPool &pool)
{
    // At least one byte of padding, which also keeps the division below from dividing by zero when
    // the format has none.
    const int pad = std::max(format.scanlinePad, 8);
    // Rows are rounded up to the padding unit. With 5 pixels of 16 bits and a pad of 32, the 80
    // bits become 96, so a row takes 12 bytes and not 10.
    const qsizetype stride = (qsizetype(width) * format.bitsPerPixel + pad - 1) / pad * pad / 8;
    const bool bigEndian
        = xcb_get_setup(X11::connection())->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    // Only two layouts are converted, told by pixel size and masks together. Anything else falls
    // through to a null image, which the callers treat as a failed conversion.
    if (format.bitsPerPixel == 32 && format.red == 0xff0000 && format.green == 0xff00
        && format.blue == 0xff) {
        // The pool's buffer may hold an earlier picture, so the loops must write each pixel.
        QImage image = pool.image(QSize(width, height), QImage::Format_RGB32);
        if (image.isNull())
            return image;
        for (int y = 0; y < height; ++y) {
            const auto *src = reinterpret_cast<const quint32 *>(data + y * stride);
            auto *dst = reinterpret_cast<quint32 *>(image.scanLine(y));
            // The byte above a depth-24 pixel is undefined; RGB32 wants it opaque.
            if (bigEndian) {
                for (int x = 0; x < width; ++x)
                    dst[x] = qFromBigEndian(src[x]) | 0xff000000u;
            } else {
                for (int x = 0; x < width; ++x)
                    dst[x] = src[x] | 0xff000000u;
            }
        }
        return image;
    }
    if (format.bitsPerPixel == 16 && format.red == 0xf800 && format.green == 0x07e0
        && format.blue == 0x001f) {
        QImage image = pool.image(QSize(width, height), QImage::Format_RGB16);
        if (image.isNull())
            return image;
        for (int y = 0; y < height; ++y) {
            const auto *src = reinterpret_cast<const quint16 *>(data + y * stride);
            auto *dst = reinterpret_cast<quint16 *>(image.scanLine(y));
            for (int x = 0; x < width; ++x)
                dst[x] = bigEndian ? qFromBigEndian(src[x]) : src[x];
        }
        return image;
    }
    return {};
}

QString unsupportedFormat()
{
    xcb_screen_t *screen = X11::defaultScreen();
    return QCoreApplication::translate(
        "X11Grabber", "The screen's colour format (depth %1) is not supported.")
        .arg(screen ? screen->root_depth : 0);
}

} // namespace

// Only idle buffers are left to free here. A buffer that is lent out holds a reference to the pool
// through its lease, so the pool outlives the pictures made from it.
X11BufferPool::~X11BufferPool()
{
    for (const Buffer &b : m_free)
        std::free(b.data);
}

// image() calls shared_from_this(), which needs the pool to be owned by a shared pointer from the
// start.
std::shared_ptr<X11BufferPool> X11BufferPool::make()
{
    return std::shared_ptr<X11BufferPool>(new X11BufferPool);
}

// Returns a picture on a recycled buffer when an idle one has exactly the needed size, else on a
// new one. The contents are not cleared. The result is null for an empty size or when memory runs
// out.
QImage X11BufferPool::image(QSize size, QImage::Format format)
{
    if (size.isEmpty())
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows are padded to 4 bytes, the alignment QImage expects: 5 pixels of 16 bits take 12 bytes.
    const qsizetype bytesPerLine = (qsizetype(size.width()) * depth + 31) / 32 * 4;
    const size_t bytes = size_t(bytesPerLine) * size_t(size.height());
    uchar *data = nullptr;
    {
        const std::lock_guard lock(m_mutex);
        const auto fits = std::find_if(
            m_free.begin(), m_free.end(), [bytes](const Buffer &b) { return b.size == bytes; });
        if (fits != m_free.end()) {
            data = fits->data;
            m_free.erase(fits);
        }
    }
    if (!data)
        data = static_cast<uchar *>(std::malloc(bytes));
    if (!data)
        return {};
    // QImage calls giveBack() with this lease when the last copy sharing the buffer goes away.
    // Until then the lease keeps the pool alive.
    auto *lease = new Lease { shared_from_this(), { data, bytes } };
    return QImage(
        data, size.width(), size.height(), bytesPerLine, format, &X11BufferPool::giveBack, lease);
}

// Runs on whichever thread drops the last copy of a picture, hence the lock. The lease is declared
// outside the locked scope so that it is destroyed after the unlock: it may hold the last
// reference to the pool, and the mutex goes with the pool.
void X11BufferPool::giveBack(void *info)
{
    std::unique_ptr<Lease> lease(static_cast<Lease *>(info));
    {
        const std::lock_guard lock(lease->pool->m_mutex);
        // At most `kept` idle buffers are held; one that comes back beyond that is freed.
        if (lease->pool->m_free.size() < kept) {
            lease->pool->m_free.push_back(lease->buffer);
            return;
        }
    }
    std::free(lease->buffer.data);
}

size_t X11BufferPool::spare() const
{
    const std::lock_guard lock(m_mutex);
    return m_free.size();
}

// A shared memory segment mapped here and attached by the X server, which writes pictures straight
// into it. The destructor also copes with a half-made one, where the segment or the address is
// still zero.
struct X11Grabber::SharedMemory
{
    xcb_shm_seg_t segment = 0;
    void *address = nullptr;
    size_t size = 0;

    ~SharedMemory()
    {
        // The connection may already be gone at shutdown; then there is no request to send, only
        // our own mapping to undo.
        if (xcb_connection_t *c = X11::connection(); c && segment)
            xcb_shm_detach(c, segment);
        if (address)
            shmdt(address);
    }

    // A segment the server has attached, or nullptr when shared memory does not work here
    // (a remote display, or no room).
    static std::unique_ptr<SharedMemory> make(size_t size)
    {
        xcb_connection_t *c = X11::connection();
        const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (id < 0)
            return nullptr;
        auto shm = std::make_unique<SharedMemory>();
        shm->address = shmat(id, nullptr, 0);
        // shmat reports failure as -1, not null. The address is set back to null so that the
        // destructor does not detach it.
        if (reinterpret_cast<std::intptr_t>(shm->address) == -1) { // shmat failed
            shm->address = nullptr;
            shmctl(id, IPC_RMID, nullptr);
            return nullptr;
        }
        shm->size = size;
        shm->segment = xcb_generate_id(c);
        // The check waits until the server has attached or refused, so the removal mark that
        // follows cannot overtake the attach.
        Reply<xcb_generic_error_t> error(
            xcb_request_check(c, xcb_shm_attach_checked(c, shm->segment, id, 0)));
        // Marked for removal now: it goes away with the last detach, even if we crash.
        shmctl(id, IPC_RMID, nullptr);
        // The server attached nothing, so the destructor must not ask it to detach. Our own
        // mapping is still undone there, and with that the marked segment disappears.
        if (error) {
            shm->segment = 0;
            return nullptr;
        }
        return shm;
    }
};

// What a grab has to remember between hiding our windows and finish(). The timer's callback shares
// ownership of it.
struct X11Grabber::Pending
{
    // An own window's frame taken out of the picture, and the shape it had before.
    struct Hidden
    {
        xcb_window_t frame = XCB_WINDOW_NONE;
        // False for a plain rectangular window, whose shape finish() removes altogether and does
        // not rebuild from rectangles.
        bool shaped = false;
        uint8_t ordering = XCB_CLIP_ORDERING_UNSORTED;
        std::vector<xcb_rectangle_t> shape; // while `shaped`
    };
    QRect rect;
    Done done;
    std::vector<Hidden> hidden;
};

X11Grabber::X11Grabber(QObject *parent)
    : QObject(parent)
    , m_pool(X11BufferPool::make())
{ }

void X11Grabber::prepare()
{
    // One grab of the whole screen, thrown away: the shared segment exists and both sides have
    // touched its pages, and the picture's buffer waits in the pool.
    if (X11::connection())
        (void)grabNow(rootRect());
}

X11Grabber::~X11Grabber() = default;

QString X11Grabber::needsX11()
{
    return QCoreApplication::translate("X11Grabber",
        "Capturing the screen on this desktop needs an X11 session for now. "
        "Log in with an X11 session (often called \"Xorg\") to take "
        "screenshots.");
}

std::optional<QString> X11Grabber::unavailable() const
{
    if (!X11::connection())
        return needsX11();
    return std::nullopt;
}

// Lists the windows from front to back, with positions in root coordinates. Windows that vanish
// while they are being asked about are left out.
std::vector<WindowInfo> X11Grabber::windows()
{
    std::vector<WindowInfo> result;
    xcb_connection_t *c = X11::connection();
    if (!c)
        return result;
    const xcb_window_t rootWindow = X11::root();

    std::vector<xcb_window_t> ids;
    // Under a window manager the list holds clients only. Without one it holds the root's
    // children, menus and tooltips among them, and the override-redirect flag below has to tell
    // those apart.
    bool managed = true;
    const X11::Property stacking = X11::takeProperty(X11::requestProperty(
        rootWindow, X11::atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, 1u << 16));
    for (quint32 id : stacking.cardinals())
        ids.push_back(id);
    if (ids.empty()) {
        // No EWMH window manager: the root's children are the clients themselves.
        managed = false;
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, rootWindow), nullptr));
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree.get());
            ids.assign(children, children + xcb_query_tree_children_length(tree.get()));
        }
    }
    std::reverse(ids.begin(), ids.end()); // bottom-to-top becomes front to back

    const xcb_atom_t typeAtom = X11::atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t pidAtom = X11::atom("_NET_WM_PID");
    const xcb_atom_t opacityAtom = X11::atom("_NET_WM_WINDOW_OPACITY");
    const xcb_atom_t netNameAtom = X11::atom("_NET_WM_NAME");
    const xcb_atom_t utf8Atom = X11::atom("UTF8_STRING");
    const xcb_atom_t stateAtom = X11::atom("_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = X11::atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t normalAtom = X11::atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialogAtom = X11::atom("_NET_WM_WINDOW_TYPE_DIALOG");
    static const char *const otherTypes[] = { "_NET_WM_WINDOW_TYPE_DESKTOP",
        "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR", "_NET_WM_WINDOW_TYPE_MENU",
        "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_SPLASH",
        "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
        "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
        "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND" };
    QSet<xcb_atom_t> excludedTypes;
    for (const char *name : otherTypes)
        excludedTypes.insert(X11::atom(name));

    // What xcb returns at once for each request; a reply is waited for only when its cookie is
    // redeemed.
    struct Cookies
    {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_translate_coordinates_cookie_t position;
        xcb_get_property_cookie_t type, pid, opacity, wmClass, netName, name, state;
    };
    // Every request first, then every reply: one round trip for the whole list.
    std::vector<Cookies> cookies;
    cookies.reserve(ids.size());
    for (xcb_window_t id : ids) {
        cookies.push_back({ xcb_get_window_attributes(c, id), xcb_get_geometry(c, id),
            xcb_translate_coordinates(c, id, rootWindow, 0, 0),
            X11::requestProperty(id, typeAtom, XCB_ATOM_ATOM, 32),
            X11::requestProperty(id, pidAtom, XCB_ATOM_CARDINAL, 1),
            X11::requestProperty(id, opacityAtom, XCB_ATOM_CARDINAL, 1),
            X11::requestProperty(id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 256),
            X11::requestProperty(id, netNameAtom, utf8Atom, 256),
            X11::requestProperty(id, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 256),
            X11::requestProperty(id, stateAtom, XCB_ATOM_ATOM, 32) });
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        const Cookies &k = cookies[i];
        WindowInfo info;
        info.id = ids[i];
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(c, k.attributes, nullptr));
        Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, k.geometry, nullptr));
        Reply<xcb_translate_coordinates_reply_t> position(
            xcb_translate_coordinates_reply(c, k.position, nullptr));
        // The replies are taken even for a window that turns out to be gone; left unclaimed, they
        // would pile up inside xcb.
        const X11::Property type = X11::takeProperty(k.type);
        const X11::Property pid = X11::takeProperty(k.pid);
        const X11::Property opacity = X11::takeProperty(k.opacity);
        const X11::Property wmClass = X11::takeProperty(k.wmClass);
        const X11::Property netName = X11::takeProperty(k.netName);
        const X11::Property name = X11::takeProperty(k.name);
        const X11::Property state = X11::takeProperty(k.state);
        if (!attributes || !geometry || !position)
            continue; // destroyed meanwhile

        // A window manager may keep a minimised window mapped and mark it only by this state, so
        // the map state alone does not decide.
        bool hidden = false;
        for (quint32 a : state.cardinals())
            hidden = hidden || a == hiddenAtom;
        info.mapped = attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;

        // The first type this code knows decides; a window without one is an ordinary one.
        info.ordinary = managed || !attributes->override_redirect;
        // Types come in order of preference. With an unknown type, then DOCK, then NORMAL, the
        // first is passed over, DOCK makes the window not ordinary, and NORMAL is not looked at.
        for (quint32 a : type.cardinals()) {
            if (a == normalAtom || a == dialogAtom)
                break;
            if (excludedTypes.contains(a)) {
                info.ordinary = false;
                break;
            }
        }
        if (const auto values = pid.cardinals(); !values.empty())
            info.pid = values.front();
        // The property spans the full 32-bit range: 0x7fffffff gives about 0.5, and 0xffffffff
        // gives 1. Without the property the default of WindowInfo stays.
        if (const auto values = opacity.cardinals(); !values.empty())
            info.opacity = values.front() / double(0xffffffffu);
        // WM_CLASS is "instance\0class\0"; the class names the application.
        const QList<QByteArray> classParts = wmClass.data.split('\0');
        // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty part, and the second is used.
        // The instance name serves only when the class is missing or empty.
        if (classParts.size() > 1 && !classParts[1].isEmpty())
            info.appName = QString::fromLocal8Bit(classParts[1]);
        else if (!classParts.isEmpty())
            info.appName = QString::fromLocal8Bit(classParts[0]);
        // The EWMH name is UTF-8 and is preferred; the older WM_NAME is read as Latin-1.
        info.title
            = !netName.empty() ? QString::fromUtf8(netName.data) : QString::fromLatin1(name.data);
        // The geometry's own x and y are relative to the parent, which is usually the window
        // manager's frame, so the position comes from the translated coordinates.
        info.pixels = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height);
        result.push_back(std::move(info));
    }
    return result;
}

QSet<quint32> X11Grabber::ownWindows()
{
    QSet<quint32> ids;
    for (QWindow *window : QGuiApplication::allWindows()) {
        // winId() would create a native window for a QWindow that has none yet, so the handle is
        // checked first.
        if (window->isTopLevel() && window->handle())
            ids.insert(quint32(window->winId()));
    }
    return ids;
}

// Takes the picture at once, with whatever is on the screen, and blocks until the server answers.
// The area is clipped to the screen, so the picture can be smaller than asked: an area starting at
// x = -10 with a width of 100 gives 90 columns. An error text comes back in place of a picture
// when it fails.
GrabResult X11Grabber::grabNow(QRect pixels)
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return { {}, needsX11() };
    const QRect rect = pixels.intersected(rootRect());
    if (rect.isEmpty())
        return { {},
            QCoreApplication::translate(
                "X11Grabber", "The area to capture is outside the screen.") };
    const PixelFormat format = rootFormat();
    if (format.bitsPerPixel != 16 && format.bitsPerPixel != 32)
        return { {}, unsupportedFormat() };

    const size_t bytes = size_t(rect.width()) * rect.height() * (format.bitsPerPixel / 8);
    // One failed attempt to make a segment clears m_shmUsable, and later grabs go to the plain
    // request without trying again.
    if (m_shmUsable && xcb_get_extension_data(c, &xcb_shm_id)
        && xcb_get_extension_data(c, &xcb_shm_id)->present) {
        // The segment is kept between grabs and replaced only when it is too small. The old one is
        // released first, so the two do not take up memory together.
        if (!m_shm || m_shm->size < bytes) {
            m_shm.reset();
            m_shm = SharedMemory::make(bytes);
            m_shmUsable = m_shm != nullptr;
        }
        if (m_shm) {
            xcb_generic_error_t *error = nullptr;
            Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(c,
                xcb_shm_get_image(c, X11::root(), rect.x(), rect.y(), rect.width(), rect.height(),
                    ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_shm->segment, 0),
                &error));
            Reply<xcb_generic_error_t> ownedError(error);
            if (reply) {
                QImage image = toImage(static_cast<const uchar *>(m_shm->address), rect.width(),
                    rect.height(), format, *m_pool);
                if (image.isNull())
                    return { {}, unsupportedFormat() };
                return { image, {} };
            }
            // Fall through to the plain request, which reports its own error.
        }
    }

    // The plain way: the pixels travel through the connection itself, which is slower but also
    // works with a remote server.
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, X11::root(), rect.x(), rect.y(), rect.width(),
            rect.height(), ~0u),
        &error));
    // Frees the error on leaving; `error` stays readable until then for the message below.
    Reply<xcb_generic_error_t> ownedError(error);
    if (!reply) {
        return { {},
            QCoreApplication::translate(
                "X11Grabber", "The X server did not hand out the screen's picture (error %1).")
                .arg(error ? error->error_code : 0) };
    }
    if (size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return { {}, unsupportedFormat() };
    QImage image
        = toImage(xcb_get_image_data(reply.get()), rect.width(), rect.height(), format, *m_pool);
    if (image.isNull())
        return { {}, unsupportedFormat() };
    return { image, {} };
}

// Returns before the picture is taken. The result reaches `done` later from the event loop, also
// when there was nothing to hide.
void X11Grabber::grab(QRect pixels, Done done)
{
    auto pending = std::make_shared<Pending>();
    pending->rect = pixels;
    pending->done = std::move(done);

    xcb_connection_t *c = X11::connection();
    const xcb_query_extension_reply_t *shape
        = c ? xcb_get_extension_data(c, &xcb_shape_id) : nullptr;
    if (shape && shape->present) {
        // Own windows whose frames cross the area, whatever Qt believes about them.
        QSet<xcb_window_t> frames;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            // A window without a handle has no X11 window yet, and winId() would create one.
            // Several of our windows may share a frame, which the set keeps once.
            if (window->handle())
                frames.insert(X11::topLevelOf(xcb_window_t(window->winId())));
        }
        // Drops the entry left by windows whose frame could not be found.
        frames.remove(XCB_WINDOW_NONE);
        for (const xcb_window_t frame : std::as_const(frames)) {
            Reply<xcb_get_window_attributes_reply_t> attributes(
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, frame), nullptr));
            Reply<xcb_get_geometry_reply_t> geometry(
                xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
            if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
                continue;
            // The reported size leaves out the border, while x and y are the border's outer
            // corner. A width of 100 with a border of 2 therefore covers 104 pixels.
            const int border = geometry->border_width;
            const QRect frameRect(geometry->x, geometry->y, geometry->width + 2 * border,
                geometry->height + 2 * border);
            if (!frameRect.intersects(pixels))
                continue;
            Pending::Hidden hidden;
            hidden.frame = frame;
            Reply<xcb_shape_query_extents_reply_t> extents(
                xcb_shape_query_extents_reply(c, xcb_shape_query_extents(c, frame), nullptr));
            if (extents && extents->bounding_shaped) {
                Reply<xcb_shape_get_rectangles_reply_t> rectangles(xcb_shape_get_rectangles_reply(
                    c, xcb_shape_get_rectangles(c, frame, XCB_SHAPE_SK_BOUNDING), nullptr));
                // Without its old shape the window could not be put back, so it is left visible.
                if (!rectangles)
                    continue;
                const xcb_rectangle_t *first
                    = xcb_shape_get_rectangles_rectangles(rectangles.get());
                hidden.shaped = true;
                hidden.ordering = rectangles->ordering;
                hidden.shape.assign(
                    first, first + xcb_shape_get_rectangles_rectangles_length(rectangles.get()));
            }
            // An empty bounding shape: the window stays mapped but shows nothing.
            xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                XCB_CLIP_ORDERING_UNSORTED, frame, 0, 0, 0, nullptr);
            pending->hidden.push_back(std::move(hidden));
        }
        // The requests wait in xcb's buffer until flushed; without this the repaint time could
        // pass before the server has seen them.
        xcb_flush(c);
    }
    // Nothing has to be repainted, so there is no delay, but the call still goes through the event
    // loop so that `done` does not run inside grab().
    if (pending->hidden.empty()) {
        QTimer::singleShot(0, this, [this, pending] { finish(pending); });
        return;
    }
    // A coarse timer may fire somewhat early, which would cut into the time left for repainting.
    QTimer::singleShot(repaintMs, Qt::PreciseTimer, this, [this, pending] { finish(pending); });
}

// A compositing manager announces itself by owning a selection named after the screen number;
// whether it has an owner is the answer.
bool X11Grabber::compositing()
{
    xcb_connection_t *c = X11::connection();
    if (!c)
        return false;
    int number = 0;
    const QByteArray display = qgetenv("DISPLAY");
    // The number follows a dot after the last colon: ":0.1" is screen 1, and ":0" is screen 0. A
    // dot before the colon belongs to a host name and is ignored.
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        number = display.mid(dot + 1).toInt();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(number);
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        c, xcb_get_selection_owner(c, X11::atom(name.constData())), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

// Reads a window from the pixmap it is drawn into offscreen, so windows lying over it do not
// appear in the picture. `content` is relative to the window. An empty result without an error
// text tells grabWindow() to use the screen.
GrabResult X11Grabber::grabComposited(xcb_window_t window, QRect content)
{
    xcb_connection_t *c = X11::connection();
    const xcb_query_extension_reply_t *composite
        = c ? xcb_get_extension_data(c, &xcb_composite_id) : nullptr;
    if (!composite || !composite->present || !compositing())
        return {};
    // The compositing manager redirects the root's children: the window manager's frame.
    const xcb_window_t frame = X11::topLevelOf(window);
    Reply<xcb_translate_coordinates_reply_t> offset(xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, window, frame, 0, 0), nullptr));
    Reply<xcb_get_geometry_reply_t> frameGeometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, frame), nullptr));
    if (!offset || !frameGeometry)
        return {};
    // Moves the area from the window's coordinates to the frame's. A window 4 to the right and 30
    // below the frame's corner turns content at (10, 10) into (14, 40).
    const QRect inFrame
        = QRect(QPoint(offset->dst_x, offset->dst_y) + content.topLeft(), content.size())
              .intersected(QRect(0, 0, frameGeometry->width, frameGeometry->height));
    if (inFrame.isEmpty())
        return {};
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    // The server refuses this when the frame is not redirected or not visible. The pixmap id then
    // names nothing, so there is nothing to free.
    Reply<xcb_generic_error_t> named(
        xcb_request_check(c, xcb_composite_name_window_pixmap_checked(c, frame, pixmap)));
    if (named)
        return {};
    const PixelFormat format = rootFormat();
    xcb_generic_error_t *error = nullptr;
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, inFrame.x(), inFrame.y(),
            inFrame.width(), inFrame.height(), ~0u),
        &error));
    Reply<xcb_generic_error_t> ownedError(error);
    // Freed before the reply is looked at, so the returns below do not leave the pixmap behind on
    // the server.
    xcb_free_pixmap(c, pixmap);
    // A frame may have depth 32, with alpha, on a screen of depth 24. Both are read as 32-bit
    // pixels, and toImage() overwrites the top byte, so the picture is opaque.
    if (!reply || (reply->depth != 24 && reply->depth != 32) || format.bitsPerPixel != 32)
        return {};
    const size_t bytes = size_t(inFrame.width()) * inFrame.height() * 4;
    if (size_t(xcb_get_image_data_length(reply.get())) < bytes)
        return {};
    QImage image = toImage(
        xcb_get_image_data(reply.get()), inFrame.width(), inFrame.height(), format, *m_pool);
    if (image.isNull())
        return {};
    return { image, {} };
}

void X11Grabber::grabWindow(const WindowInfo &window, Done done)
{
    // A client that draws its own shadow says how wide it is: the picture leaves it out.
    QRect content(QPoint(0, 0), window.pixels.size());
    const std::vector<quint32> extents = X11::takeProperty(
        X11::requestProperty(window.id, X11::atom("_GTK_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4))
                                             .cardinals();
    if (extents.size() == 4) {
        // The property lists left, right, top, bottom, while adjusted() wants left, top, right,
        // bottom, hence the order of the indices. For a window of 800 by 600 and the values 20,
        // 20, 15, 25, the content starts at (20, 15) and measures 760 by 560.
        const QRect inner = content.adjusted(
            int(extents[0]), int(extents[2]), -int(extents[1]), -int(extents[3]));
        // Extents that leave nothing of the window are ignored, and the whole window is taken.
        if (inner.isValid() && !inner.isEmpty())
            content = inner;
    }
    GrabResult composited = grabComposited(window.id, content);
    // The picture is ready here, but it is delivered from the event loop, so that callers see the
    // same order as with grab().
    if (!composited.image.isNull()) {
        QTimer::singleShot(
            0, this, [done = std::move(done), result = std::move(composited)] { done(result); });
        return;
    }
    // The fallback reads the screen, so `content` is moved to root coordinates, and other
    // programs' windows lying over this one are in the picture.
    grab(content.translated(window.pixels.topLeft()), std::move(done));
}

// Second half of grab(). The picture is taken while our windows are still empty, then their shapes
// are restored, and only then is `done` called, with a picture or an error.
void X11Grabber::finish(const std::shared_ptr<Pending> &pending)
{
    GrabResult result = grabNow(pending->rect);
    if (xcb_connection_t *c = X11::connection(); c && !pending->hidden.empty()) {
        for (const auto &h : pending->hidden) {
            // A window destroyed meanwhile makes these fail harmlessly.
            if (h.shaped) {
                xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, h.ordering,
                    h.frame, 0, 0, uint32_t(h.shape.size()), h.shape.data());
            } else {
                // Setting no mask removes the shape, and the window is its plain rectangle again.
                // Sending rectangles would leave it marked as shaped.
                xcb_shape_mask(
                    c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, h.frame, 0, 0, XCB_PIXMAP_NONE);
            }
        }
        // Sends the restored shapes off before `done` runs, which may take a while.
        xcb_flush(c);
    }
    pending->done(std::move(result));
}

} // namespace Platform
