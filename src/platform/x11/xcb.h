#pragma once

#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <memory>
#include <vector>
#include <xcb/xcb.h>

// Small helpers over Qt's own X11 connection. Main thread only.
namespace Platform::X11 {

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
// An xcb reply or error, freed when it goes out of scope.
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Qt's connection, or nullptr when the application does not run on X11.
xcb_connection_t *connection();
// The root window of the default screen (0 off X11).
xcb_window_t root();
xcb_screen_t *defaultScreen();
// The atom of `name`, interned once per process (XCB_ATOM_NONE off X11).
xcb_atom_t atom(const char *name);

// A window property's raw value as the server sent it; empty when absent or of another type.
// `type` XCB_ATOM_ANY accepts any type.
struct Property
{
    xcb_atom_t type = XCB_ATOM_NONE;
    int format = 0; // 8, 16 or 32
    QByteArray data;
    [[nodiscard]] bool empty() const { return data.isEmpty(); }
    [[nodiscard]] std::vector<quint32> cardinals() const;
};

xcb_get_property_cookie_t requestProperty(xcb_window_t window, xcb_atom_t property,
    xcb_atom_t type = XCB_ATOM_ANY, quint32 maxWords = 1024);
Property takeProperty(xcb_get_property_cookie_t cookie);

// The window's child of the root window that holds it (the WM frame, or itself).
xcb_window_t topLevelOf(xcb_window_t window);

} // namespace Platform::X11
