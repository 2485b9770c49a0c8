#!/usr/bin/env bash
# End to end on GNOME Shell (scripts/gnomerig.sh): with another program's window in front, a
# GNOME custom key binding runs `vimbrel capture screen`; the clipboard must then offer image/png
# to X11 and to Wayland programs, the recent-captures folder must hold the new file, and the
# portal's own file must be gone while the user's files of the same kind stay. The window
# capture opens GNOME's dialog: Esc there must end quietly (the next capture still runs, which a
# failure alert would hold). The area picker must cover the whole screen, GNOME's top bar
# included, also when called up from the Activities overview, and take a drag from its top row.
# Prints the medians of key press → image/png offer for Vimbrel and for GNOME's own Shift+Print
# in the same session, with the load averages they were taken at. The offer is seen by
# CLIPWATCH (tests/platform/support/clipwatch.c) the moment the clipboard's owner changes, or
# without it by asking with xclip every 10 ms.
#
#   scripts/gnome-e2e.sh PATH/TO/vimbrel [RUNS [CLIPWATCH]]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vimbrel=$(realpath "${1:?usage: $0 PATH/TO/vimbrel [RUNS]}")
runs=${2:-5}
clipwatch=${3:-}
size=1280x800
for tool in xclip wl-paste dbus-monitor; do
    command -v "$tool" >/dev/null || { echo "gnome-e2e: $tool is missing (see scripts/packages.txt)" >&2; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "gnome-e2e: python3-gi with GTK 3 is missing" >&2; exit 77; }

