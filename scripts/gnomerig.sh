#!/usr/bin/env bash
# Runs a command inside a GNOME Shell Wayland desktop with no hardware: gnome-shell --nested on an
# Xvfb of its own (its seat then has a keyboard and a pointer, so windows get the focus), with
# Xwayland, a stand-in system bus (gnome-shell gives up without one), xdg-desktop-portal with
# only GNOME's back ends, the screenshot permission granted beforehand, and gsd-media-keys
# running custom key bindings as GNOME's keyboard settings do. Everything runs as an
# unprivileged user (when started as root: nobody, or RIG_USER) in a private session bus, with
# HOME and XDG_RUNTIME_DIR under a fresh folder that is removed at the end.
#
#   scripts/gnomerig.sh [--size WxH] [--bind 'ACCEL COMMAND...']... COMMAND [ARG...]
#
# ACCEL as GNOME writes it ('<Control><Shift>3'). Inside: WAYLAND_DISPLAY, DISPLAY and
# XAUTHORITY (Xwayland), HOME, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, and RIG_HOST_DISPLAY,
# the Xvfb under the shell, where `xdotool key` presses keys on the desktop.
# Exit status: the command's, or 77 when the desktop cannot start here (saying why).
set -euo pipefail
size=1280x800
binds=()
while [[ $# -gt 0 ]]; do
    case $1 in
    --size) size=$2; shift 2 ;;
    --bind) binds+=("$2"); shift 2 ;;
    *) break ;;
    esac
