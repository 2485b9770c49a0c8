#!/usr/bin/env bash
# Runs a command inside a real headless Wayland desktop: sway (headless back end, pixman
# renderer) with pipewire, xdg-desktop-portal, its wlr back end for Screenshot and its gtk back
# end for the Access dialog that the portal frontend needs (XDG_CURRENT_DESKTOP=sway:gnome),
# the screenshot permission granted beforehand. sway refuses to run as root, so everything runs
# as an unprivileged user (when started as root: nobody, or RIG_USER) in a private session bus, with its own
# HOME and XDG_RUNTIME_DIR under a fresh folder that is removed at the end.
#
#   scripts/swayrig.sh [--scale S] [--size WxH] COMMAND [ARG...]
#
# Inside, WAYLAND_DISPLAY, HOME, XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS are set and
# $RIG_SWAY_SOCK talks to sway (swaymsg -s). The command's files must be readable by that user.
# Exit status: the command's, or 77 when the rig cannot be set up here (a missing package).
set -euo pipefail

scale=1
size=1280x800
while [[ $# -gt 0 ]]; do
    case $1 in
    --scale) scale=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    *) break ;;
    esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--scale S] [--size WxH] COMMAND [ARG...]" >&2; exit 2; }

for tool in sway pipewire dbus-run-session setpriv /usr/libexec/xdg-desktop-portal \
    /usr/libexec/xdg-desktop-portal-wlr /usr/libexec/xdg-desktop-portal-gtk gdbus; do
    if ! command -v "$tool" >/dev/null; then
        echo "swayrig: $tool is missing (see scripts/packages.txt)" >&2
        exit 77
    fi
done

if [[ $EUID -eq 0 ]]; then
    user=${RIG_USER:-nobody}
    run_as=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups)
else
    user=$(id -un)
    run_as=()
fi
group=$(id -gn "$user")
rig=$(mktemp -d /tmp/vimbrel-swayrig.XXXXXX)
chmod 755 "$rig"
mkdir -p "$rig/home" "$rig/run" "$rig/bin" "$rig/portals"
chown "$user:$group" "$rig/home" "$rig/run"
# Only the wlr and gtk portal back ends: xdg-desktop-portal would otherwise also try GNOME's
# (XDG_CURRENT_DESKTOP names gnome for the gtk one) where it is installed, which needs GNOME Shell.
for p in wlr gtk; do
    cp "/usr/share/xdg-desktop-portal/portals/$p.portal" "$rig/portals/"
done
chmod 700 "$rig/run"
cleanup() { rm -rf "$rig"; }
trap cleanup EXIT

# A build under a private folder (root's home, say) is out of that user's reach: run copies of
# the command, and of any argument naming such a program (our programs link our code in), from
# the rig.
reachable() { [[ ${#run_as[@]} -eq 0 ]] || "${run_as[@]}" test -r "$1"; }
copy_in() {
    local to
    to="$rig/bin/$(basename "$1")"
    cp "$1" "$to"
    chmod 755 "$to"
    printf '%s' "$to"
}
args=()
for arg in "$@"; do
    if [[ -f $arg && -x $arg ]] && ! reachable "$arg"; then
        args+=("$(copy_in "$arg")")
    elif [[ -f $arg && -x $arg ]]; then
        args+=("$(realpath "$arg")") # the rig runs from its own folder
    else
        args+=("$arg")
    fi
done
set -- "${args[@]}"

cat >"$rig/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
export WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
export XDG_CURRENT_DESKTOP=sway:gnome XDG_SESSION_TYPE=wayland
cat >"$HOME/sway.conf" <<CONF
output HEADLESS-1 resolution $RIG_SIZE scale $RIG_SCALE
default_border none
CONF
[[ -f "${RIG_SWAY_EXTRA:-}" ]] && cat "$RIG_SWAY_EXTRA" >>"$HOME/sway.conf"
pids=()
stop() { kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; }
trap stop EXIT
# The wlr portal back end exits unless pipewire runs.
pipewire >"$HOME/pipewire.log" 2>&1 & pids+=($!)
for _ in $(seq 200); do
    [[ -S $XDG_RUNTIME_DIR/pipewire-0 ]] && break
    sleep 0.05
done
sway -c "$HOME/sway.conf" >"$HOME/sway.log" 2>&1 & pids+=($!)
for _ in $(seq 200); do
    socket=$(ls "$XDG_RUNTIME_DIR" 2>/dev/null | grep -E '^wayland-[0-9]+$' | head -1 || true)
    [[ -n $socket ]] && break
    sleep 0.05
done
if [[ -z ${socket:-} ]]; then
    echo "swayrig: sway did not start" >&2
    cat "$HOME/sway.log" >&2
    exit 77
fi
export WAYLAND_DISPLAY=$socket
export RIG_SWAY_SOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
# Services started by activation see the display only through the bus's environment.
dbus-update-activation-environment WAYLAND_DISPLAY XDG_CURRENT_DESKTOP XDG_SESSION_TYPE \
    XDG_RUNTIME_DIR HOME XDG_DESKTOP_PORTAL_DIR
gdbus call --session -d org.freedesktop.impl.portal.PermissionStore \
    -o /org/freedesktop/impl/portal/PermissionStore \
    -m org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot "" "['yes']" >/dev/null
if ! gdbus call --session --timeout 90 -d org.freedesktop.portal.Desktop \
    -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version \
    >/dev/null 2>&1; then
    echo "swayrig: the portal offers no Screenshot" >&2
    exit 77
fi
"$@"
INNER
chmod 755 "$rig/inner.sh"

cd "$rig"
# Not exec: the folder is removed once the session has ended.
set +e
"${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$rig/home" XDG_RUNTIME_DIR="$rig/run" \
    XDG_DESKTOP_PORTAL_DIR="$rig/portals" \
    LANG=C.UTF-8 RIG_SCALE="$scale" RIG_SIZE="$size" RIG_SWAY_EXTRA="${RIG_SWAY_EXTRA:-}" \
    dbus-run-session -- "$rig/inner.sh" "$@" 2> >(grep -v -E 'dbus-daemon\[|atspi|RealtimeKit|fuse|^$' >&2)
rc=$?
exit $rc
