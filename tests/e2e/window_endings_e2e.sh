#!/bin/bash
# Endings of the window host on a virtual X display: the quit keys on odd and
# even frames (the quitting frame's own page and lines in the trace), SIGHUP,
# SIGINT and SIGTERM in flight, and the window destroyed by another client.
# Each ends by the quit path with the record and the trace whole.
# Usage: window_endings_e2e.sh path/to/skyloom
set -u
skyloom=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
need_tools "the window test" Xvfb xdotool
xvfb_pid=""
in_scratch_home
. "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1024 "$work" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }

field() { sed -n "s/.*\"$1\":\([^,}]*\).*/\1/p" <<< "$2"; }
whole() { [ ! -s "$1" ] || [ "$(tail -c1 "$1" | od -An -c | tr -d ' ')" = '\n' ]; }

run_window() {
    env --default-signal=INT "$skyloom" --window "$@" >out 2>err &
    program_pid=$!
    if ! find_window 10 '^Skyloom$'; then
        fail "no window appeared: $(cat err)"
        kill "$program_pid" 2>/dev/null
        return 1
    fi
}

# The quit keys of a script, on odd and even frames.
for case in "q 7" "Q 8" "<esc> 9" "<esc> 10"; do
    set -- $case
    rm -f t.jsonl
    "$skyloom" --window --keys "x @2 f <up> @$2 $1" --trace t.jsonl >out 2>err
    status=$?
    last=$(tail -n1 t.jsonl)
    page=$(field activePage "$last")
    expected=$(($2 % 2))
    if [ "$status" = 0 ] && [ "$(wc -l < t.jsonl)" = "$2" ] && [ "$page" = "$expected" ] &&
        [ "$(field quit "$last")" = true ] && [[ "$last" == *'"lines":[['* ]]; then
        pass "$1 at frame $2: the quitting frame's page $page and its lines"
    else
        fail "$1 at frame $2: status $status, page '$page', $(wc -l < t.jsonl) lines"
    fi
done

# --screenshot in the window: the frames' exact pages, as the headless host
# draws them; a frame the flight never reached is an error at the end.
rm -f w5.png h5.png never.png
"$skyloom" --window --keys "x @2 f <up> @9 q" --screenshot 5:w5.png >out 2>err
status=$?
"$skyloom" --headless --keys "x @2 f <up> @9 q" --screenshot 5:h5.png >/dev/null 2>&1
if [ "$status" = 0 ] && [ -s w5.png ] && cmp -s w5.png h5.png; then
    pass "--screenshot in the window saves the frame's page as the headless host does"
else
    fail "--screenshot in the window: status $status, $(cat err)"
fi
"$skyloom" --window --keys "x @2 q" --screenshot 50:never.png >out 2>err
status=$?
if [ "$status" = 1 ] && grep -q "no screenshot never.png" err && [ ! -e never.png ]; then
    pass "a window screenshot of a frame that never came: status 1 and why"
else
    fail "a window screenshot of a frame that never came: status $status, $(cat err)"
fi

# Quit signals in flight take the quit path: the farewell, a whole record;
# then the program ends by the signal, so that a shell sees it.
for signal in HUP INT TERM; do
    rm -f r.keys t.jsonl
    run_window --keys "x @5 f @9 a" --record r.keys --trace t.jsonl || continue
    wait_until 20 has_lines t.jsonl 20
    kill -"$signal" "$program_pid"
    wait_program
    status=$?
    if [ "$status" = "$(signal_status "$signal")" ] && grep -q "See ya later!" out &&
        whole r.keys && whole t.jsonl && [ "$(keys_of r.keys)" = "x @5 f @9 a" ] &&
        [[ "$(tail -n1 t.jsonl)" == *'"quit":true}' ]]; then
        pass "SIG$signal in flight: the quit path, record and trace whole"
    else
        fail "SIG$signal in flight: status $status, record '$(cat r.keys)', $(cat err)"
    fi
done

