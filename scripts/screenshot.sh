#!/usr/bin/env bash
# Takes the README's picture of the editor window with the demo loaded, on a private Xvfb
# display with openbox: docs/editor.png. Builds first (scripts/setup.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh" >/dev/null
command -v import >/dev/null || { sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo; $sudo apt-get install -y -qq imagemagick; }
source "$root/scripts/xdisplay.sh"
start_xdisplay 1600x1000

data=$(mktemp -d)
xdisplay_cleanup_extra='rm -rf "$data"'
XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data" "$root/build/src/app/vimbrel" -demo >/dev/null 2>&1 &
xdisplay_pids+=($!)
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^Vimbrel$' 2>/dev/null | head -n1) && [ -n "$window" ] && break
    sleep 0.1
done
sleep 2 # the blur and pixelate pieces are made in the background
mkdir -p "$root/docs"
import -window "$window" "$root/docs/editor.png"
echo "Wrote docs/editor.png"
