#!/usr/bin/env bash
# Start-up time of the tray application, from launch to the tray icon shown (the text
# recogniser's warm-up left out), median of 15 runs on a private Xvfb desktop with openbox and a
# tray host. Usage: bench/app/startup.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
command -v trayer >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -qq trayer; }

source "$root/scripts/xdisplay.sh"
start_xdisplay 2880x1800
data=$(mktemp -d)
xdisplay_cleanup_extra='rm -rf "$data"'
trayer --edge top --align right --widthtype pixel --width 200 >/dev/null 2>&1 &
xdisplay_pids+=($!)
sleep 1

times=()
for _ in $(seq 15); do
    out=$(XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data" VIMBREL_STARTUP_PROBE=1 \
        "$build/src/app/vimbrel" 2>/dev/null | grep '^ready')
    times+=("$(echo "$out" | awk '{print $2}')")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "start-up to tray icon shown: median %.0f ms (min %.0f, max %.0f, %d runs)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
