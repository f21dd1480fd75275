# Sourced by the window test and the window benchmark: start_xvfb SIZE WORK
# starts a private X server of that screen size (e.g. 1280x1024) on a free
# display, with its log and display number in the folder WORK, and sets
# xvfb_pid and DISPLAY. -noreset keeps its keyboard state (NumLock) between
# clients. Returns 1 with the log on stderr when the server does not start.
start_xvfb() {
    # The server writes its display number once it takes clients: read
    # through a pipe, which ends at once if the server ends first.
    local fifo="$2/display.fifo" number=""
    rm -f "$fifo" "$2/display"
    mkfifo "$fifo" || return 1
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp -noreset 3>"$fifo" >"$2/xvfb.log" 2>&1 &
    xvfb_pid=$!
    read -r -t 30 number <"$fifo"
    rm -f "$fifo"
    if [ -z "$number" ]; then
        echo "Xvfb gave no display number (it ended, or 30 s passed):" >&2
        cat "$2/xvfb.log" >&2
        return 1
    fi
    echo "$number" >"$2/display"
    export DISPLAY=":$number"
}
