#!/usr/bin/env bash
# End to end on KDE Plasma (scripts/kderig.sh): Vimbrel's tray icon must be registered with the
# panel, its global shortcuts bound through the GlobalShortcuts portal without a settings window,
# and Ctrl+Shift+3 pressed while another program is in front must put image/png on the clipboard
# (which only the portal's Activated signal can start), with the new file in recent captures and
# the portal's own file gone from ~/Pictures while the user's files stay. The window capture
# opens KDE's dialog: Esc there must end quietly (the next capture still runs, which a failure
# alert would hold). Prints the medians of `vimbrel capture screen` → image/png against
# `spectacle -b -n -o FILE`, and of the key → image/png, with the load averages they were taken at.
#
#   scripts/kde-e2e.sh PATH/TO/vimbrel PATH/TO/kdekeys [RUNS]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
vimbrel=$(realpath "${1:?usage: $0 PATH/TO/vimbrel PATH/TO/kdekeys [RUNS]}")
keys=${2:?usage: $0 PATH/TO/vimbrel PATH/TO/kdekeys [RUNS]}
runs=${3:-5}
size=1280x800
[[ -x $keys ]] || { echo "kde-e2e: no key program (kdekeys needs plasma-wayland-protocols; see scripts/packages.txt)" >&2; exit 77; }
for tool in wl-copy wl-paste dbus-monitor; do
    command -v "$tool" >/dev/null || { echo "kde-e2e: $tool is missing (see scripts/packages.txt)" >&2; exit 77; }
done
/usr/bin/python3 -c 'import gi; gi.require_version("Gtk", "3.0")' 2>/dev/null ||
    { echo "kde-e2e: python3-gi with GTK 3 is missing" >&2; exit 77; }

work=$(mktemp -d /tmp/vimbrel-kde-e2e.XXXXXX)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
cp "$vimbrel" "$work/vimbrel"
# The `vimbrel` client hands the desktop's launch to the full program beside it.
cp "$(dirname "$vimbrel")/vimbrel-app" "$work/vimbrel-app"
chmod 755 "$work/vimbrel-app"
cp "$root/tests/platform/support/otherwindow.py" "$work/"
chmod 755 "$work/vimbrel" "$work/otherwindow.py"

