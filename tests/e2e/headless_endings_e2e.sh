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
# farewell, status 0, every frame's line whole, the last one the quit.
# A background job of a script starts with SIGINT ignored: give it back.
for signal in TERM INT HUP; do
    env --default-signal=INT "$skyloom" --headless --keys "x" --frames 50000000 --trace "sig.jsonl" \
        --record sig.keys >sig.out 2>sig.err &
    pid=$!
    sleep 0.5
    kill -"$signal" "$pid"
    wait "$pid"
    status=$?
    last=$(tail -n1 sig.jsonl)
    if [ "$status" = 0 ] && grep -q "See ya later!" sig.out && whole_lines sig.jsonl trace &&
        [[ "$last" == *'"quit":true}' ]] && [ -s sig.keys ]; then
        pass "SIG$signal mid-flight: the quit path, $(wc -l < sig.jsonl) whole lines"
    else
        fail "SIG$signal mid-flight: status $status, last line '${last:0:80}…', $(cat sig.err)"
    fi
done

# SIGKILL leaves whole lines only, once the file's writer has finished it.
"$skyloom" --headless --keys "x" --frames 50000000 --trace kill.jsonl >/dev/null 2>&1 &
pid=$!
sleep 1
kill -KILL "$pid"
wait "$pid" 2>/dev/null
wait_closed kill.jsonl
if [ -s kill.jsonl ] && whole_lines kill.jsonl trace; then
    pass "SIGKILL mid-flight: $(wc -l < kill.jsonl) whole lines"
else
    fail "SIGKILL mid-flight: the trace is cut ($(tail -c 80 kill.jsonl))"
fi

# A quit signal that was ignored at the start stays ignored: the run goes on
# to its frame limit and is switched off there, with no farewell.
(
    trap '' HUP
    exec "$skyloom" --headless --keys "x" --frames 300000 >hup.out 2>&1
) &
pid=$!
sleep 0.2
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