done
[[ $# -gt 0 ]] || { echo "usage: $0 [--size WxH] [--bind 'ACCEL CMD']... COMMAND [ARG...]" >&2; exit 2; }
for tool in gnome-shell Xvfb Xwayland xdotool dbus-run-session dbus-daemon setpriv gdbus gsettings \
    /usr/bin/python3 /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome \
    /usr/libexec/gsd-media-keys; do
    command -v "$tool" >/dev/null || { echo "gnomerig: $tool is missing (see scripts/packages.txt)" >&2; exit 77; }
done

if [[ $EUID -eq 0 ]]; then
    user=${RIG_USER:-nobody}
    run_as=(setpriv --reuid="$user" --regid="$(id -gn "$user")" --clear-groups)
else
    user=$(id -un)
    run_as=()
fi
# mutter wants the X sockets' folder world-writable and sticky; made by an unprivileged mutter it
# is 01755, which mutter itself then refuses.
if [[ ! -d /tmp/.X11-unix ]]; then
    mkdir -p /tmp/.X11-unix && chmod 1777 /tmp/.X11-unix
elif [[ $(stat -c %a /tmp/.X11-unix) != 1777 ]]; then
    chmod 1777 /tmp/.X11-unix 2>/dev/null ||
        { echo "gnomerig: /tmp/.X11-unix is not world-writable and cannot be made so" >&2; exit 77; }
fi
group=$(id -gn "$user")
rig=$(mktemp -d /tmp/vimbrel-gnomerig.XXXXXX)
chmod 755 "$rig"
trap 'rm -rf "$rig"' EXIT
mkdir -p "$rig/home" "$rig/run" "$rig/bin" "$rig/portals"
chown "$user:$group" "$rig/home" "$rig/run"
chmod 700 "$rig/run"
printf '%s\n' "${binds[@]}" >"$rig/bindings"
# Only GNOME's portal back ends, as on a GNOME desktop: xdg-desktop-portal 1.16 otherwise falls
# back to any other installed back end for what GNOME lacks (GlobalShortcuts from KDE's).
for p in gnome gnome-shell gtk; do
    [[ -f /usr/share/xdg-desktop-portal/portals/$p.portal ]] &&
        cp "/usr/share/xdg-desktop-portal/portals/$p.portal" "$rig/portals/"
done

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
export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland XDG_SESSION_DESKTOP=gnome
pids=()
shell=
xvfb=
stop() {
    # The shell first, and given time: it takes its Xwayland and lock files with it.
    if [[ -n $shell ]] && kill -0 "$shell" 2>/dev/null; then
        kill -TERM "$shell" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 "$shell" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$shell" 2>/dev/null || true
    fi
    [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null || true
    kill "${pids[@]}" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap stop EXIT
# gnome-shell gives up without a system bus (logind); a private one with nothing on it will do.
cat >"$HOME/system.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/system_bus_socket</listen>
  <policy context="default">
    <allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$HOME/system.conf" --nofork >/dev/null 2>"$HOME/systembus.log" & pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/system_bus_socket
Xvfb -displayfd 1 -nolisten tcp -screen 0 "${RIG_SIZE}x24" >"$HOME/xvfb.display" 2>"$HOME/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do [[ -s $HOME/xvfb.display ]] && break; sleep 0.1; done
[[ -s $HOME/xvfb.display ]] || { echo "gnomerig: Xvfb did not start" >&2; exit 77; }
export RIG_HOST_DISPLAY=:$(head -1 "$HOME/xvfb.display")
# The nested shell's one monitor has the size of its window on Xvfb.
DISPLAY=$RIG_HOST_DISPLAY MUTTER_DEBUG_DUMMY_MODE_SPECS="$RIG_SIZE" \
    gnome-shell --nested --wayland >"$HOME/gnome-shell.log" 2>&1 &
shell=$!
up=no
for _ in $(seq 600); do
    if gdbus introspect --session -d org.gnome.Shell.Screenshot -o /org/gnome/Shell/Screenshot \
        >/dev/null 2>&1; then up=yes; break; fi
    kill -0 "$shell" 2>/dev/null || break
    sleep 0.1
done
if [[ $up != yes ]]; then
    echo "gnomerig: gnome-shell did not start" >&2
    tail -30 "$HOME/gnome-shell.log" >&2
    exit 77
fi
export WAYLAND_DISPLAY=$(ls "$XDG_RUNTIME_DIR" | grep -E '^wayland-[0-9]+$' | head -1)
for _ in $(seq 100); do
    DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$HOME/gnome-shell.log" | head -1)
    [[ -n $DISPLAY ]] && break
    sleep 0.1
done
if [[ -z $DISPLAY ]]; then
    echo "gnomerig: gnome-shell started no Xwayland" >&2
    exit 77
fi
export DISPLAY XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -1)
dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY XAUTHORITY XDG_CURRENT_DESKTOP \
    XDG_SESSION_TYPE XDG_RUNTIME_DIR HOME DBUS_SYSTEM_BUS_ADDRESS XDG_DESKTOP_PORTAL_DIR
gdbus call --session -d org.freedesktop.impl.portal.PermissionStore \
    -o /org/freedesktop/impl/portal/PermissionStore \
    -m org.freedesktop.impl.portal.PermissionStore.SetPermission \
    screenshot true screenshot "" "['yes']" >/dev/null
if ! gdbus call --session --timeout 90 -d org.freedesktop.portal.Desktop \
    -o /org/freedesktop/portal/desktop \
    -m org.freedesktop.DBus.Properties.Get org.freedesktop.portal.Screenshot version \
    >/dev/null 2>&1; then
    echo "gnomerig: the portal offers no Screenshot" >&2
    exit 77
fi
# Custom key bindings, run by gsd-media-keys as GNOME's keyboard settings would.
schema=org.gnome.settings-daemon.plugins.media-keys
base=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings
paths=() n=0
while read -r accel command; do
    [[ -n $accel ]] || continue
    gsettings set "$schema.custom-keybinding:$base/custom$n/" name "custom$n"
    gsettings set "$schema.custom-keybinding:$base/custom$n/" binding "$accel"
    gsettings set "$schema.custom-keybinding:$base/custom$n/" command "$command"
    paths+=("'$base/custom$n/'")
    n=$((n + 1))
done <"$RIG_BINDINGS"
if [[ $n -gt 0 ]]; then
    gsettings set $schema custom-keybindings "[$(IFS=,; echo "${paths[*]}")]"
    /usr/libexec/gsd-media-keys >"$HOME/gsd-media-keys.log" 2>&1 & pids+=($!)
    for _ in $(seq 100); do
        gdbus introspect --session -d org.gnome.SettingsDaemon.MediaKeys \
            -o /org/gnome/SettingsDaemon/MediaKeys >/dev/null 2>&1 && break
        sleep 0.1
    done
    # Its grabs reach the shell a moment after its name is on the bus; nothing tells when.
    sleep 1
fi
# The pointer over the shell's window, which then has the keyboard of Xvfb; one Escape leaves
# the overview the shell starts in.
DISPLAY=$RIG_HOST_DISPLAY xdotool mousemove 5 5 sleep 0.5 key Escape
sleep 0.5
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
    LANG=C.UTF-8 XDG_DESKTOP_PORTAL_DIR="$rig/portals" RIG_SIZE="$size" \
    RIG_BINDINGS="$rig/bindings" \
    dbus-run-session -- "$rig/inner.sh" "$@" \
    2> >(grep --line-buffered -v -E 'dbus-daemon\[|^$' >&2)
rc=$?
set -e
# What the session left running, found by its XDG_RUNTIME_DIR, ended by process id.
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
# A shell that crashed leaves Xwayland's lock files and sockets: those of ours whose owner is gone.
for lock in /tmp/.X*-lock; do
    [[ -f $lock && $(stat -c %U "$lock") == "$user" ]] || continue
    pid=$(tr -d ' ' <"$lock")
    kill -0 "$pid" 2>/dev/null && continue
    n=${lock#/tmp/.X}; n=${n%-lock}
    rm -f "$lock" "/tmp/.X11-unix/X$n"
done
exit $rc
