/* Key presses on a KWin with no input devices (kwin_wayland --virtual), through KWin's
 * org_kde_kwin_fake_input, which KWin gives a client only when a desktop file names the client's
 * executable and lists the interface in X-KDE-Wayland-Interfaces (scripts/kderig.sh writes one).
 * Reads lines from stdin, each a chord of evdev key codes joined by '+' (29 Ctrl, 42 Shift,
 * 2..11 the digits 1..0, 1 Esc); presses and releases it and prints the time of the press in ns
 * (CLOCK_REALTIME). Prints "ready" once bound; exits 77 when KWin does not offer the interface. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input *fake;

static void global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
    uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener listener = { global, global_remove };

int main(void)
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "kdekeys: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    wl_display_roundtrip(display);
    if (!fake) {
        fprintf(stderr, "kdekeys: the compositor offers no org_kde_kwin_fake_input v4 here\n");
        return 77;
    }
    org_kde_kwin_fake_input_authenticate(fake, "vimbrel tests", "key presses for tests");
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        int codes[16], n = 0;
        for (char *tok = strtok(line, "+\n"); tok && n < 16; tok = strtok(NULL, "+\n"))
            codes[n++] = atoi(tok);
        if (n == 0)
            continue;
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        printf("%lld\n", (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        fflush(stdout);
        for (int i = 0; i < n; i++)
            org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)codes[i], 1);
        for (int i = n - 1; i >= 0; i--)
            org_kde_kwin_fake_input_keyboard_key(fake, (uint32_t)codes[i], 0);
        wl_display_roundtrip(display);
    }
    wl_display_disconnect(display);
    return 0;
}
