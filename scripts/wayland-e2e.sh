#!/usr/bin/env bash
# End to end on a real Wayland desktop (scripts/swayrig.sh): a sway key binding runs
# `vimbrel capture screen`, sent as a key press with wtype; the clipboard must then offer
# image/png of the screen's size and the recent-captures folder must hold the new file. Then
# `vimbrel capture area` through its binding shows the area picker, and Esc closes it without
# a capture. Prints the medians of key press → clipboard offer for Vimbrel and for grim
# writing its PNG of the same screen in the same run.
#
#   scripts/wayland-e2e.sh PATH/TO/vimbrel [RUNS]
#
# The capture command can be replaced for a trial of the rig itself:
#   CAPTURE_SCREEN='grim - | wl-copy -t image/png' scripts/wayland-e2e.sh /bin/true
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vimbrel=$(realpath "${1:?usage: $0 PATH/TO/vimbrel [RUNS]}")
runs=${2:-5}
size=${RIG_SIZE_WANTED:-1280x800}

work=$(mktemp -d /tmp/vimbrel-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The rig runs as an unprivileged user, who may not reach a build in a private folder.
cp "$vimbrel" "$work/vimbrel"
# The `vimbrel` client hands the desktop's launch to the full program beside it.
cp "$(dirname "$vimbrel")/vimbrel-app" "$work/vimbrel-app"
chmod 755 "$work/vimbrel-app"
chmod 755 "$work/vimbrel"
vimbrel=$work/vimbrel
screen_cmd=${CAPTURE_SCREEN:-$vimbrel capture screen}
area_cmd=${CAPTURE_AREA:-$vimbrel capture area}
cat >"$work/bindings.conf" <<CONF
bindsym Ctrl+Shift+3 exec $screen_cmd
bindsym Ctrl+Shift+1 exec $area_cmd
for_window [app_id="vimbrel"] floating enable
CONF

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -uo pipefail
vimbrel=$1 runs=$2 size=$3 start_app=$4
fail=0
now() { date +%s%N; }
clipboard_png() { wl-paste -l 2>/dev/null | grep -qx image/png; }
# ms from the key press to an image/png offer on a clipboard we emptied first
press_to_clipboard() {
    wl-copy --clear
    local t0 t1
    t0=$(now)
    wtype -M ctrl -M shift -k "$1" -m shift -m ctrl
    for _ in $(seq 1000); do
        if clipboard_png; then
            t1=$(now)
            echo $(((t1 - t0) / 1000000))
            return 0
        fi
        sleep 0.01
    done
    echo timeout
    return 1
}
# Whether sway shows a client's window full screen (workspaces report full screen too).
picker_up() {
    swaymsg -s "$RIG_SWAY_SOCK" -t get_tree | /usr/bin/python3 -c '
import json, sys
def up(n):
    if n.get("app_id") is not None and n.get("fullscreen_mode") == 1:
        return True
    return any(up(c) for c in n.get("nodes", []) + n.get("floating_nodes", []))
sys.exit(0 if up(json.load(sys.stdin)) else 1)'
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
png_size() { /usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }

if [[ $start_app == yes ]]; then
    "$vimbrel" >"$HOME/vimbrel.log" 2>&1 &
    app=$!
    sleep 3
    kill -0 $app || { echo "vimbrel did not stay up:"; cat "$HOME/vimbrel.log"; exit 1; }
fi

# One capture, checked whole.
marker=$HOME/marker
touch "$marker"
if ms=$(press_to_clipboard 3); then
    wl-paste -t image/png >"$HOME/shot.png"
    got=$(png_size "$HOME/shot.png")
    echo "screen capture: image/png $got on the clipboard after $ms ms"
    [[ $got == "$size" ]] || { echo "FAIL: expected $size"; fail=1; }
    if [[ $start_app == yes ]]; then
        # Written after the clipboard's copy, from the same picture: waited for.
        kept=
        for _ in $(seq 100); do
            kept=$(find "$HOME/.local/share" -name '*.png' -newer "$marker" 2>/dev/null | head -1)
            [[ -n $kept ]] && break
            sleep 0.1
        done
        if [[ -n $kept ]]; then echo "recent captures: $kept"; else echo "FAIL: no file in recent captures"; fail=1; fi
    fi
else
    echo "FAIL: no picture on the clipboard"; fail=1
    [[ -f $HOME/vimbrel.log ]] && sed "s/^/  vimbrel: /" "$HOME/vimbrel.log"
fi

# The area picker comes up and Esc closes it without a capture.
if [[ $start_app == yes ]]; then
    wl-copy --clear
    wtype -M ctrl -M shift -k 1 -m shift -m ctrl
    up=no
    for _ in $(seq 100); do
        if picker_up; then up=yes; break; fi
        sleep 0.05
    done
    [[ $up == yes ]] || { echo "FAIL: no area picker"; fail=1; }
    # The seat has no keyboard until wtype brings its virtual one: a moment for the client to
    # take it before the key.
    wtype -s 1000 -k Escape
    sleep 1
    if picker_up; then echo "FAIL: Esc left the picker up"; fail=1; fi
    clipboard_png && { echo "FAIL: Esc still captured"; fail=1; }
fi

# Key press → clipboard, against grim writing its PNG of the same screen.
ours=() theirs=()
for _ in $(seq "$runs"); do
    sleep 0.3
    ms=$(press_to_clipboard 3) && ours+=("$ms")
    t0=$(now); grim "$HOME/grim.png"; t1=$(now)
    theirs+=($(((t1 - t0) / 1000000)))
done
m1=$(printf '%s\n' "${ours[@]}" | median)
m2=$(printf '%s\n' "${theirs[@]}" | median)
echo "key press to clipboard: median $m1 ms over ${#ours[@]} runs; grim writing its PNG: median $m2 ms"
awk -v a="$m1" -v b="$m2" 'BEGIN { if (b > 0) printf "ratio: %.2f\n", a / b }'
[[ $start_app == yes ]] && kill "$app" 2>/dev/null
exit $fail
INSIDE
chmod 755 "$work/inside.sh"

start_app=yes
[[ -n ${CAPTURE_SCREEN:-} ]] && start_app=no
RIG_SWAY_EXTRA="$work/bindings.conf" "$root/scripts/swayrig.sh" --size "$size" \
    "$work/inside.sh" "$vimbrel" "$runs" "$size" "$start_app"
