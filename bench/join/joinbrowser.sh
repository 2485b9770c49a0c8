#!/usr/bin/env bash
# The join command against `vips arrayjoin` on screenshots a real browser drew: headless
# Chromium renders the test article at 2 pixels per point (2560 x 1600 shots), scrolled late in
# the page by wheel-sized steps. Times both with the machine as it is, then with one more core
# kept busy by a spinning process, and prints the ratios of one run:
#   bench/join/joinbrowser.sh BUILD_DIR [PROGRAM] [--runs N] [--step POINTS]
# Installs libvips-tools with apt-get when missing.
set -euo pipefail
build=${1:?build directory}
shift
program=$build/src/app/vimbrel
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then
    program=$1
    shift
fi
runs=3
step=240
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --step) step=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
pages="$here/../../tests/stitch/browser"
if ! command -v vips >/dev/null; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvips-tools >/dev/null
fi
[ -x "$program" ] || cmake --build "$build" -j2 --target vimbrel

work=$(mktemp -d)
spinner=
cleanup() {
    [ -n "$spinner" ] && kill "$spinner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
python3 "$pages/shoot.py" "$work" "$pages" article "article.html" 1280 800 2 1000 "$step" 10
files=()
for n in $(seq 0 9); do files+=("$work/article-$n.png"); done

measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >"$work/out" 2>"$work/err" || {
        cat "$work/err" >&2
        return 1
    }
    awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

compare() {
    local label=$1
    : >"$work/ours"
    : >"$work/vips"
    for _ in $(seq "$runs"); do
        QT_QPA_PLATFORM=offscreen measure "$program" join "${files[@]}" --output "$work/ours.png" >>"$work/ours"
        measure vips arrayjoin "${files[*]}" "$work/vips.png" --across 1 >>"$work/vips"
    done
    local ow vw oc vc
    ow=$(cut -d' ' -f1 "$work/ours" | median)
    vw=$(cut -d' ' -f1 "$work/vips" | median)
    oc=$(cut -d' ' -f2 "$work/ours" | median)
    vc=$(cut -d' ' -f2 "$work/vips" | median)
    awk -v l="$label" -v a="$ow" -v b="$vw" -v c="$oc" -v d="$vc" 'BEGIN {
        printf "%-8s join %.2f s, vips %.2f s: wall ratio %.2f (goal at most 1.3); cpu %.2f s vs %.2f s\n",
            l, a, b, a / b, c, d }'
}

QT_QPA_PLATFORM=offscreen "$program" join "${files[@]}" --output "$work/ours.png" 2>/dev/null | tail -1
echo
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores; 10 shots, step $step pt"
compare "as is:"
# One core kept busy for the whole second round.
(while :; do :; done) &
spinner=$!
compare "loaded:"
kill "$spinner"
spinner=
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
