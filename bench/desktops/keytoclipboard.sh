#!/usr/bin/env bash
# Capture speed on GNOME Shell and KDE Plasma, each against the desktop's own screenshot tool in
# the same session: the bound key → image/png on the clipboard against GNOME's Shift+Print, and
# `vimbrel capture screen` and the global shortcut → image/png against `spectacle -b -n -o FILE`,
# medians of RUNS (default 5), each with the load averages it was taken at. With --busy, the same
# again while one more core is kept busy by a loop of this script's own. Runs the end-to-end
# scripts (scripts/gnome-e2e.sh, scripts/kde-e2e.sh), which start the desktops themselves.
#
#   bench/desktops/keytoclipboard.sh [--busy] [BUILD_DIR] [RUNS]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
busy=no
[[ ${1:-} == --busy ]] && { busy=yes; shift; }
build=$(realpath "${1:-$root/build}")
runs=${2:-5}
vimbrel=$build/src/app/vimbrel
keys=$build/tests/platform/vimbrel_kdekeys
[[ -x $vimbrel ]] || { echo "keytoclipboard: build vimbrel and vimbrel_full first ($vimbrel)" >&2; exit 2; }

# The figures of one desktop's end-to-end run, or why there are none.
figures() {
    local name=$1 out rc
    shift
    out=$("$@" 2>/dev/null)
    rc=$?
    echo "$name (load before $(cut -d' ' -f1-3 /proc/loadavg)):"
    if [[ $rc -eq 77 ]]; then echo "  skipped: the desktop cannot start here"; return; fi
    grep -E '^  run |median|ratio' <<<"$out" | sed 's/^/  /'
    [[ $rc -eq 0 ]] || echo "  (the end-to-end checks failed, status $rc: see $*)"
}

measure() {
    figures "GNOME Shell" "$root/scripts/gnome-e2e.sh" "$vimbrel" "$runs" "$build/tests/platform/vimbrel_clipwatch"
    if [[ -x $keys ]]; then
        figures "KDE Plasma" "$root/scripts/kde-e2e.sh" "$vimbrel" "$keys" "$runs"
    else
        echo "KDE Plasma: no key program ($keys; build vimbrel_kdekeys)"
    fi
}

echo "== $(nproc) cores, as the machine is"
measure
if [[ $busy == yes ]]; then
    (while :; do :; done) &
    loop=$!
    trap 'kill $loop 2>/dev/null' EXIT
    echo "== with one more core busy"
    measure
fi
