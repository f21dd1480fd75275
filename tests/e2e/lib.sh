# Sourced by the end-to-end tests: failures counted and passes said, and the
# tools a test needs, where a missing one skips the test (status 77) or,
# under CI, fails it.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

# need_tools WHAT TOOL...: WHAT names the test in the message.
need_tools() {
    local what=$1 tool
    shift
    for tool in "$@"; do
        command -v "$tool" >/dev/null && continue
        if [ "${CI:-}" = "true" ]; then
            echo "FAIL: $tool is needed for $what" >&2
            exit 1
        fi
        echo "SKIP: $tool is not installed" >&2
        exit 77
    done
}

# wait_closed FILE: waits (up to 10 s) until no process holds FILE open,
# such as the guard that finishes a record file after its program was
# killed; false when one still does.
nobody_holds() {
    [ -z "$(find /proc/[0-9]*/fd -lname "$1" 2>/dev/null | head -1)" ]
}
wait_closed() {
    wait_until 10 nobody_holds "$(realpath "$1")"
}

# find_window SECONDS PATTERN: waits until a visible window's name matches
# PATTERN and sets window to it; false when SECONDS pass first. xdotool's
# own --sync gives up at the first X error, such as a window that closes
# while it looks (a program's probe window at start), so each look is one
# try of its own.
find_window() {
    local limit=$1 pattern=$2
    window=""
    wait_until "$limit" window_named "$pattern"
}
window_named() {
    window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$window" ]
}
# focused: the window find_window found has the keyboard's focus.
focused() { [ "$(xdotool getwindowfocus 2>/dev/null)" = "$window" ]; }

# keys_of FILE: a key script's tokens on one line, however its lines fall
# (a host on the real clock ends a line at every frame that had keys).
keys_of() {
    tr -s ' \n' '  ' < "$1" | sed 's/^ //; s/ $//'
}
# keys_read FILE: the keys a key record holds, without its frame numbers;
# reads FILE KEYS: they are KEYS.
keys_read() { keys_of "$1" | tr ' ' '\n' | grep -v '^@' | paste -sd' '; }
reads() { [ -f "$1" ] && [ "$(keys_read "$1")" = "$2" ]; }

# wait_until SECONDS COMMAND...: runs COMMAND until it succeeds, false when
# SECONDS pass first. A test waits for what it needs, never a fixed time.
wait_until() {
    local limit=$1 tries=0
    shift
    until "$@"; do
        sleep 0.05
        tries=$((tries + 1))
        [ "$tries" -lt $((limit * 20)) ] || return 1
    done
}

# has_lines FILE N: FILE holds at least N complete lines.
has_lines() {
    [ -f "$1" ] && [ "$(wc -l < "$1")" -ge "$2" ]
}

# signal_status NAME: the status a shell sees for a program ended by SIGNAME.
signal_status() {
    echo $((128 + $(kill -l "$1")))
}

# in_scratch_home: the test works in a scratch folder ($work), removed at the
# end with every process of $program_pid, $big_pid, $wm_pid and $xvfb_pid
# killed, and gives the program a home of its own there, so that the window's
# settings and captures stay in the test.
in_scratch_home() {
    work=$(mktemp -d)
    trap 'for p in ${program_pid:-} ${big_pid:-} ${wm_pid:-} ${xvfb_pid:-}; do
        kill "$p" 2>/dev/null; done; rm -rf "$work"' EXIT
    cd "$work" || exit 1
    export HOME="$work/home"
    unset XDG_CONFIG_HOME
    mkdir -p "$HOME"
}

# wait_program [SECONDS]: waits (30 s unless told) for the program of
# $program_pid to end, killing it when it does not; returns its status.
program_ended() { ! kill -0 "$program_pid" 2>/dev/null; }
wait_program() {
    local status
    if ! wait_until "${1:-30}" program_ended; then
        fail "the program did not end"
        kill -KILL "$program_pid"
    fi
    wait "$program_pid"
    status=$?
    program_pid=""
    return $status
}
