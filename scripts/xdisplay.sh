# Sourced by the scripts that need a private X display. start_xdisplay WxH starts Xvfb on a free
# display with openbox, exports DISPLAY, and stops both when the script exits (EXIT trap; add
# your own cleanup to xdisplay_cleanup_extra).
xdisplay_pids=()
xdisplay_cleanup_extra=""
xdisplay_cleanup() {
    [ -n "$xdisplay_cleanup_extra" ] && eval "$xdisplay_cleanup_extra"
    for pid in "${xdisplay_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap xdisplay_cleanup EXIT

start_xdisplay() {
    local displayfile
    displayfile=$(mktemp)
    Xvfb -displayfd 1 -screen 0 "${1}x24" -nolisten tcp -noreset >"$displayfile" 2>/dev/null &
    xdisplay_pids+=($!)
    for _ in $(seq 100); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$displayfile")"
    rm -f "$displayfile"
    openbox >/dev/null 2>&1 &
    xdisplay_pids+=($!)
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.05
    done
    sleep 0.5 # openbox announces itself before it has finished setting up
}
