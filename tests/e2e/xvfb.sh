# Sourced by the window test and the window benchmark: start_xvfb SIZE WORK
# starts a private X server of that screen size (e.g. 1280x1024) on a free
# display, with its log and display number in the folder WORK, and sets
# xvfb_pid and DISPLAY. -noreset keeps its keyboard state (NumLock) between
# clients. Returns 1 with the log on stderr when the server does not start.
start_xvfb() {
    exec 3>"$2/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset >"$2/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 50); do
        [ -s "$2/display" ] && break
        sleep 0.1
    done
    if ! [ -s "$2/display" ]; then
        cat "$2/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$2/display")"
}
