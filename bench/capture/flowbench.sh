#!/usr/bin/env bash
# Times the program's capture flow against scrot, maim and ImageMagick's import on a private
# 2880x1800 Xvfb display with openbox, a tray (trayer) and a session bus of its own, showing a
# screen of real content (text and a photograph-like picture, shown by png_bench; flat colour
# would make every PNG encode look cheap), medians over the runs, 10 unless told. Every paste is
# checked to be a complete, valid PNG of the screen. Run by hand:
#   bench/capture/flowbench.sh BUILD_DIR [--runs N] [--no-tray [--keep-editor]] [--busy]
# --busy keeps one core busy meanwhile. Installs scrot, maim, imagemagick and trayer with apt-get
# when missing (through sudo when not root). Builds capture_flow_bench and vimbrel in BUILD_DIR if
# they are not there yet.
set -euo pipefail
build=${1:?build directory}
shift

missing=()
command -v scrot >/dev/null || missing+=(scrot)
command -v maim >/dev/null || missing+=(maim)
command -v import >/dev/null || missing+=(imagemagick)
command -v trayer >/dev/null || missing+=(trayer)
if ((${#missing[@]})); then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    echo "installing ${missing[*]}" >&2
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        "${missing[@]}" >/dev/null; then
        "${as_root[@]}" apt-get update -qq
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
            "${missing[@]}" >/dev/null
    fi
fi
for tool in Xvfb openbox xprop dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

bench="$build/bench/capture/capture_flow_bench"
program="${VIMBREL_PROGRAM:-$build/src/app/vimbrel}" # another build's program may be given
content="$build/bench/render/png_bench"
if [ ! -x "$bench" ] || [ ! -x "$program" ] || [ ! -x "$content" ]; then
    cmake --build "$build" -j2 --target capture_flow_bench vimbrel png_bench
fi

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xdisplay.sh"
start_xdisplay 2880x1800
bus=$(mktemp)
xdisplay_cleanup_extra='rm -f "$bus"'
dbus-daemon --session --nofork --print-address=1 >"$bus" &
xdisplay_pids+=($!)
for _ in $(seq 100); do [ -s "$bus" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$bus")
if [[ " $* " != *" --no-tray "* ]]; then
    trayer --edge top --align right --widthtype pixel --width 200 >/dev/null 2>&1 &
    xdisplay_pids+=($!)
fi
QT_QPA_PLATFORM=xcb "$content" --show-screen &
xdisplay_pids+=($!)
sleep 3 # drawing the screen takes a moment

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
"$bench" "$program" "$@"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