# SIGKILL in flight: the record holds every key read, the trace every frame
# up to the one before, in whole lines.
rm -f r.keys t.jsonl
if run_window --keys "x @5 f @9 a" --record r.keys --trace t.jsonl; then
    wait_until 20 has_lines t.jsonl 40
    kill -KILL "$program_pid"
    wait "$program_pid" 2>/dev/null
    wait_closed r.keys || fail "the guard of r.keys never finished"
    wait_closed t.jsonl || fail "the guard of t.jsonl never finished"
    if [ "$(keys_of r.keys)" = "x @5 f @9 a" ] && whole r.keys && whole t.jsonl &&
        [ "$(wc -l < t.jsonl)" -ge 40 ]; then
        pass "SIGKILL in flight: the record whole, the trace to $(wc -l < t.jsonl) frames"
    else
        fail "SIGKILL in flight: record '$(cat r.keys)', $(wc -l < t.jsonl) trace lines"
    fi
fi

# SIGKILL of the program's whole process group (timeout -s KILL): the record
# still holds every key of the frames before, in whole lines, for the guard
# of each file is in a group of its own.
rm -f r.keys t.jsonl
setsid "$skyloom" --window --keys "x @5 f @9 a @12 <up>" --record r.keys --trace t.jsonl \
    >out 2>err &
program_pid=$!
if wait_until 20 has_lines t.jsonl 40; then
    kill -KILL -- -"$program_pid"
    wait "$program_pid" 2>/dev/null
    wait_closed r.keys || fail "the guard of r.keys never finished"
    wait_closed t.jsonl || fail "the guard of t.jsonl never finished"
    if [ "$(keys_of r.keys)" = "x @5 f @9 a @12 <up>" ] && whole r.keys && whole t.jsonl; then
        pass "SIGKILL of the whole group: every key, $(wc -l < t.jsonl) frames, whole lines"
    else
        fail "SIGKILL of the whole group: record '$(cat r.keys)', $(wc -l < t.jsonl) trace lines"
    fi
else
    fail "the window's flight for the group's SIGKILL never got going: $(cat err)"
    kill -KILL -- -"$program_pid" 2>/dev/null
fi

# The window destroyed by another client.
rm -f r.keys t.jsonl
if run_window --keys "x @5 f" --record r.keys --trace t.jsonl; then
    wait_until 20 has_lines t.jsonl 10
    xdotool windowclose "$(xdotool search --name '^Skyloom$' | head -n1)"
    wait_program
    status=$?
    if [ "$status" = 0 ] && [ "$(wc -l < err)" = 1 ] && grep -q "destroyed" err && whole r.keys &&
        [ "$(keys_of r.keys)" = "x @5 f" ] && whole t.jsonl; then
        pass "the window destroyed from outside: one line, the record whole"
    else
        fail "the window destroyed from outside: status $status, $(cat err)"
    fi
fi

# Pause, as the PC's BIOS had it: no frame passes until the next key, which
# goes nowhere; the title says so meanwhile; the rate measured over the pause
# reads low, as the PC's timer went on.
rm -f r.keys t.jsonl
window_title() {
    xdotool getwindowname "$(xdotool search --name '^Skyloom' | head -n1)"
}
title_is() { [ "$(window_title)" = "$1" ]; }
if run_window --keys "x" --record r.keys --trace t.jsonl; then
    wait_until 20 has_lines t.jsonl 40
    xdotool key Pause
    wait_until 10 title_is "Skyloom (paused)"
    title=$(window_title)
    paused_at=$(wc -l < t.jsonl)
    # The pause itself lasts a while: the rate sampled over it reads low.
    sleep 1.5
    xdotool key x
    wait_until 10 has_lines t.jsonl $((paused_at + 60))
    xdotool key q
    wait_program
    status=$?
    if [ "$status" = 0 ] && [ "$title" = "Skyloom (paused)" ] && [[ $(keys_of r.keys) =~ ^x\ @[0-9]+\ q$ ]] &&
        grep -qE '"rateText":"[1-5]?[0-9]\.' t.jsonl; then
        pass "Pause: the title '$title', no key passed on, the rate low after it"
    else
        fail "Pause: status $status, title '$title', record '$(cat r.keys)'"
    fi
fi

[ "$failures" -eq 0 ] || exit 1
echo "all window endings behave"
