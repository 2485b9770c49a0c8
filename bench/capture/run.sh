#!/usr/bin/env bash
# Runs the capture benchmarks on a private 2880x1800 Xvfb display with openbox.
# Usage: bench/capture/run.sh BUILD_DIR [benchmark options]
set -euo pipefail
build=${1:?build directory}
shift
fdfile=$(mktemp)
Xvfb -displayfd 1 -screen 0 2880x1800x24 -nolisten tcp -noreset >"$fdfile" 2>/dev/null &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null || true; rm -f "$fdfile"' EXIT
for _ in $(seq 100); do [ -s "$fdfile" ] && break; sleep 0.05; done
export DISPLAY=":$(head -n1 "$fdfile")"
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
"$build/bench/capture/capture_grab_bench" "$@"
