#!/usr/bin/env bash
# Sets up, builds and starts Vimbrel. Arguments are passed on to the program.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
exec "$root/build/src/app/vimbrel" "$@"
