// Holds a global key grab on the root window, as another application would, until its
// standard input closes. Usage: holdkey KEYSYM [EXTRA_MODIFIER_MASK]; grabs Ctrl+Shift+KEYSYM
// (plus the extra mask). Prints "ready" when the grab was granted, "refused" otherwise.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const xcb_keysym_t keysym = xcb_keysym_t(std::strtoul(argv[1], nullptr, 0));
    const uint16_t extra = argc > 2 ? uint16_t(std::strtoul(argv[2], nullptr, 0)) : 0;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 3;
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!codes || *codes == XCB_NO_SYMBOL)
        return 4;
    xcb_generic_error_t *error = xcb_request_check(c,
        xcb_grab_key_checked(c, 1, screen->root,
            uint16_t(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | extra), codes[0],
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::puts(error ? "refused" : "ready");
    std::fflush(stdout);
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) { }
    xcb_disconnect(c);
    return 0;
}
