#!/usr/bin/env bash
# Sets up, builds and runs every test. Drawing and unit tests run on Qt's offscreen platform;
# tests labelled "desktop" run on a private Xvfb display with openbox that this script starts
# and stops (several also start displays of their own).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
source "$root/scripts/xdisplay.sh"
# The desktop tests run on the private X display, even when started from a Wayland session
# (the Wayland ones bring their own desktop: scripts/swayrig.sh).
unset WAYLAND_DISPLAY

status=0
# Dependencies point down the folder list, and the tree keeps its format.
python3 "$root/scripts/checklayers.py" || status=1
(cd "$root" && git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' \
    'bench/*.h' | xargs clang-format --dry-run -Werror) || status=1

# The fuzz targets, a few seconds each from their seed corpora, where clang is installed.
if command -v clang++ >/dev/null; then
    "$root/scripts/fuzz.sh" 5 || status=1
fi

cd "$root/build"
QT_QPA_PLATFORM=offscreen ctest -LE desktop --output-on-failure -j2 || status=1
# (ctest's listing is read whole: grep -q would stop early and fail the pipeline)
desktop_tests=$(ctest -N -L desktop)
if grep -q 'Test *#' <<<"$desktop_tests"; then
    start_xdisplay 2880x1800
    ctest -L desktop --output-on-failure || status=1
fi
exit $status