work=$(mktemp -d /tmp/vimbrel-gnome-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# The rig runs as an unprivileged user, who may not reach a build in a private folder.
cp "$vimbrel" "$work/vimbrel"
# The `vimbrel` client hands the desktop's launch to the full program beside it.
cp "$(dirname "$vimbrel")/vimbrel-app" "$work/vimbrel-app"
chmod 755 "$work/vimbrel-app"
cp "$root/tests/platform/support/otherwindow.py" "$root/tests/platform/support/topbar.py" "$work/"
watch=
if [[ -n $clipwatch ]]; then
    cp "$clipwatch" "$work/clipwatch" && chmod 755 "$work/clipwatch" && watch=$work/clipwatch
fi
chmod 755 "$work/vimbrel" "$work/otherwindow.py" "$work/topbar.py"

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -uo pipefail
vimbrel=$1 runs=$2 size=$3 watch=${4:-} here=$(dirname "$0")
fail=0
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
png_size() { /usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1" 2>/dev/null; }
key() { DISPLAY=$RIG_HOST_DISPLAY xdotool key "$1"; }
# Read through Xwayland: an X11 client reads the clipboard without the focus.
# (Within 2 s: Xwayland's bridge to the Wayland clipboard, after GNOME's Shift+Print, has been
# seen to leave a request unanswered for good.)
png_offered() { timeout 2 xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; }
reset_clipboard() {
    echo text | xclip -selection clipboard -i >/dev/null 2>&1
    for _ in $(seq 100); do png_offered || return 0; sleep 0.02; done
}
# ms from the key to an image/png offer, or "none" after $2 s
key_to_png() {
    reset_clipboard
    local t0 end seen
    if [[ -n $watch ]]; then
        # Told at once of the new owner, which is asked for its types there and then.
        coproc WATCH { "$watch" image/png "${2:-10}"; }
        read -r -u "${WATCH[0]}" _
        t0=$(now)
        key "$1"
        seen=none
        read -r -u "${WATCH[0]}" seen
        wait "$WATCH_PID" 2>/dev/null
        if [[ $seen =~ ^[0-9]+$ ]]; then echo $(((seen - t0) / 1000000)); return 0; fi
        echo none
        return 1
    fi
    t0=$(now)
    key "$1"
    end=$((t0 + ${2:-10} * 1000000000))
    while [[ $(now) -lt $end ]]; do
        if png_offered; then echo $((($(now) - t0) / 1000000)); return 0; fi
        sleep 0.01
    done
    echo none
    return 1
}
say_log() { sed 's/^/  vimbrel: /' "$HOME/vimbrel.log"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The portal's files (GNOME's "Screenshot.png", "Screenshot-2.png") made since $1, wherever the
# portal may put them; GNOME's own Shift+Print names its files otherwise.
portal_files() {
    find "$HOME" -maxdepth 3 -newer "$1" -regextype posix-extended \
        -regex '.*/Screenshot([-_][0-9][0-9_-]*)?\.png' -not -path '*/vimbrel/*' 2>/dev/null
}
no_portal_files() {
    local stray
    stray=$(portal_files "$1")
    if [[ -n $stray ]]; then echo "FAIL: the portal's file was left: $stray"; fail=1; else echo "no portal file left $2"; fi
}
# The brightest pixel where the top bar shows its "Activities" label, as the desktop shows it.
bar_light() { GDK_BACKEND=x11 DISPLAY=$RIG_HOST_DISPLAY /usr/bin/python3 "$here/topbar.py"; }

# The user's own pictures named as GNOME's portal names its files, made long ago.
touch -d 2020-01-01 "$HOME/Screenshot.png" "$HOME/Screenshot-7.png"

"$vimbrel" >"$HOME/vimbrel.log" 2>&1 &
app=$!
for _ in $(seq 300); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.vimbrel.Vimbrel 2>/dev/null | grep -q true && break
    kill -0 $app 2>/dev/null || break
    sleep 0.1
done
kill -0 $app 2>/dev/null || { echo "FAIL: vimbrel did not stay up"; say_log; exit 1; }
grep -q systemTrayWindowChanged "$HOME/vimbrel.log" && { echo "FAIL: Qt's tray warning at start"; fail=1; }

# Another program in front.
/usr/bin/python3 "$here/otherwindow.py" 600 >"$HOME/other.out" 2>/dev/null &
for _ in $(seq 300); do grep -q focused "$HOME/other.out" && break; sleep 0.1; done
grep -q focused "$HOME/other.out" || { echo "FAIL: the other program never had the focus"; exit 1; }

# One capture from the bound key, checked whole.
marker=$HOME/marker
touch -d '-2 seconds' "$marker"
if ms=$(key_to_png ctrl+shift+3); then
    echo "key Ctrl+Shift+3 with another program in front: image/png on the clipboard after $ms ms"
    timeout 10 xclip -o -selection clipboard -t image/png >"$HOME/x11.png" 2>/dev/null
    got=$(png_size "$HOME/x11.png")
    [[ $got == "$size" ]] || { echo "FAIL: the clipboard's PNG is '$got', expected $size"; fail=1; }
else
    echo "FAIL: no picture on the clipboard"; say_log; fail=1
fi
# Written after the clipboard's copy, from the same picture: waited for.
kept=
for _ in $(seq 100); do
    kept=$(find "$HOME/.local/share/vimbrel" -name '*.png' -newer "$marker" 2>/dev/null | head -1)
    [[ -n $kept ]] && break
    sleep 0.1
done
if [[ -n $kept ]]; then echo "recent captures: ${kept##*/}"; else echo "FAIL: no file in recent captures"; fail=1; fi

# The window capture opens GNOME's dialog; Esc cancels it, quietly.
dbus-monitor --session "type='signal',interface='org.freedesktop.portal.Request',member='Response'" \
    >"$HOME/responses" 2>/dev/null &
monitor=$!
sleep 0.5
key ctrl+shift+2
answered=no
for _ in $(seq 60); do
    sleep 0.5
    if grep -q 'uint32' "$HOME/responses"; then answered=yes; break; fi
    key Escape
done
kill $monitor 2>/dev/null
if [[ $answered != yes ]]; then
    echo "FAIL: the window capture's dialog never answered"; fail=1
else
    echo "window capture cancelled in GNOME's dialog: response $(grep -o 'uint32 [0-9]*' "$HOME/responses" | head -1)"
    # A failure alert would be up now and hold every capture after it.
    if ms=$(key_to_png ctrl+shift+3); then
        echo "no alert after the cancel: the next capture took $ms ms"
    else
        echo "FAIL: no capture after the cancel (an alert is up?)"; say_log; fail=1
    fi
fi
# Looked for once a later capture has come through: a file the first capture left late is there
# by now.
no_portal_files "$marker" "after the first capture"
for own in Screenshot.png Screenshot-7.png; do
    [[ -f $HOME/$own ]] || { echo "FAIL: the user's own $own was removed"; fail=1; }
done

# The area picker covers the whole screen, GNOME's top bar included: its light label is then
# seen only dimmed, and a drag from the screen's top row, over the bar's Activities label, picks.
# (Not from the corner's own 3 x 3 pixels: where the shell has no pointer barriers, as nested,
# its hot corner is an actor there, above every window.)
DISPLAY=$RIG_HOST_DISPLAY xdotool mousemove 640 400
light=$(bar_light)
reset_clipboard
key ctrl+shift+1
covered=no
for _ in $(seq 100); do
    dimmed=$(bar_light)
    if [[ -n $dimmed && -n $light && $dimmed -le $((light - 30)) ]]; then covered=yes; break; fi
    sleep 0.1
done
if [[ $covered == yes ]]; then
    echo "area picker over the top bar: its label at $dimmed of $light"
else
    echo "FAIL: the area picker does not cover the top bar (label at ${dimmed:-?} of ${light:-?})"; fail=1
fi
# Dragged again while nothing came of it, a few times: on a loaded machine the shell has been seen
# to drop a press that came at once after the picker showed.
picked=none
for _ in 1 2 3; do
    DISPLAY=$RIG_HOST_DISPLAY xdotool mousemove 10 0 mousedown 1 mousemove 90 60 mousemove 170 120 mouseup 1
    for _ in $(seq 150); do png_offered && { picked=yes; break; }; sleep 0.02; done
    [[ $picked == yes ]] && break
done
DISPLAY=$RIG_HOST_DISPLAY xdotool mousemove 640 400
if [[ $picked == yes ]]; then
    timeout 10 xclip -o -selection clipboard -t image/png >"$HOME/area.png" 2>/dev/null
    got=$(png_size "$HOME/area.png")
    if [[ $got == 160x120 ]]; then echo "area picked from the top row: $got"
    else echo "FAIL: the area picked from the top row is '$got', expected 160x120"; fail=1; fi
else
    echo "FAIL: no area picked from the top row"; say_log; fail=1
    key Escape
fi

# From GNOME's Activities overview, which shows every window small, a full-screen one too: the
# overview is closed before the picture is taken, and the picker covers the screen as above.
overview() {
    gdbus call --session -d org.gnome.Shell -o /org/gnome/Shell \
        -m org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive 2>/dev/null
}
key super
for _ in $(seq 100); do [[ $(overview) == "(<true>,)" ]] && break; sleep 0.05; done
if [[ $(overview) != "(<true>,)" ]]; then
    echo "FAIL: GNOME's overview did not open"; fail=1
else
    key ctrl+shift+1
    covered=no
    for _ in $(seq 100); do
        dimmed=$(bar_light)
        if [[ -n $dimmed && $dimmed -le $((light - 30)) ]]; then covered=yes; break; fi
        sleep 0.1
    done
    if [[ $covered == yes && $(overview) == "(<false>,)" ]]; then
        echo "area picker from the overview: the overview closed, the picker over the top bar"
    else
        echo "FAIL: the area picker from the overview (overview $(overview), label at ${dimmed:-?} of $light)"; fail=1
    fi
    key Escape
    for _ in $(seq 100); do [[ $(bar_light) -ge $((light - 10)) ]] && break; sleep 0.1; done
fi

# Key press → image/png: Vimbrel's binding against GNOME's own Shift+Print, alternating.
ours=() theirs=()
for i in $(seq "$runs"); do
    sleep 0.5
    ms=$(key_to_png ctrl+shift+3) && ours+=("$ms")
    sleep 0.5
    ms2=$(key_to_png shift+Print) && theirs+=("$ms2")
    echo "  run $i: vimbrel $ms ms, Shift+Print $ms2 ms (load $(load))"
done
m1=$(printf '%s\n' "${ours[@]}" | median)
m2=$(printf '%s\n' "${theirs[@]}" | median)
echo "key press to image/png: vimbrel median $m1 ms (${#ours[@]} of $runs), GNOME's Shift+Print median $m2 ms (${#theirs[@]} of $runs)"
awk -v a="$m1" -v b="$m2" -v l="$(load)" 'BEGIN { if (b > 0) printf "ratio key/Shift+Print: %.2f (load %s)\n", a / b, l }'
[[ ${#ours[@]} -eq $runs ]] || { echo "FAIL: not every key press reached the clipboard"; fail=1; }

# A Wayland program pastes what Vimbrel put on the clipboard (mutter hands it over).
# The clipboard is emptied first and the offer awaited, so the paste cannot be of an earlier picture
# (the last one above was GNOME's own).
if key_to_png ctrl+shift+3 >/dev/null && timeout 20 wl-paste -t image/png >"$HOME/wayland.png" 2>/dev/null &&
    [[ $(png_size "$HOME/wayland.png") == "$size" ]]; then
    echo "a Wayland program pasted image/png $size"
else
    echo "FAIL: a Wayland program got no image/png ($(timeout 10 wl-paste -l 2>&1 | tr '\n' ' '))"; fail=1
fi

"$vimbrel" quit
wait $app 2>/dev/null
# Every capture of the session has come and gone: none left its file.
no_portal_files "$marker" "after every capture"
exit $fail
INSIDE
chmod 755 "$work/inside.sh"

"$root/scripts/gnomerig.sh" --size "$size" \
    --bind "<Control><Shift>3 $work/vimbrel capture screen" \
    --bind "<Control><Shift>2 $work/vimbrel capture window" \
    --bind "<Control><Shift>1 $work/vimbrel capture area" \
    "$work/inside.sh" "$work/vimbrel" "$runs" "$size" "$watch"
