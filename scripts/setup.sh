#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are missing (through sudo when
# not root), then configures and builds Vimbrel into build/ with at most two jobs.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

"$root/scripts/install-packages.sh"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j2
