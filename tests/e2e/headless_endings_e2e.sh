#!/bin/bash
# Endings and bad inputs of headless runs, end to end: quit signals in the
# middle of a flight, outputs that cannot be written or that collide, and key
# scripts that cannot be read. For each row: the exit status, the message on
# stderr, and the files left behind (whole lines only, no PNG of 0 bytes,
# nothing created by a refused run).
# Usage: headless_endings_e2e.sh path/to/skyloom
set -u
skyloom=$(realpath "$1")
. "$(dirname "$0")/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# Every line of FILE ends in a newline, and is one JSON record or key line.
whole_lines() {
    [ ! -s "$1" ] && return 0
    [ "$(tail -c1 "$1" | od -An -c | tr -d ' ')" = '\n' ] || return 1
    case "$2" in
        trace) ! grep -qv '^{"frame":[0-9]*,.*}$' "$1" ;;
        *) return 0 ;;
    esac
}

# expect NAME STATUS STDERR-PATTERN -- ARGS...: one run with fresh files.
expect() {
    local name=$1 status=$2 pattern=$3
    shift 4
    rm -rf run && mkdir run && cd run || exit 1
    touch mine.keys
    "$skyloom" --headless "$@" >out 2>err
    local got=$?
    if [ "$got" != "$status" ]; then
        fail "$name: status $got, not $status ($(head -c 300 err))"
    elif [ -z "$pattern" ] && [ -s err ]; then
        fail "$name: stderr '$(head -c 300 err)', not empty"
    elif [ -n "$pattern" ] && ! grep -qE -- "$pattern" err; then
        fail "$name: stderr '$(head -c 300 err)' does not match '$pattern'"
    elif [ "$status" = 2 ] && [ "$(ls | sort | tr '\n' ' ')" != "err mine.keys out " ]; then
        fail "$name: a refused run left files: $(ls | tr '\n' ' ')"
    elif [ "$status" = 2 ] && [ "$(wc -l < err)" != 1 ]; then
        fail "$name: more than one line on stderr: $(cat err)"
    elif find . -name '*.png' -size 0 | grep -q .; then
        fail "$name: a PNG of 0 bytes was left"
    else
        pass "$name"
    fi
    cd .. || exit 1
}

long_name=$(printf 'n%.0s' $(seq 300)).png
expect "two outputs, one file (trace, screenshot)" 2 "name the same file" -- \
    --keys "x @9 q" --trace same.out --screenshot 5:same.out
expect "two outputs, one file (trace, record)" 2 "name the same file" -- \
    --keys "x @9 q" --trace both.out --record both.out
expect "the same file through another path" 2 "name the same file" -- \
    --keys "x @9 q" --trace both.out --record ./both.out
expect "an output over the key script" 2 "would overwrite the key script" -- \
    --keys-file mine.keys --trace mine.keys
expect "an output to standard output" 2 "is standard output" -- \
    --keys "x @9 q" --trace /dev/stdout
expect "a screenshot into a directory" 2 "is a directory" -- --keys "x @9 q" --screenshot 5:/tmp
expect "a name too long" 2 "too long" -- --keys "x @9 q" --screenshot "5:$long_name"
expect "a key script that is a directory" 2 "is a directory" -- --keys-file /tmp
expect "a key script that is a device" 2 "is a device" -- --keys-file /dev/zero
truncate -s 65M "$work/huge.keys"
expect "a key script past the size limit" 2 "larger than the 64 MiB" -- --keys-file "$work/huge.keys"
expect "a window's option to the headless host" 2 "is for the window, not the headless host" -- \
    --keys "x @9 q" --present surface
expect "a terminal's diagnostics to the headless host" 2 "does not apply" -- \
    --keys "x @9 q" --diagnostics terminal-redraw=full
expect "a window's diagnostics to the headless host" 2 "does not apply" -- \
    --keys "x @9 q" --diagnostics frame-gaps
expect "an unknown diagnostics switch" 2 "--diagnostics takes" -- \
    --keys "x @9 q" --diagnostics nothing-such
expect "record, trace and screenshots thrown away" 0 "" -- \
    --keys "x @9 q" --trace /dev/null --record /dev/null --screenshot 5:/dev/null
expect "a screenshot to a full disk" 1 "cannot write /dev/full" -- --keys "x @9 q" --screenshot 5:/dev/full
expect "the start prompt's screenshot to a full disk" 1 "cannot write /dev/full" -- \
    --keys "x @9 q" --screenshot 0:/dev/full
expect "a trace to a full disk" 1 "cannot write /dev/full" -- --keys "x @9 q" --trace /dev/full
expect "a record to a full disk" 1 "cannot write /dev/full" -- --keys "x @9 q" --record /dev/full
expect "a screenshot of a frame that never came" 1 "no screenshot never.png" -- \
    --keys "x @3 q" --screenshot 500:never.png
