#!/usr/bin/env bash
# The terminal host end to end, in tmux panes: the title and the start prompt
# as text, the flight in braille that follows the keys, the keys as the
# window sends them, every way out (Q, Esc, Ctrl+C, SIGTERM, SIGHUP) leaving
# the terminal restored with the farewell on the normal screen, small panes,
# a resize during the flight, and the ASCII picture outside UTF-8 locales;
# then a table of endings: Ctrl+\ and Ctrl+S as keys, the fatal signals,
# Ctrl+Z and going on (every mode set again), and the pane killed under a
# shell that ignores SIGHUP; an arrow split by a slow link, with and without
# ESCDELAY; and a terminal type unknown here named, one with "unknown" in
# its name not.
# Usage: terminal_e2e.sh path/to/skyloom
set -euo pipefail
# keys_of and signal_status; fail and skip are this script's own, below.
. "$(dirname "$0")/lib.sh"

binary=$(realpath "$1")

skip() {
    if [[ -n "${CI:-}" ]]; then
        echo "FAIL: $*" >&2
        exit 1
    fi
    echo "SKIP: $*"
    exit 77
}
command -v tmux > /dev/null || skip "tmux is not installed"

work=$(mktemp -d)
socket="skyloom-e2e-$$-0"
tmux_() { tmux -L "$socket" -f /dev/null "$@"; }
# newServer: the tmux server so far killed, and a new socket for the next
# one. A client that starts while a killed server is still shutting down
# can reach it, and fail with "server exited unexpectedly"; so no server's
# socket is used twice.
newServer() {
    tmux_ kill-server 2> /dev/null || true
    socket="skyloom-e2e-$$-$((${socket##*-} + 1))"
}
cleanup() {
    tmux_ kill-server 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export LC_ALL=C.UTF-8  # for grep and tmux's own output here
# Braille (U+2800 to U+28FF) in UTF-8: the bytes E2, A0 to A3, and one more.
braille=$'\xe2[\xa0-\xa3]'

pane() { tmux_ capture-pane -p -t skyloom; }

fail() {
    echo "FAIL: $*" >&2
    echo "--- pane:" >&2
    pane >&2 2> /dev/null || true
    [[ -s "$work/stderr.txt" ]] && { echo "--- stderr:" >&2; cat "$work/stderr.txt" >&2; }
    exit 1
}

# waitFor SECONDS COMMAND...: until the command succeeds.
waitFor() {
    local tries=$(($1 * 10))
    shift
    while ! "$@" 2> /dev/null; do
        ((--tries > 0)) || return 1
        sleep 0.1
    done
}
# (grep reads all of its input: with pipefail, an early exit would fail.)
paneHas() { grep -qF -- "$1" <<< "$(pane)"; }
paneHasBraille() { LC_ALL=C grep -q "$braille" <<< "$(pane)"; }
ended() { [[ -f "$work/status" ]]; }

# run COLUMNS ROWS LOCALE ARGS...: the program in a new pane of that size,
# with no graphical display, from a shell that ignores SIGHUP when hangUp is
# "ignored". The shell notes the terminal's modes before the program, and
# once it ends, its exit status and the terminal's modes again.
run() {
    local columns=$1 rows=$2 locale=$3
    shift 3
    newServer
    rm -f "$work/status" "$work/stty.txt" "$work/stty-before.txt" "$work/stderr.txt"
    cat > "$work/run.sh" << SCRIPT
#!/bin/sh
cd "$work"
trap : INT  # Ctrl+C is for the program, as under a shell with job control
${hangUp:+trap '' HUP}
unset LC_ALL DISPLAY WAYLAND_DISPLAY
export LANG=$locale ${environment:-}
stty -a > stty-before.txt
"$binary" $* 2> stderr.txt
status=\$?
stty -a > stty.txt
echo \$status > status
exec sleep 600  # the pane stays, for the checks to read
SCRIPT
    chmod +x "$work/run.sh"
    tmux_ new-session -d -s skyloom -x "$columns" -y "$rows" "$work/run.sh"
    waitFor 10 paneHas "Press any key to begin..." || fail "no start prompt"
}

startFlight() {
    tmux_ send-keys -t skyloom x
    waitFor 10 paneHasBraille || fail "no braille after the start key"
}

# The program is the one child of the pane's shell (found in /proc, as a
# minimal system may lack ps).
programPid() {
    local shell stat fields
    shell=$(tmux_ display -p -t skyloom '#{pane_pid}')
    for stat in /proc/[0-9]*/stat; do
        { fields=$(< "$stat"); } 2> /dev/null || continue
        fields=${fields##*) }  # past the command name, which may hold spaces
        read -r _ parent _ <<< "$fields"
        [[ $parent == "$shell" ]] && { echo "${stat//[^0-9]/}"; return; }
    done
    fail "the program's process was not found"
}

# The program has ended with this status (or any but 0 for "failure") and
# given the terminal back.
checkRestored() {
    local how=$1 status=$2
    waitFor 10 ended || fail "$how: the program did not end"
    local ended
    ended=$(cat "$work/status")
    if [[ $status == failure ]]; then
        [[ $ended != 0 ]] || fail "$how: exit status 0"
    elif [[ $status == SIG* ]]; then
        # The quit path, then death by the same signal, as a shell sees it.
        [[ $ended == "$(signal_status "${status#SIG}")" ]] || fail "$how: exit status $ended"
    else
        [[ $ended == "$status" ]] || fail "$how: exit status $ended"
    fi
    paneHasBraille && fail "$how: braille left in the pane"
    [[ $(tmux_ display -p -t skyloom '#{alternate_on}') == 0 ]] || fail "$how: alternate screen on"
    [[ $(tmux_ display -p -t skyloom '#{cursor_flag}') == 1 ]] || fail "$how: cursor hidden"
    [[ $(tmux_ display -p -t skyloom '#{keypad_flag}') == 0 ]] || fail "$how: keypad left on"
    grep -qE '(^| )icanon( |$)' "$work/stty.txt" || fail "$how: terminal left without icanon"
    grep -qE '(^| )echo( |$)' "$work/stty.txt" || fail "$how: terminal left without echo"
    sameModes "$work/stty-before.txt" "$work/stty.txt" || fail "$how: terminal modes changed"
}

# sameModes BEFORE AFTER: two `stty -a` outputs give the same modes (the
# first line holds the size, which a resize changes); else shows the change.
sameModes() {
    diff <(tail -n +2 "$1") <(tail -n +2 "$2") >&2
}

# checkEnded HOW [STATUS]: the quit path's ending, with status 0 (a quit
# signal's ends the program by that signal), the farewell on the normal screen.
checkEnded() {
    local how=$1
    checkRestored "$how" "${2:-0}"
    paneHas "See ya later!" || fail "$how: no farewell"
    paneHas "A real-time wireframe flight" || fail "$how: no credit line"
    echo "ok: $how"
}

withoutTopRow() { pane | tail -n +2; }
pictureIsNot() { [[ $(withoutTopRow) != "$1" ]]; }

# keysRead FILE: how many frames of a trace read a key.
keysRead() { grep -c '"key":\[[0-9]' "$1" || true; }
# hasRead FILE N: the flight of that trace has read N keys.
hasRead() { (($(keysRead "$1") >= $2)); }
# recordHas FILE N: the key record holds N keys (the start key among them).
recordHas() { (($(tr -s ' \n' '\n\n' < "$1" | grep -cv '^@') >= $2)); }

# 1. A flight in a 160 x 50 pane, ended by Q.
run 160 50 C.UTF-8 --terminal --record "$work/keys.txt" --trace "$work/keys.jsonl"
paneHas "Skyloom v1a" || fail "no title"
paneHas "Q...............Quits" || fail "no help text"
startFlight
# The rate text appears as characters at the top-left of the picture.
topRowHasRate() { head -n 1 <<< "$(pane)" | grep -qE '[0-9]+\.[0-9]{2}'; }
waitFor 10 topRowHasRate ||
    fail "no rate text on the top row"
still=$(withoutTopRow)
# A duration, not a wait: for this long nothing moves, so nothing may change.
sleep 0.3
[[ $(withoutTopRow) == "$still" ]] || fail "the picture changes while nothing moves"
# Keys without a command, sent so that the recording shows what they became:
# the cursor and function keys with their modifiers, the keypad (in its
# application mode), Alt with letters of both cases and with digits, Ctrl's
# control characters, letters beyond ASCII, and some sequences as raw bytes;
# no more at once than the keyboard queue holds, the flight reading one a
# frame: each batch is read (the trace's frames say so) before the next.
# (F12 is the terminal's Pause: see 12.)
sendRead() {
    local keys=$1
    shift
    tmux_ send-keys -t skyloom "$@"
    waitFor 10 hasRead "$work/keys.jsonl" "$keys" ||
        fail "the flight read $(keysRead "$work/keys.jsonl") keys, not $keys"
}
sendRead 15 F1 Home End PPage NPage IC DC F10 KP8 KP5 KP+ KP- KPEnter Enter M-f
sendRead 26 BTab Tab BSpace Space S-F1 C-F10 M-F1 F11 S-F12 C-F11 M-F12
sendRead 40 KP0 KP9 KP. KP/ KP* M-a M-A M-Z M-1 M-0 C-a C-h C-] C-^
tmux_ send-keys -t skyloom C-_ é ß
sendRead 47 -H 1b 4f 70 1b 4f 58 7f 0a c0 af
still=$(withoutTopRow)
sendRead 48 F
waitFor 10 pictureIsNot "$still" || fail "the picture did not change after F"
moved=$(withoutTopRow)
sendRead 49 Right
waitFor 10 pictureIsNot "$moved" || fail "the picture did not change after the right arrow"
paneHasBraille || fail "no braille in flight"
# A smaller terminal is followed: the picture is drawn again to fit it. Its
# top-left, where the rate text stands, moves left with the narrower picture
# (the pane cut to the new size would keep the old picture's columns).
rateColumn() {
    local top
    top=$(head -n 1 <<< "$(pane)")
    top=${top%%[0-9]*}
    echo "${#top}"
}
before=$(rateColumn)
refitted() {
    [[ $(pane | wc -l) == 30 ]] && (($(rateColumn) < before)) && paneHasBraille
}
tmux_ resize-window -t skyloom -x 100 -y 30
waitFor 10 refitted || fail "after a resize to 100 x 30: $(pane | wc -l) rows, the rate text \
in column $(rateColumn) (before: $before), $(paneHasBraille || echo "no ")braille"
tmux_ send-keys -t skyloom q
checkEnded "Q"
recorded=$(tr -s ' \n' '\n\n' < "$work/keys.txt" | grep -v '^@' | tr '\n' ' ')
expected="x <f1> <scan:71> <scan:79> <scan:73> <scan:81> <scan:82> <scan:83> <f10> 8 5 + - \
<enter> <enter> <scan:33> \
<scan:15> <tab> <backspace> <space> <scan:84> <scan:103> <scan:104> <scan:133> \
<scan:136> <scan:137> <scan:140> \
0 9 . / * <scan:30> <scan:30> <scan:44> <scan:120> <scan:129> <byte:1> <backspace> <byte:29> \
<byte:30> <byte:31> <byte:130> <byte:225> \
0 = <backspace> <enter> F <right> q "
[[ $recorded == "$expected" ]] || fail "keys recorded as '$recorded', not '$expected'"
echo "ok: keys"

# 2. SIGTERM in flight.
run 160 50 C.UTF-8 --terminal
startFlight
kill -TERM "$(programPid)"
checkEnded "SIGTERM" 143

# 3. SIGHUP in flight.
run 160 50 C.UTF-8 --terminal
startFlight
kill -HUP "$(programPid)"
checkEnded "SIGHUP" 129

# 4. Ctrl+C at the start prompt: the terminal's SIGINT takes the quit path too.
run 160 50 C.UTF-8 --terminal
tmux_ send-keys -t skyloom C-c
checkEnded "Ctrl+C" 130

# 5. A pane smaller than the text screen, ended by Esc. Without a graphical
# display the program chooses the terminal by itself.
run 40 12 C.UTF-8
# The rows written last stay in sight, the start prompt among them.
paneHas "Wait a sec..." || fail "small pane: not the last rows of the text"
startFlight
tmux_ send-keys -t skyloom Escape
checkEnded "Esc in a 40 x 12 pane"

# 6. A locale without UTF-8: the picture in ASCII, and a word about it.
run 100 30 C --terminal
tmux_ send-keys -t skyloom x
paneHasAscii() { tail -n +3 <<< "$(pane)" | grep -q '[-|/\\_+]'; }
waitFor 10 paneHasAscii ||
    fail "no ASCII picture"
paneHasBraille && fail "braille in a locale without UTF-8"
tmux_ send-keys -t skyloom q
checkEnded "ASCII picture"
grep -q "not UTF-8" "$work/stderr.txt" || fail "no word about the ASCII picture"
[[ $(wc -l < "$work/stderr.txt") == 1 ]] || fail "the ASCII notice is not one line"

# 7. A crash in flight still gives the terminal back.
run 160 50 C.UTF-8 --terminal
startFlight
kill -SEGV "$(programPid)"
checkRestored "SIGSEGV" failure  # 139 from the signal, or a sanitizer's status
echo "ok: SIGSEGV"

# 8. Ctrl+\ and Ctrl+S are keys in flight, as on the PC: no quit signal, no
# output stopped; the flight goes on and q ends it.
for key in 'C-\' C-s; do
    rm -f "$work/control.jsonl"
    run 160 50 C.UTF-8 --terminal --trace "$work/control.jsonl"
    startFlight
    tmux_ send-keys -t skyloom F
    waitFor 10 hasRead "$work/control.jsonl" 1 || fail "$key: the flight never read F"
    tmux_ send-keys -t skyloom "$key"
    waitFor 10 hasRead "$work/control.jsonl" 2 || fail "$key: the flight never read it as a key"
    tmux_ has-session -t skyloom 2> /dev/null || fail "$key: the pane has gone with its shell"
    ended && fail "$key: the program ended"
    flying=$(withoutTopRow)
    waitFor 10 pictureIsNot "$flying" || fail "$key: the flight stopped"
    tmux_ send-keys -t skyloom q
    checkEnded "$key in flight"
done

# 9. Fatal signals in flight: the terminal given back, then death by the
# signal; the record holds every key read before it, its last line ended.
for signal in QUIT USR1 PIPE; do
    rm -f "$work/fatal.keys"
    run 160 50 C.UTF-8 --terminal --record "$work/fatal.keys"
    startFlight
    tmux_ send-keys -t skyloom f
    waitFor 10 grep -q " f$" "$work/fatal.keys" || fail "SIG$signal: the f never reached the record"
    kill -"$signal" "$(programPid)"
    checkRestored "SIG$signal" "$(signal_status "$signal")"
    waitFor 10 test -s "$work/fatal.keys" || fail "SIG$signal: the record is empty"
    [[ $(keys_of "$work/fatal.keys") =~ ^x\ @[0-9]+\ f$ && $(tail -c1 "$work/fatal.keys" | od -An -c) == *'\n'* ]] ||
        fail "SIG$signal: the record '$(cat "$work/fatal.keys")' is not the start key and f, ended"
    echo "ok: SIG$signal, the record whole"
done

# 10. Ctrl+Z in flight, under a shell with job control, then fg: the shell's
# modes while stopped, the program's again after fg (Ctrl+S still a key).
newServer
rm -f "$work/status" "$work/stty.txt" "$work/stty-before.txt" "$work/stderr.txt"
tmux_ new-session -d -s skyloom -x 160 -y 50 "bash --norc --noprofile -i"
shellSays() { tmux_ send-keys -t skyloom "$1" Enter; }
shellSays "cd '$work'; unset LC_ALL DISPLAY WAYLAND_DISPLAY; export LANG=C.UTF-8"
shellSays "stty -a > stty-before.txt"
shellSays "'$binary' --terminal --trace resumed.jsonl 2> stderr.txt"
waitFor 10 paneHas "Press any key to begin..." || fail "Ctrl+Z: no start prompt"
startFlight
[[ $(tmux_ display -p -t skyloom '#{keypad_flag}') == 1 ]] || fail "no keypad application mode"
tmux_ send-keys -t skyloom C-z
alternateOff() { [[ $(tmux_ display -p -t skyloom '#{alternate_on}') == 0 ]]; }
waitFor 10 alternateOff || fail "Ctrl+Z: still in the alternate screen"
[[ $(tmux_ display -p -t skyloom '#{cursor_flag}') == 1 ]] || fail "Ctrl+Z: cursor hidden"
shellSays "stty -a > stty-stopped.txt"
waitFor 10 test -s "$work/stty-stopped.txt" || fail "Ctrl+Z: the shell did not take over"
sameModes "$work/stty-before.txt" "$work/stty-stopped.txt" || fail "Ctrl+Z: not the shell's modes"
shellSays fg
waitFor 10 paneHasBraille || fail "no flight after fg"
# Every mode the start set is set again: the keypad's application mode too.
keypadOn() { [[ $(tmux_ display -p -t skyloom '#{keypad_flag}') == 1 ]]; }
waitFor 10 keypadOn || fail "fg: the keypad's application mode was not set again"
tmux_ send-keys -t skyloom C-s
waitFor 10 grep -q '"key":\[19\]' "$work/resumed.jsonl" || fail "fg: Ctrl+S was not read as a key"
tmux_ send-keys -t skyloom q
waitFor 10 paneHas "See ya later!" || fail "fg: q did not end the flight"
shellSays "ended=\$?; stty -a > stty.txt; echo \$ended > status"
checkEnded "Ctrl+Z, then fg"

# 11. The pane killed while the program ignores SIGHUP (as under nohup): the
# terminal gone is a quit, at the start prompt and in flight, with no spin.
for when in "at the prompt" "in flight"; do
    hangUp=ignored run 160 50 C.UTF-8 --terminal
    [[ $when == "in flight" ]] && startFlight
    shell=$(tmux_ display -p -t skyloom '#{pane_pid}')
    program=$(programPid)
    tmux_ kill-session -t skyloom
    if ! waitFor 10 ended; then
        kill -KILL "$program" "$shell" 2> /dev/null || true
        fail "pane killed $when: the program did not end"
    fi
    kill "$shell" 2> /dev/null || true  # its sleep ignores SIGHUP too
    # The quit path, not a signal; the farewell has nowhere to go, which the
    # status may tell.
    (($(cat "$work/status") < 128)) || fail "pane killed $when: exit status $(cat "$work/status")"
    echo "ok: pane killed $when"
done

# 12. F12 pauses as the PC's Pause key did: the flight stands still until the
# next key, which goes nowhere; the timer goes on, so the rate measured over
# the pause reads low.
run 160 50 C.UTF-8 --terminal --record "$work/paused.keys" --trace "$work/paused.jsonl"
startFlight
# The rate has been measured once before the pause.
waitFor 10 grep -q '"rateText":"[0-9]' "$work/paused.jsonl" || fail "paused: no rate sample"
tmux_ send-keys -t skyloom F12
# The pause has begun once no frame has ended for half a second (35 frames'
# time). Had the machine stalled the program then, its frame under way and
# the one that reads F12 may still end: hence the one frame allowed below.
traceStill() {
    local lines
    lines=$(wc -l < "$work/paused.jsonl")
    sleep 0.5
    [[ $(wc -l < "$work/paused.jsonl") == "$lines" ]]
}
waitFor 10 traceStill || fail "paused: the frames went on after F12"
pausedAt=$(wc -l < "$work/paused.jsonl")
still=$(withoutTopRow)
# A duration, not a wait: the pause lasts this long, so that the rate sampled
# over it reads low; meanwhile no frame passes and nothing moves.
sleep 1.5
[[ $(withoutTopRow) == "$still" ]] || fail "paused: the picture moved"
(($(wc -l < "$work/paused.jsonl") <= pausedAt + 1)) ||
    fail "paused: $(($(wc -l < "$work/paused.jsonl") - pausedAt)) frames passed in the pause"
tmux_ send-keys -t skyloom x
lowRate() { grep -qE '"rateText":"[1-5]?[0-9]\.' "$work/paused.jsonl"; }
waitFor 10 lowRate || fail "paused: no rate sample reads low after the pause"
tmux_ send-keys -t skyloom q
checkEnded "a pause"
[[ $(keys_of "$work/paused.keys") =~ ^x\ @[0-9]+\ q$ ]] ||
    fail "paused: the record '$(cat "$work/paused.keys")' is not the start key and q"
lowRate || fail "paused: no rate sample reads low after the pause"
echo "ok: F12 pauses until the next key"

# 13. A terminal that cannot be used is refused before any output is touched.
echo "kept" > "$work/precious.keys"
if TERM=dumb script -eqc "'$binary' --terminal --record '$work/precious.keys'" /dev/null \
    < /dev/null > "$work/dumb.txt" 2>&1; then
    fail "TERM=dumb: the run did not fail"
fi
grep -q "cannot place its cursor" "$work/dumb.txt" || fail "TERM=dumb: $(cat "$work/dumb.txt")"
[[ $(cat "$work/precious.keys") == kept ]] || fail "TERM=dumb: the record was touched"
echo "ok: TERM=dumb is refused and the record left as it was"

# 14. An arrow whose bytes a slow link brings 60 ms apart is still an arrow;
# with ESCDELAY shorter than that, its Esc is Esc, which quits.
for escDelay in "" 20; do
    rm -f "$work/split.keys"
    environment=${escDelay:+ESCDELAY=$escDelay} run 160 50 C.UTF-8 --terminal --record "$work/split.keys"
    startFlight
    tmux_ send-keys -t skyloom -H 1b
    # A duration, not a wait: the link's gap between the arrow's bytes.
    sleep 0.06
    tmux_ send-keys -t skyloom -H 5b 41
    # The start key and one more: the arrow, or the Esc that quits.
    waitFor 10 recordHas "$work/split.keys" 2 || fail "split arrow: nothing read after the start key"
    [[ -z $escDelay ]] && tmux_ send-keys -t skyloom q
    checkEnded "an arrow split 60 ms${escDelay:+ with ESCDELAY=$escDelay}"
    recorded=$(tr -s ' \n' '\n\n' < "$work/split.keys" | grep -v '^@' | tr '\n' ' ')
    expected="x <up> q "
    [[ -n $escDelay ]] && expected="x <esc> "
    [[ $recorded == "$expected" ]] || fail "split arrow: recorded '$recorded', not '$expected'"
done

# 15. A terminal type that has no description here (as over ssh from a
# terminal whose own is not installed) is named, with what to try, whether
# the terminal was asked for or found by the program.
for choice in --terminal ""; do
    if TERM=xterm-nosuch script -eqc "env -u DISPLAY -u WAYLAND_DISPLAY '$binary' $choice" \
        /dev/null < /dev/null > "$work/unknown.txt" 2>&1; then
        fail "an unknown TERM${choice:+ with $choice}: the run did not fail"
    fi
    grep -q "'xterm-nosuch' is unknown" "$work/unknown.txt" && grep -q "TERM=xterm-256color" \
        "$work/unknown.txt" || fail "an unknown TERM${choice:+ with $choice}: $(cat "$work/unknown.txt")"
    grep -q "Illegal function call" "$work/unknown.txt" && fail "an unknown TERM: the plain host ran"
done
echo "ok: an unknown TERM is named, with TERM=xterm-256color to try"
# A type that is described here but cannot be used, its name holding
# "unknown", is no unknown type: the plain host takes over.
infocmp dumb | sed 's/^dumb|/unknown-dumb|/' | tic -o "$work/terminfo" - ||
    fail "tic cannot write the unknown-dumb entry"
TERMINFO=$work/terminfo TERM=unknown-dumb script -eqc "env -u DISPLAY -u WAYLAND_DISPLAY '$binary'" \
    /dev/null < /dev/null > "$work/unknown.txt" 2>&1 || true
grep -q "Press any key to begin" "$work/unknown.txt" && ! grep -q "cannot use" "$work/unknown.txt" ||
    fail "TERM=unknown-dumb: $(cat "$work/unknown.txt")"
echo "ok: a type named unknown-dumb, described here, is not taken for an unknown one"

echo "terminal e2e: all passed"
