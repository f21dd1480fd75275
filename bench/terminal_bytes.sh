#!/bin/bash
# Bytes the terminal host sends to a 160 x 50 terminal per frame, in a steady
# flight and with the craft standing still, beside its peers measured in the
# same run: the same host touching every cell each frame (ncurses alone finds
# what changed), and ncurses' plain full redraw of the screen each frame. The flight runs in a tmux pane
# under script(1), which records every byte the program writes; two flights
# of different lengths are measured and their difference divided by the
# difference in frames, so that the start and the end cancel out. Prints a
# markdown table on standard output.
# Usage: bench/terminal_bytes.sh [path/to/skyloom]   (default: build/release)
set -u

here=$(cd "$(dirname "$0")" && pwd)
skyloom=$(realpath "${1:-$here/../build/release/platform/skyloom}")
[ -x "$skyloom" ] || { echo "terminal_bytes: no program at $skyloom" >&2; exit 2; }
for tool in tmux script; do
    command -v "$tool" > /dev/null || { echo "terminal_bytes: $tool is not installed" >&2; exit 2; }
done

# In the steady flight, follow mode keeps the craft in view, and it turns
# and flies all the time, so that every frame changes the picture. Standing
# still, only the rate text changes.
steady="x @2 a f <up> <left>"
still="x"
short_frames=140
long_frames=420

work=$(mktemp -d)
socket="skyloom-bench-$$"
cleanup() {
    tmux -L "$socket" kill-server 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# flight_bytes REDRAW FRAMES KEYS: the bytes written in one flight.
flight_bytes() {
    local redraw=$1 frames=$2 flight=$3 diagnostics=""
    [ "$redraw" != changed-cells ] && diagnostics="--diagnostics terminal-redraw=$redraw"
    rm -f "$work/done" "$work/typescript"
    cat > "$work/run.sh" << SCRIPT
#!/bin/sh
export LANG=C.UTF-8
unset LC_ALL
script -q -c "'$skyloom' --terminal $diagnostics --refresh 70 --frames $frames --keys '$flight'" \
    "$work/typescript" > /dev/null 2>&1
touch "$work/done"
SCRIPT
    chmod +x "$work/run.sh"
    tmux -L "$socket" -f /dev/null new-session -d -x 160 -y 50 "$work/run.sh"
    for _ in $(seq 600); do
        [ -f "$work/done" ] && break
        sleep 0.1
    done
    tmux -L "$socket" kill-server 2> /dev/null
    [ -f "$work/done" ] || { echo "terminal_bytes: the flight did not end" >&2; exit 1; }
    wc -c < "$work/typescript"
}

# bytes_per_frame REDRAW KEYS
bytes_per_frame() {
    local short long
    short=$(flight_bytes "$1" "$short_frames" "$2")
    long=$(flight_bytes "$1" "$long_frames" "$2")
    awk -v a="$short" -v b="$long" -v n=$((long_frames - short_frames)) \
        'BEGIN { printf "%.1f", (b - a) / n }'
}

# ratio PEER OURS: how many times the bytes of the terminal host the peer sends.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (b > 0) printf "%.2f", a / b; else print (a > 0 ? "(host sends none)" : "-")
    }'
}

echo "### Terminal host: bytes sent per frame to a 160 x 50 terminal"
echo
echo "| flight | redraw | bytes per frame | x the terminal host's |"
echo "|---|---|---:|---:|"
for scenario in steady still; do
    keys=${!scenario}
    ours=$(bytes_per_frame changed-cells "$keys")
    every=$(bytes_per_frame every-cell "$keys")
    full=$(bytes_per_frame full "$keys")
    echo "| $scenario | terminal host: its changed cells, ncurses' diff | $ours | 1.00 |"
    echo "| $scenario | every cell touched, ncurses' diff | $every | $(ratio "$every" "$ours") |"
    echo "| $scenario | peer: ncurses' full redraw (clearok) | $full | $(ratio "$full" "$ours") |"
done
