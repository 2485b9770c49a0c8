/*
 * Reaches the X server through the connection Qt already holds and answers small questions about
 * screens, atoms, properties and window ancestry. Everything starts from connection(), and root()
 * takes its window from defaultScreen(). Property reads are split in two: requestProperty() sends
 * and takeProperty() waits, so several requests can be in flight before the first wait.
 */
#include "platform/x11/xcb.h"

#include <QGuiApplication>
#include <QHash>

#include <cstring>

namespace Platform::X11 {

xcb_connection_t *connection()
{
    auto *app = qGuiApp;
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_screen_t *defaultScreen()
{
    xcb_connection_t *c = connection();
    if (!c)
        return nullptr;
    // DISPLAY is host:display.screen; Qt connects to that screen.
    int number = 0;
    // ":0.1" gives screen 1. In "host.lan:0" the last dot comes before the colon, so it belongs to
    // the host and the number stays 0.
    const QByteArray display = qgetenv("DISPLAY");
    if (const int dot = display.lastIndexOf('.'); dot > display.lastIndexOf(':'))
        number = display.mid(dot + 1).toInt();
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; it.rem && i < number; ++i)
        xcb_screen_next(&it);
    // A number past the last screen falls back to the first one.
    return it.rem ? it.data : xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

xcb_window_t root()
{
    xcb_screen_t *screen = defaultScreen();
    return screen ? screen->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(const char *name)
{
    static QHash<QByteArray, xcb_atom_t> cache;
    const QByteArray key(name);
    if (const auto it = cache.constFind(key); it != cache.cend())
        return *it;
    xcb_connection_t *c = connection();
    if (!c)
        return XCB_ATOM_NONE;
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, key.size(), key.constData()), nullptr));
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // Failures are not cached, so a later call asks the server again.
    if (reply)
        cache.insert(key, result);
    return result;
}

std::vector<quint32> Property::cardinals() const
{
    std::vector<quint32> values;
    if (format != 32)
        return values;
    // Format 32 travels as packed four-byte units; an incomplete one at the end is dropped.
    values.resize(data.size() / 4);
    std::memcpy(values.data(), data.constData(), values.size() * 4);
    return values;
}

xcb_get_property_cookie_t requestProperty(
    xcb_window_t window, xcb_atom_t property, xcb_atom_t type, quint32 maxWords)
{
    // The length counts 32-bit units: 1024 reads at most 4096 bytes.
    return xcb_get_property(connection(), 0, window, property, type, 0, maxWords);
}

Property takeProperty(xcb_get_property_cookie_t cookie)
{
    Property result;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection(), cookie, nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format == 0)
        return result;
    // On a type mismatch the server reports the actual type without a value, so `type` can be set
    // while empty() is true.
    result.type = reply->type;
    result.format = reply->format;
    const int bytes = xcb_get_property_value_length(reply.get());
    result.data = QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), bytes);
    return result;
}

xcb_window_t topLevelOf(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    const xcb_window_t rootWindow = root();
    // Reparenting window managers nest a client a few levels deep; bound the walk anyway.
    for (int depth = 0; c && window != XCB_WINDOW_NONE && depth < 16; ++depth) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        // The root has no parent, so passing the root returns it unchanged.
        if (tree->parent == rootWindow || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
    return XCB_WINDOW_NONE;
}

} // namespace Platform::X11
