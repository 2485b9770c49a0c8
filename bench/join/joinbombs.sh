#!/usr/bin/env bash
# Peak memory of the join command on five small PNG files that each declare a picture of
# 10000 x 8000 pixels (all five fit the join's decode budget; each is read shrunk to the
# editing size), measured with /usr/bin/time -v:
#   bench/join/joinbombs.sh BUILD_DIR [PROGRAM]
# PROGRAM defaults to BUILD_DIR/src/app/vimbrel (give another build's to compare).
set -euo pipefail
build=${1:?build directory}
program=${2:-$build/src/app/vimbrel}
[ -x "$program" ] || cmake --build "$build" -j2 --target vimbrel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work" <<'PY'
import struct, sys, zlib

def chunk(kind, body):
    return (struct.pack('>I', len(body)) + kind + body
            + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))

def bomb(path, width, height):
    row = (width + 7) // 8 + 1  # one bit a pixel, grey, each row led by its filter byte
    z = zlib.compressobj(9)
    data = bytearray()
    zeros = bytes(row * 256)
    left = height
    while left:
        n = min(left, 256)
        data += z.compress(zeros[: n * row])
        left -= n
    data += z.flush()
    header = struct.pack('>IIBBBBB', width, height, 1, 0, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', bytes(data))
                + chunk(b'IEND', b''))

for i in range(5):
    bomb(f'{sys.argv[1]}/bomb-{i}.png', 10000, 8000)
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
QT_QPA_PLATFORM=offscreen /usr/bin/time -v "$program" join "$work"/bomb-*.png --output "$work/out.png" \
    >"$work/out" 2>"$work/time"
tail -1 "$work/out"
echo
grep -E "Maximum resident|Elapsed" "$work/time"