expect "a video given twice" 2 "--video is given twice" -- \
    --keys "x @3 q" --video a.mp4 --video b.gif
expect "a trace given twice" 2 "--trace is given twice" -- \
    --keys "x @3 q" --trace a.jsonl --trace b.jsonl
expect "a record given twice" 2 "--record is given twice" -- \
    --keys "x @3 q" --record a.keys --record b.keys
expect "an output to standard error" 2 "is standard error" -- \
    --keys "x @9 q" --trace /dev/stderr
expect "a script that types nothing for the start prompt" 2 "no key for the start prompt" -- \
    --keys "@3 x" --trace t.jsonl --record r.keys

# A refused run touches nothing, found however late: a record that was
# there is still there, and no trace is made.
echo keep > keep.keys
"$skyloom" --headless --record keep.keys --trace new.jsonl </dev/null >out 2>err
status=$?
if [ "$status" = 2 ] && [ "$(cat keep.keys)" = keep ] && [ ! -e new.jsonl ]; then
    pass "a refused run leaves the record there was and makes no trace"
else
    fail "a refused run: status $status, record '$(cat keep.keys)', $(ls)"
fi

# Outputs are checked as the files their links lead to, a file not there yet
# included, and against standard error as against standard output.
ln -s v.mp4 l.mp4
"$skyloom" --headless --keys "x @50 q" --video l.mp4 --trace v.mp4 >out 2>err
status=$?
if [ "$status" = 2 ] && grep -q "name the same file" err && [ ! -e v.mp4 ]; then
    pass "two outputs, one file through a link to a file not there yet: refused"
else
    fail "a link to a file not there yet: status $status, $(cat err)"
fi
"$skyloom" --headless --keys "x @50 q" --video e.mp4 2>e.mp4 >out
status=$?
if [ "$status" = 2 ] && grep -q "is standard error" e.mp4; then
    pass "a video to the file of standard error: refused"
else
    fail "a video to the file of standard error: status $status"
fi
rm -f l.mp4 v.mp4 e.mp4

# A screenshot to a link writes the file the link leads to, and keeps the link.
ln -s shot.png link.png
"$skyloom" --headless --keys "x @3 q" --screenshot 2:link.png >out 2>err
if [ -L link.png ] && [ -s shot.png ] && cmp -s link.png shot.png; then
    pass "a screenshot to a link writes its target and keeps the link"
else
    fail "a screenshot to a link: $(ls -l link.png shot.png 2>&1), $(cat err)"
fi

# Outputs work whatever descriptors the program starts with: 0, 1 or 2
# closed, for a long run too. Without a standard output the text screen it
# ends on cannot be written, which the status says.
for row in "0 <&-" "1 >&-" "0 2>&-" "1 <&- >&- 2>&-"; do
    read -r expected closed <<< "$row"
    rm -f c.jsonl c.keys
    eval "\"\$skyloom\" --headless --keys 'x @5 f f <up> @2999 q' --trace c.jsonl --record c.keys 2>c.err $closed"
    status=$?
    if [ "$status" = "$expected" ] && [ "$(wc -l < c.jsonl)" = 2999 ] && whole_lines c.jsonl trace &&
        [ "$(keys_of c.keys)" = "x @5 f @6 f @7 <up> @2999 q" ]; then
        pass "with $closed: status $status, every trace line and key"
    else
        fail "with $closed: status $status, $(wc -l < c.jsonl) trace lines, keys '$(keys_of c.keys)'"
    fi
done

# A terminal that is gone is not the only full file: the farewell, --help and
# --version to a full disk.
full_disk() {
    "$skyloom" "$@" >/dev/full 2>err
    local status=$?
    if [ "$status" = 1 ] && grep -q "standard output" err; then
        pass "$1 to a full disk: status 1"
    else
        fail "$* to a full disk: status $status, $(cat err)"
    fi
}
full_disk --help
full_disk --version
full_disk --headless --keys "x @3 q"

# A recorded flight, the keys of --keys among them, replays to the same trace.
"$skyloom" --headless --keys "x @3 f f <up> @40 a @90 <left> v @130 q" --trace a.jsonl \
    --record flight.keys >/dev/null 2>&1
"$skyloom" --headless --keys-file flight.keys --trace b.jsonl >/dev/null 2>&1
if [ -s a.jsonl ] && cmp -s a.jsonl b.jsonl; then
    pass "--record in the headless host replays to the same trace"
else
    fail "a headless record does not replay: $(cat flight.keys)"
fi

# A screenshot has the mode of a file created by name, not its temporary's.
"$skyloom" --headless --keys "x @3 q" --screenshot 3:mode.png >/dev/null 2>&1
touch by-name
if [ "$(stat -c %a mode.png)" = "$(stat -c %a by-name)" ]; then
    pass "a screenshot has the mode of a file created by name"
else
    fail "a screenshot's mode is $(stat -c %a mode.png), not $(stat -c %a by-name)"
