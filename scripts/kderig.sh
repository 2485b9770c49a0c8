#!/usr/bin/env bash
# Runs a command inside a KDE Plasma Wayland desktop with no hardware: kwin_wayland --virtual
# (OpenGL through Mesa's software renderer, which KWin's screenshot effect needs), kded5 (the
# StatusNotifierItem watcher), plasmashell (the panel whose system tray shows the items),
# xdg-desktop-portal with only KDE's back end, and the screenshot permission granted beforehand.
# Everything runs as an unprivileged user (when started as root: nobody, or RIG_USER) in a
# private session bus, with HOME (and its Pictures folder) and XDG_RUNTIME_DIR under a fresh
# folder that is removed at the end.
#
#   scripts/kderig.sh [--size WxH] [--no-plasma] [--keys PROGRAM] COMMAND [ARG...]
#
# --keys names a program (tests/platform/support/kdekeys.c) that KWin lets use its fake-input
# protocol to press keys; inside it is $RIG_KEYS. Inside also: WAYLAND_DISPLAY, HOME,
# XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS.
# Exit status: the command's, or 77 when the desktop cannot start here (saying why).
set -euo pipefail
size=1280x800
plasma=yes
keys=
while [[ $# -gt 0 ]]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --no-plasma) plasma=no; shift ;;
    --keys) keys=$2; shift 2 ;;
    *) break ;;
    esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] [--no-plasma] [--keys PROGRAM] COMMAND [ARG...]" >&2; exit 2; }
portal_kde=$(ls /usr/lib/*/libexec/xdg-desktop-portal-kde /usr/libexec/xdg-desktop-portal-kde 2>/dev/null | head -1 || true)
[[ -n $portal_kde ]] || { echo "kderig: xdg-desktop-portal-kde is missing (see scripts/packages.txt)" >&2; exit 77; }
need=(kwin_wayland kded5 dbus-run-session setpriv gdbus /usr/libexec/xdg-desktop-portal)
[[ $plasma == yes ]] && need+=(plasmashell)
for tool in "${need[@]}"; do
    command -v "$tool" >/dev/null || { echo "kderig: $tool is missing (see scripts/packages.txt)" >&2; exit 77; }
done
qml=$(dirname "$(ls -d /usr/lib/*/qt5/qml/QtQuick.2 2>/dev/null | head -1)")
for module in org/kde/kirigami.2 QtQuick/Layouts org/kde/plasma/workspace/dialogs; do
    [[ -d $qml/$module ]] ||
        { echo "kderig: QML module $module is missing (the portal's dialogs need it; see scripts/packages.txt)" >&2; exit 77; }
done
[[ -z $keys || -x $keys ]] || { echo "kderig: the key program $keys is missing" >&2; exit 77; }

if [[ $EUID -eq 0 ]]; then
    user=${RIG_USER:-nobody}
    run_as=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups)
else
    user=$(id -un)
    run_as=()
fi
group=$(id -gn "$user")
rig=$(mktemp -d /tmp/vimbrel-kderig.XXXXXX)
chmod 755 "$rig"
trap 'rm -rf "$rig"' EXIT
# The KDE portal answers every screenshot with a failure when ~/Pictures is missing.
mkdir -p "$rig/home/Pictures" "$rig/home/.local/share/applications" "$rig/run" "$rig/bin" "$rig/portals"
# Debian's kwin_wayland carries the file capability cap_sys_resource, which a process without it
# in its bounding set (a container) may not execute ("Operation not permitted"); KWin uses it only
# to raise its scheduling limits. A copy carries none.
cp "$(command -v kwin_wayland)" "$rig/bin/kwin_wayland"
if [[ -n $keys ]]; then
    cp "$keys" "$rig/bin/kdekeys"
    # KWin gives its restricted interfaces only to programs whose desktop file asks for them.
    cat >"$rig/home/.local/share/applications/vimbrel-rig-keys.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Key presses for tests
Exec=$rig/bin/kdekeys
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
DESKTOP
fi
chmod 755 "$rig/bin/"*
chown -R "$user:$group" "$rig/home" "$rig/run"
chmod 700 "$rig/run"
# Only KDE's portal back end, as on a Plasma desktop.
cp /usr/share/xdg-desktop-portal/portals/kde.portal "$rig/portals/"

