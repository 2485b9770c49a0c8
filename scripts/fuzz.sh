#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for the given number of
# seconds (default 60), starting from its seed corpus in fuzz/corpus/<target>. Inputs found to
# add coverage are kept in build-fuzz/corpus/<target>; crashes, hangs and leaks are written to
# build-fuzz/findings/<target>/. Usage: scripts/fuzz.sh [seconds] [target...]
# Targets: picture picturejpeg picturepng marks names overlap words history portal. The
# status is 1 when any target found a fault.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(picture picturejpeg picturepng marks names overlap words history portal)
build="$root/build-fuzz"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVIMBREL_FUZZ=ON -DVIMBREL_TESTS=OFF -DVIMBREL_BENCH=OFF >/dev/null
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}"

status=0
for target in "${targets[@]}"; do
    corpus="$build/corpus/$target"
    findings="$build/findings/$target"
    mkdir -p "$corpus" "$findings"
    echo "== fuzz_$target for ${seconds}s"
    # Pictures may be decoded up to the 512 MiB limit: allow for that plus the sanitizers.
    if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
        "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
        -malloc_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$target"; then
        echo "fuzz_$target found a fault: see $findings"
        status=1
    fi
done
exit $status