fi

# A large key script costs a small multiple of its size: 32 MiB of one-byte
# keys (the densest a script can be) peak below four times that. Not under
# AddressSanitizer, whose shadow memory and guard zones are not the program's.
if grep -qa __asan_init "$skyloom"; then
    echo "ok: (a large key script's memory is not measured under AddressSanitizer)"
else
    { echo x; head -c $((16 * 1024 * 1024)) /dev/zero | tr '\0' 'f' | sed 's/./& /g'; } > dense.keys
    peak_kib=$(python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' \
        "$skyloom" --headless --keys-file dense.keys --frames 3)
    size_kib=$(($(stat -c %s dense.keys) / 1024))
    if [ "$peak_kib" -lt $((4 * size_kib)) ]; then
        pass "a ${size_kib} KiB key script peaks at ${peak_kib} KiB"
    else
        fail "a ${size_kib} KiB key script peaks at ${peak_kib} KiB, four times its size or more"
    fi
    rm -f dense.keys
fi

# Quit signals in the middle of a long flight take the quit path: the
# farewell, every frame's line whole, the last one the quit; then the program
# ends by the signal, as a shell expects (130, 143, 129).
# A background job of a script starts with SIGINT ignored: give it back.
for signal in TERM INT HUP; do
    rm -f sig.jsonl
    env --default-signal=INT "$skyloom" --headless --keys "x" --frames 50000000 --trace "sig.jsonl" \
        --record sig.keys >sig.out 2>sig.err &
    pid=$!
    wait_until 20 has_lines sig.jsonl 1000
    kill -"$signal" "$pid"
    # (the shell's own word on a job ended by a signal is not the program's)
    { wait "$pid"; } 2>/dev/null
    status=$?
    last=$(tail -n1 sig.jsonl)
    if [ "$status" = "$(signal_status "$signal")" ] && grep -q "See ya later!" sig.out &&
        whole_lines sig.jsonl trace &&
        [[ "$last" == *'"quit":true}' ]] && [ -s sig.keys ]; then
        pass "SIG$signal mid-flight: the quit path, $(wc -l < sig.jsonl) whole lines"
    else
        fail "SIG$signal mid-flight: status $status, last line '${last:0:80}…', $(cat sig.err)"
    fi
done

# SIGKILL leaves whole lines only, once the file's guard has finished it:
# of the program alone, and of its whole process group (timeout -s KILL, a
# service stopped), the guard being in a group of its own.
for target in program group; do
    rm -f kill.jsonl
    setsid "$skyloom" --headless --keys "x" --frames 50000000 --trace kill.jsonl >/dev/null 2>&1 &
    pid=$!
    wait_until 20 has_lines kill.jsonl 1000
    if [ "$target" = group ]; then kill -KILL -- -"$pid"; else kill -KILL "$pid"; fi
    wait "$pid" 2>/dev/null
    wait_closed kill.jsonl || fail "the guard of kill.jsonl never finished"
    if [ -s kill.jsonl ] && whole_lines kill.jsonl trace; then
        pass "SIGKILL of the $target mid-flight: $(wc -l < kill.jsonl) whole lines"
    else
        fail "SIGKILL of the $target mid-flight: the trace is cut ($(tail -c 80 kill.jsonl))"
    fi
done

# An output another running Skyloom is writing is refused, and left alone.
rm -f busy.jsonl
"$skyloom" --headless --keys "x" --frames 50000000 --trace busy.jsonl >/dev/null 2>&1 &
pid=$!
wait_until 20 has_lines busy.jsonl 1000
"$skyloom" --headless --keys "x @3 q" --trace busy.jsonl >out 2>err
status=$?
lines_now=$(wc -l < busy.jsonl)
kill -TERM "$pid"
wait "$pid" 2>/dev/null
if [ "$status" = 2 ] && grep -q "busy.jsonl is being written by another Skyloom" err &&
    [ "$lines_now" -ge 1000 ] && [ "$(head -c 10 busy.jsonl)" = '{"frame":1' ]; then
    pass "a trace another Skyloom writes: refused, and left as it was"
else
    fail "a trace another Skyloom writes: status $status, $(cat err), $lines_now lines"
fi

# A quit signal that was ignored at the start stays ignored: the run goes on
# to its frame limit and is switched off there, with no farewell.
rm -f hup.jsonl
(
    trap '' HUP
    exec "$skyloom" --headless --keys "x" --frames 300000 --trace hup.jsonl >hup.out 2>&1
) &
pid=$!
wait_until 20 has_lines hup.jsonl 1000
kill -HUP "$pid"
wait "$pid"
status=$?
if [ "$status" = 0 ] && [ ! -s hup.out ]; then
    pass "an ignored SIGHUP stays ignored"
else
    fail "an ignored SIGHUP: status $status, $(head -c 200 hup.out)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "all headless endings behave"