# A build under a private folder (root's home, say) is out of that user's reach: run copies.
reachable() { [[ ${#run_as[@]} -eq 0 ]] || "${run_as[@]}" test -r "$1"; }
args=()
for arg in "$@"; do
    if [[ -f $arg && -x $arg ]] && ! reachable "$arg"; then
        cp "$arg" "$rig/bin/" && chmod 755 "$rig/bin/$(basename "$arg")"
        args+=("$rig/bin/$(basename "$arg")")
    elif [[ -f $arg && -x $arg ]]; then
        args+=("$(realpath "$arg")")
    else
        args+=("$arg")
    fi
done
set -- "${args[@]}"

cat >"$rig/inner.sh" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
export XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=KDE
export KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
pids=()
kwin=
stop() {
    kill "${pids[@]}" 2>/dev/null || true
    if [[ -n $kwin ]] && kill -0 "$kwin" 2>/dev/null; then
        kill -TERM "$kwin" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$kwin" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$kwin" 2>/dev/null || true
    fi
    wait 2>/dev/null || true
}
trap stop EXIT
"$RIG_DIR/bin/kwin_wayland" --virtual --width "${RIG_SIZE%x*}" --height "${RIG_SIZE#*x}" \
    --socket wayland-0 --no-lockscreen >"$HOME/kwin.log" 2>&1 &
kwin=$!
up=no
for _ in $(seq 600); do
    if gdbus introspect --session -d org.kde.KWin -o /Screenshot >/dev/null 2>&1; then up=yes; break; fi
    kill -0 "$kwin" 2>/dev/null || break
    sleep 0.1
done
if [[ $up != yes ]]; then
    echo "kderig: kwin_wayland did not start (or has no screenshot effect)" >&2
    tail -30 "$HOME/kwin.log" >&2
    exit 77
fi
export WAYLAND_DISPLAY=wayland-0
# The KDE programs of the session run on Wayland (the portal back end, started by the bus,
# aborts without it); the command is left to choose its own.
QT_QPA_PLATFORM=wayland dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM \
    XDG_CURRENT_DESKTOP XDG_SESSION_TYPE XDG_RUNTIME_DIR HOME XDG_DESKTOP_PORTAL_DIR \
    KDE_FULL_SESSION KDE_SESSION_VERSION
QT_QPA_PLATFORM=wayland kded5 >"$HOME/kded5.log" 2>&1 & pids+=($!)
if [[ $RIG_PLASMA == yes ]]; then
    QT_QPA_PLATFORM=wayland plasmashell --no-respawn >"$HOME/plasmashell.log" 2>&1 & pids+=($!)
fi
gdbus call --session -d org.freedesktop.impl.portal.PermissionStore \
    -o /org/freedesktop/impl/portal/PermissionStore \
    -m org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot "" "['yes']" >/dev/null
if ! gdbus call --session --timeout 90 -d org.freedesktop.portal.Desktop \
    -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version \
    >/dev/null 2>&1; then
    echo "kderig: the portal offers no Screenshot" >&2
    exit 77
fi
for _ in $(seq 100); do
    gdbus introspect --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        >/dev/null 2>&1 && break
    sleep 0.1
done
if [[ $RIG_PLASMA == yes ]]; then
    for _ in $(seq 300); do
        [[ $(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
            -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
            IsStatusNotifierHostRegistered 2>/dev/null) == "(<true>,)" ]] && break
        sleep 0.1
    done
fi
[[ -x $RIG_DIR/bin/kdekeys ]] && export RIG_KEYS=$RIG_DIR/bin/kdekeys
set +e
"$@"
rc=$?
set -e
exit $rc
INNER
chmod 755 "$rig/inner.sh"
cd "$rig"
set +e
"${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$rig/home" XDG_RUNTIME_DIR="$rig/run" \
    LANG=C.UTF-8 XDG_DESKTOP_PORTAL_DIR="$rig/portals" RIG_SIZE="$size" RIG_PLASMA="$plasma" \
    RIG_DIR="$rig" \
    dbus-run-session -- "$rig/inner.sh" "$@" \
    2> >(grep --line-buffered -v -E 'dbus-daemon\[|^$' >&2)
rc=$?
set -e
# What the session left running (plasmashell leaves plasma_waitforname waiting a minute for a bus
# that is gone), found by its XDG_RUNTIME_DIR, ended by process id.
leftovers() {
    local pid
    for pid in $(pgrep -u "$user" || true); do
        { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$rig/run" && echo "$pid"
    done
    return 0
}
for _ in $(seq 20); do [[ -z $(leftovers) ]] && break; sleep 0.1; done
left=$(leftovers)
if [[ -n $left ]]; then
    kill $left 2>/dev/null || true
    sleep 0.5
    left=$(leftovers)
    [[ -n $left ]] && kill -KILL $left 2>/dev/null || true
fi
exit $rc
