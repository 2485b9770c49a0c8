/* Waits for the X11 clipboard to offer a type: told of each new owner by XFixes, asks it for
 * TARGETS at once. Prints "ready" once it listens, then, when an owner offers TYPE, the time
 * (nanoseconds since the epoch, as `date +%s%N` prints them) and exits 0; exits 1 after TIMEOUT
 * seconds. An instrument for the end-to-end scripts, in place of polling with xclip.
 *
 *   vimbrel_clipwatch TYPE TIMEOUT
 */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

/* Asks the server for the atom of a name and blocks for the answer. The 0 means the atom is
   created if it does not exist yet, so a type that no program has named so far still gets a number
   to compare with later. A failed request gives XCB_NONE. */
static xcb_atom_t intern(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    free(reply);
    return atom;
}

static long long nowNs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s TYPE TIMEOUT\n", argv[0]);
        return 2;
    }
    const long long deadline = nowNs() + atoll(argv[2]) * 1000000000LL;
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    /* xcb_connect reports failure through the connection's error state, not through a null
       pointer. Setup failures exit with 2, which keeps them apart from the 1 of a timeout. */
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "clipwatch: no X display\n");
        return 2;
    }
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present) {
        fprintf(stderr, "clipwatch: no XFixes\n");
        return 2;
    }
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), NULL));
    const xcb_atom_t clipboard = intern(c, "CLIPBOARD");
    const xcb_atom_t targets = intern(c, "TARGETS");
    const xcb_atom_t wanted = intern(c, argv[1]);
    const xcb_atom_t property = intern(c, "VIMBREL_CLIPWATCH");
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    /* Never mapped: the window only receives the events and holds the property in which an owner
       leaves its answer. */
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_xfixes_select_selection_input(
        c, window, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    /* A round trip: the server has the selection before "ready" is printed. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        xcb_generic_event_t *event;
        /* Empties xcb's own queue before sleeping, since waiting for a reply may already have read
           events off the socket, and poll() would not report those. */
        while ((event = xcb_poll_for_event(c))) {
            /* The top bit marks an event sent by another client, as a selection answer is: 31
               arrives as 159, and the mask makes it 31 again. */
            const uint8_t type = event->response_type & 0x7f;
            if (type == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
                const xcb_xfixes_selection_notify_event_t *notify
                    = (const xcb_xfixes_selection_notify_event_t *)event;
                /* With no owner there is nobody to ask. The timestamp ties the request to this
                   change of owner. */
                if (notify->owner != XCB_NONE)
                    xcb_convert_selection(
                        c, window, clipboard, targets, property, notify->selection_timestamp);
                /* Without the flush the request could stay in the output buffer while poll() waits
                   for its answer. */
                xcb_flush(c);
            } else if (type == XCB_SELECTION_NOTIFY) {
                const xcb_selection_notify_event_t *answer
                    = (const xcb_selection_notify_event_t *)event;
                /* XCB_NONE here means the owner refused; the loop then waits for the next owner. */
                if (answer->property != XCB_NONE) {
                    xcb_get_property_reply_t *reply = xcb_get_property_reply(
                        c, xcb_get_property(c, 1, window, property, XCB_ATOM_ATOM, 0, 4096), NULL);
                    if (reply) {
                        const xcb_atom_t *atoms = xcb_get_property_value(reply);
                        /* The length is in bytes and an atom takes four, so 20 bytes are 5 atoms.
                           A property of another type comes back empty and the loop below is
                           skipped. */
                        const int count = xcb_get_property_value_length(reply) / 4;
                        for (int i = 0; i < count; ++i) {
                            if (atoms[i] == wanted) {
                                printf("%lld\n", nowNs());
                                return 0;
                            }
                        }
                        free(reply);
                    }
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(c))
            return 1;
        const long long left = deadline - nowNs();
        if (left <= 0)
            return 1;
        struct pollfd readable = { xcb_get_file_descriptor(c), POLLIN, 0 };
        /* Rounded up to whole milliseconds: with 400000 ns left the wait is 1 ms, not a busy 0.
           The result can be ignored because the loop checks events, connection and deadline again. */
        poll(&readable, 1, (int)(left / 1000000 + 1));
    }
}
