#!/usr/bin/env bash
# Start-up time of the tray application, from launch to its event loop answering on the session
# bus (the tray icon is shown by then; the text recogniser warms up in the background), median
# of 15 runs on a private Xvfb desktop with openbox, a tray host and a bus of its own. Watched
# from outside: the program has no probe of its own. Usage: bench/app/startup.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
command -v trayer >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -qq trayer; }

source "$root/scripts/xdisplay.sh"
start_xdisplay 2880x1800
data=$(mktemp -d)
bus=$(mktemp)
dbus-daemon --session --nofork --print-address=1 >"$bus" &
xdisplay_pids+=($!)
for _ in $(seq 100); do [ -s "$bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus")
xdisplay_cleanup_extra='rm -rf "$data" "$bus"'
trayer --edge top --align right --widthtype pixel --width 200 >/dev/null 2>&1 &
xdisplay_pids+=($!)
sleep 1

# The method is answered from the main thread's event loop, so only once start-up is over.
answers() {
    dbus-send --session --print-reply --reply-timeout=20000 --dest=org.vimbrel.Vimbrel \
        /org/vimbrel/Vimbrel org.freedesktop.DBus.Introspectable.Introspect >/dev/null 2>&1
}

times=()
for _ in $(seq 15); do
    start=$(date +%s%N)
    XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data" "$build/src/app/vimbrel" 2>/dev/null &
    pid=$!
    until answers; do :; done
    end=$(date +%s%N)
    times+=("$(( (end - start) / 1000000 ))")
    "$build/src/app/vimbrel" quit
    wait "$pid" || true
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "start-up to answering: median %.0f ms (min %.0f, max %.0f, %d runs)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