cat >"$work/inside.sh" <<'INSIDE'
#!/usr/bin/env bash
set -uo pipefail
vimbrel=$1 runs=$2 size=$3 here=$(dirname "$0")
fail=0
now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {if (NR) print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
png_size() { /usr/bin/python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1" 2>/dev/null; }
# KWin offers data control to every client: wl-paste reads the clipboard without the focus. (It
# sends no selection event while the clipboard is empty, and wl-paste would wait: the clipboard is
# set to text before each capture, never cleared.)
png_offered() { timeout 2 wl-paste -l 2>/dev/null | grep -qx image/png; }
reset_clipboard() {
    echo text | wl-copy
    for _ in $(seq 100); do png_offered || return 0; sleep 0.02; done
}
# ms since $1 (ns) to an image/png offer, or "none" after $2 s
wait_png() {
    local end=$(($1 + ${2:-10} * 1000000000))
    while [[ $(now) -lt $end ]]; do
        if png_offered; then echo $((($(now) - $1) / 1000000)); return 0; fi
        sleep 0.01
    done
    echo none
    return 1
}
coproc KEYS { "$RIG_KEYS"; }
read -r -t 10 line <&"${KEYS[0]}"
[[ ${line:-} == ready ]] || { echo "kde-e2e: KWin let no program press keys" >&2; exit 77; }
# Presses a chord of evdev codes (29 Ctrl, 42 Shift, 2.. the digits 1.., 1 Esc); the time in ns.
press() { echo "$1" >&"${KEYS[1]}"; read -r t <&"${KEYS[0]}"; echo "$t"; }
say_log() { sed 's/^/  vimbrel: /' "$HOME/vimbrel.log"; }
load() { cut -d' ' -f1-3 /proc/loadavg; }
# The portal's files (KDE's "Screenshot_20240131_101500.png") made since $1.
portal_files() {
    find "$HOME" -maxdepth 3 -newer "$1" -regextype posix-extended \
        -regex '.*/Screenshot([-_][0-9][0-9_-]*)?\.png' -not -path '*/vimbrel/*' 2>/dev/null
}
no_portal_files() {
    local stray
    stray=$(portal_files "$1")
    if [[ -n $stray ]]; then echo "FAIL: the portal's file was left: $stray"; fail=1; else echo "no portal file left $2"; fi
}
ctrl_shift_3=29+42+4 ctrl_shift_2=29+42+3 escape=1

# The user's own picture, named as KDE's portal names its files, made long ago.
touch -d 2020-01-01 "$HOME/Pictures/Screenshot_20200101_000000.png"

"$vimbrel" >"$HOME/vimbrel.log" 2>&1 &
app=$!
for _ in $(seq 300); do
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
        -m org.freedesktop.DBus.NameHasOwner org.vimbrel.Vimbrel 2>/dev/null | grep -q true && break
    kill -0 $app 2>/dev/null || break
    sleep 0.1
done
kill -0 $app 2>/dev/null || { echo "FAIL: vimbrel did not stay up"; say_log; exit 1; }

# The tray icon: a StatusNotifierItem of our process, registered where the panel's tray shows it.
ours_in_tray() {
    local item name pid
    for item in $(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
        -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
        RegisteredStatusNotifierItems 2>/dev/null | grep -o "'[^']*'" | tr -d "'"); do
        name=${item%%/*}
        pid=$(gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus \
            -m org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -1)
        [[ $pid == "$app" ]] && return 0
    done
    return 1
}
for _ in $(seq 100); do ours_in_tray && break; sleep 0.1; done
host=$(gdbus call --session -d org.kde.StatusNotifierWatcher -o /StatusNotifierWatcher \
    -m org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
    IsStatusNotifierHostRegistered 2>/dev/null)
if ours_in_tray && [[ $host == "(<true>,)" ]]; then
    echo "tray icon registered with the panel's tray"
else
    echo "FAIL: no tray icon of ours (host registered: $host)"; fail=1
fi

# Another program in front.
/usr/bin/python3 "$here/otherwindow.py" 600 >"$HOME/other.out" 2>/dev/null &
for _ in $(seq 300); do grep -q focused "$HOME/other.out" && break; sleep 0.1; done
grep -q focused "$HOME/other.out" || { echo "FAIL: the other program never had the focus"; exit 1; }

# Ctrl+Shift+3: only the portal's Activated signal can start this capture. The shortcuts are
# bound a moment after start: pressed again until one lands, for a while.
marker=$HOME/marker
touch -d '-2 seconds' "$marker"
reset_clipboard
ms=none
for attempt in 1 2 3 4 5; do
    t0=$(press $ctrl_shift_3)
    ms=$(wait_png "$t0" 4) && break
done
if [[ $ms != none ]]; then
    echo "key Ctrl+Shift+3 with another program in front: image/png after $ms ms (press $attempt)"
    wl-paste -t image/png >"$HOME/shot.png" 2>/dev/null
    got=$(png_size "$HOME/shot.png")
    [[ $got == "$size" ]] || { echo "FAIL: the clipboard's PNG is '$got', expected $size"; fail=1; }
else
    echo "FAIL: the global shortcut did not capture"; say_log; fail=1
fi
if pgrep -u "$(id -u)" -x systemsettings >/dev/null || pgrep -u "$(id -u)" -x systemsettings5 >/dev/null ||
    pgrep -u "$(id -u)" -x kcmshell5 >/dev/null; then
    echo "FAIL: a System Settings window was opened"; fail=1
fi
# Written after the clipboard's copy, from the same picture: waited for.
kept=
for _ in $(seq 100); do
    kept=$(find "$HOME/.local/share/vimbrel" -name '*.png' -newer "$marker" 2>/dev/null | head -1)
    [[ -n $kept ]] && break
    sleep 0.1
done
if [[ -n $kept ]]; then echo "recent captures: ${kept##*/}"; else echo "FAIL: no file in recent captures"; fail=1; fi

# The window capture opens KDE's dialog; Esc cancels it, quietly.
dbus-monitor --session "type='signal',interface='org.freedesktop.portal.Request',member='Response'" \
    >"$HOME/responses" 2>/dev/null &
monitor=$!
sleep 0.5
press $ctrl_shift_2 >/dev/null
answered=no
for _ in $(seq 60); do
    sleep 0.5
    if grep -q 'uint32' "$HOME/responses"; then answered=yes; break; fi
    press $escape >/dev/null
done
kill $monitor 2>/dev/null
if [[ $answered != yes ]]; then
    echo "FAIL: the window capture's dialog never answered"; fail=1
else
    echo "window capture cancelled in KDE's dialog: response $(grep -o 'uint32 [0-9]*' "$HOME/responses" | head -1)"
    reset_clipboard
    t0=$(press $ctrl_shift_3)
    if ms=$(wait_png "$t0" 10); then
        echo "no alert after the cancel: the next capture took $ms ms"
    else
        echo "FAIL: no capture after the cancel (an alert is up?)"; say_log; fail=1
    fi
fi
# Looked for once a later capture has come through: a file the first capture left late is there
# by now.
no_portal_files "$marker" "after the first capture"
[[ -f $HOME/Pictures/Screenshot_20200101_000000.png ]] || { echo "FAIL: the user's own picture was removed"; fail=1; }

# `vimbrel capture screen` → image/png against spectacle writing its file, then the key.
ours=() theirs=() keyed=()
for i in $(seq "$runs"); do
    sleep 0.5
    reset_clipboard
    t0=$(now)
    "$vimbrel" capture screen
    ms=$(wait_png "$t0") && ours+=("$ms")
    line="  run $i: vimbrel capture screen $ms ms"
    if command -v spectacle >/dev/null; then
        t0=$(now); spectacle -b -n -o "$HOME/spectacle.png" >/dev/null 2>&1; t1=$(now)
        theirs+=($(((t1 - t0) / 1000000)))
        line+=", spectacle -b -n -o ${theirs[-1]} ms"
    fi
    sleep 0.5
    reset_clipboard
    t0=$(press $ctrl_shift_3)
    ms=$(wait_png "$t0") && keyed+=("$ms")
    echo "$line, key $ms ms (load $(load))"
done
m1=$(printf '%s\n' "${ours[@]}" | median)
m3=$(printf '%s\n' "${keyed[@]}" | median)
echo "vimbrel capture screen to image/png: median $m1 ms (${#ours[@]} of $runs); Ctrl+Shift+3 to image/png: median $m3 ms (${#keyed[@]} of $runs)"
if [[ ${#theirs[@]} -gt 0 ]]; then
    m2=$(printf '%s\n' "${theirs[@]}" | median)
    echo "spectacle -b -n -o FILE: median $m2 ms"
    awk -v a="$m1" -v b="$m2" -v k="$m3" -v l="$(load)" \
        'BEGIN { if (b > 0) printf "ratio command/spectacle: %.2f, key/spectacle: %.2f (load %s)\n", a / b, k / b, l }'
fi
[[ ${#ours[@]} -eq $runs && ${#keyed[@]} -eq $runs ]] || { echo "FAIL: not every capture reached the clipboard"; fail=1; }

"$vimbrel" quit
wait $app 2>/dev/null
# Every capture of the session has come and gone: none left its file.
no_portal_files "$marker" "after every capture"
exec {KEYS[1]}>&-
exit $fail
INSIDE
chmod 755 "$work/inside.sh"

"$root/scripts/kderig.sh" --size "$size" --keys "$keys" \
    "$work/inside.sh" "$work/vimbrel" "$runs" "$size"
