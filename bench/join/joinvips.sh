#!/usr/bin/env bash
# The join command against `vips arrayjoin` of the same files into a PNG, for 10 and 30
# screenshots of 2880 x 1800 (a long page scrolled 1500 pixels at a time), in one run:
#   bench/join/joinvips.sh BUILD_DIR [PROGRAM] [--runs N] [--busy]
# PROGRAM defaults to BUILD_DIR/src/app/vimbrel (give another build's to compare). Prints what
# the join reported (how many pairs were stacked), the median wall time, CPU time (user + system;
# steadier than wall time on a shared machine) and peak memory of each, and the ratios. With
# --busy, everything is timed a second time with one more core kept busy by a spinning process.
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
busy=
while [ $# -gt 0 ]; do
    case $1 in
    --runs) runs=$2; shift 2 ;;
    --busy) busy=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done

if ! command -v vips >/dev/null; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libvips-tools >/dev/null
fi
shots="$build/bench/join/join_bench"
[ -x "$shots" ] || cmake --build "$build" -j2 --target join_bench
[ -x "$program" ] || cmake --build "$build" -j2 --target vimbrel

work=$(mktemp -d)
spinner=
cleanup() {
    [ -n "$spinner" ] && kill "$spinner" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
QT_QPA_PLATFORM=offscreen "$shots" --write-shots "$work" 30 >"$work/list"
# vips takes its inputs as one string split at spaces: names without them.
all=()
while IFS= read -r file; do
    plain="$work/shot-$(printf '%02d' ${#all[@]}).png"
    mv "$file" "$plain"
    all+=("$plain")
done <"$work/list"

# Prints "wall cpu maxrss_kib" of one command.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
        cat "$work/err" >&2
        return 1
    }
    awk '{ printf "%.3f %.3f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

rounds() {
    local label=$1
    echo "$label load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
    printf '%-34s %8s %8s %9s %10s\n' "" wall_s cpu_s peak_MiB bytes
    for count in 10 30; do
        files=("${all[@]:0:$count}")
        : >"$work/ours"
        : >"$work/vips"
        for _ in $(seq "$runs"); do
            QT_QPA_PLATFORM=offscreen measure "$program" join "${files[@]}" --output "$work/ours.png" >>"$work/ours"
            measure vips arrayjoin "${files[*]}" "$work/vips.png" --across 1 >>"$work/vips"
        done
        for who in ours vips; do
            wall=$(cut -d' ' -f1 "$work/$who" | median)
            cpu=$(cut -d' ' -f2 "$work/$who" | median)
            rss=$(cut -d' ' -f3 "$work/$who" | median)
            printf '%-34s %8.2f %8.2f %9d %10d\n' "$count files: $who" "$wall" "$cpu" $((rss / 1024)) \
                "$(stat -c %s "$work/$who.png")"
            eval "${who}_wall=$wall ${who}_cpu=$cpu"
        done
        awk -v a="$ours_wall" -v b="$vips_wall" -v c="$ours_cpu" -v d="$vips_cpu" -v n="$count" -v l="$label" \
            'BEGIN { printf "%s %d files: ratio to vips, wall %.2f, cpu %.2f (goal at most 1.3)\n", l, n, a / b, c / d }'
    done
    echo "$label load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
}

for count in 10 30; do
    echo "$count files: $(QT_QPA_PLATFORM=offscreen "$program" join "${all[@]:0:$count}" --output "$work/ours.png" 2>/dev/null | tail -1)"
done
rounds "as is:"
if [ -n "$busy" ]; then
    # One core kept busy for the whole second round.
    (while :; do :; done) &
    spinner=$!
    rounds "loaded:"
    kill "$spinner"
    spinner=
fi
