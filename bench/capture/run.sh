#!/usr/bin/env bash
# Runs the capture benchmarks on a private 2880x1800 Xvfb display with openbox.
# Usage: bench/capture/run.sh BUILD_DIR [benchmark options]
set -euo pipefail
build=${1:?build directory}
shift
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xdisplay.sh"
start_xdisplay 2880x1800
"$build/bench/capture/capture_grab_bench" "$@"
