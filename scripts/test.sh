#!/usr/bin/env bash
# Sets up, builds and runs every test. Drawing and unit tests run on Qt's offscreen platform;
# tests labelled "desktop" run on a private Xvfb display with openbox that this script starts
# and stops.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"

cd "$root/build"
status=0
QT_QPA_PLATFORM=offscreen ctest -LE desktop --output-on-failure -j2 || status=1

xvfb_pid=""
wm_pid=""
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT

if ctest -N -L desktop | grep -q 'Test *#'; then
    displayfile=$(mktemp)
    Xvfb -displayfd 1 -screen 0 2880x1800x24 -nolisten tcp >"$displayfile" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    display=":$(head -n1 "$displayfile")"
    rm -f "$displayfile"
    DISPLAY=$display openbox >/dev/null 2>&1 &
    wm_pid=$!
    sleep 1
    DISPLAY=$display ctest -L desktop --output-on-failure || status=1
fi
exit $status
