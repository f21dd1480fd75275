#!/usr/bin/env bash
# The plain fallback end to end: with neither a graphical display nor a
# terminal, the text screen goes to standard output as lines, the start key
# comes from standard input, and the graphics mode fails as it must.
# Usage: plain_e2e.sh path/to/skyloom
set -euo pipefail

binary=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY

fail() {
    echo "FAIL: $*" >&2
    for file in out err; do
        [[ -f "$work/$file.txt" ]] && { echo "--- $file:" >&2; cat "$work/$file.txt" >&2; }
    done
    exit 1
}

# run INPUT ARGS...: the program with INPUT on standard input (a pipe) and
# both outputs in files; sets status.
run() {
    local input=$1
    shift
    status=0
    printf '%s' "$input" | "$binary" "$@" > "$work/out.txt" 2> "$work/err.txt" || status=$?
}

titleAndPrompt() {
    [[ $(head -n 1 "$work/out.txt") == "Skyloom v1a" ]] || fail "$1: the title is not the first line"
    grep -qx "A real-time wireframe flight for EGA and VGA screens" "$work/out.txt" ||
        fail "$1: no credit line"
    grep -qx "Q...............Quits" "$work/out.txt" || fail "$1: no help text"
    grep -qx "Wait a sec..." "$work/out.txt" || fail "$1: no 'Wait a sec...'"
    [[ $(tail -n 1 "$work/out.txt") == "Press any key to begin..." ]] ||
        fail "$1: the start prompt is not the last line"
    [[ $(grep -c "Skyloom v1a" "$work/out.txt") == 1 ]] || fail "$1: rows written more than once"
}

# A start key, then the graphics mode that cannot be had.
run x
[[ $status == 1 ]] || fail "start key: exit status $status, not 1"
titleAndPrompt "start key"
[[ $(sed -n 1p "$work/err.txt") == "Illegal function call" ]] || fail "no 'Illegal function call'"
sed -n 2p "$work/err.txt" | grep -q "no graphical display or terminal" ||
    fail "no word that no display or terminal was found"
[[ $(wc -l < "$work/err.txt") == 2 ]] || fail "more than two lines on stderr"
echo "ok: Illegal function call"

# End of input at the start prompt.
run ""
[[ $status == 1 ]] || fail "end of input: exit status $status, not 1"
titleAndPrompt "end of input"
[[ $(wc -l < "$work/err.txt") == 1 ]] || fail "end of input: not one line on stderr"
grep -q "end of input" "$work/err.txt" || fail "end of input: no word about it"
echo "ok: end of input"

# The terminal asked for where there is none.
run x --terminal
[[ $status == 1 ]] || fail "--terminal: exit status $status, not 1"
[[ ! -s "$work/out.txt" ]] || fail "--terminal: output without a terminal"
[[ $(wc -l < "$work/err.txt") == 1 ]] && grep -q "cannot use the terminal" "$work/err.txt" ||
    fail "--terminal: no one-line reason"
echo "ok: --terminal without a terminal"

echo "plain e2e: all passed"
