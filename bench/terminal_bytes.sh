#!/bin/bash
# What the terminal host costs, beside its peers measured in the same run:
# the bytes it sends a frame to a 160 x 50 terminal, in a steady flight and
# with the craft standing still, against the program before it painted its
# own screens (when given), ncurses finding what changed in every cell, and
# ncurses' full redraw of the screen each frame; then its CPU at four sizes,
# against the program before. The flights run in tmux panes, which answer
# the host's status reports; the bytes are recorded by script(1), two
# flights of different lengths measured and their difference divided by the
# difference in frames, so that the start and the end cancel out. Prints
# markdown tables on standard output.
# Usage: bench/terminal_bytes.sh [path/to/skyloom [path/to/the-program-before]]
set -u

here=$(cd "$(dirname "$0")" && pwd)
skyloom=$(realpath "${1:-$here/../build/release/platform/skyloom}")
before=${2:+$(realpath "$2")}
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
cpu_frames=700

work=$(mktemp -d)
panes=0  # each pane has its own server: a killed one may still be ending
socket="skyloom-bench-$$-0"
cleanup() {
    tmux -L "$socket" kill-server 2> /dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# in_pane COLUMNS ROWS COMMAND: runs the command in a tmux pane of that size
# until it ends.
in_pane() {
    rm -f "$work/done"
    cat > "$work/run.sh" << SCRIPT
#!/bin/bash
export LANG=C.UTF-8
unset LC_ALL DISPLAY WAYLAND_DISPLAY
$3
touch "$work/done"
SCRIPT
    chmod +x "$work/run.sh"
    socket="skyloom-bench-$$-$((++panes))"
    tmux -L "$socket" -f /dev/null new-session -d -x "$1" -y "$2" "$work/run.sh"
    for _ in $(seq 900); do
        [ -f "$work/done" ] && break
        sleep 0.1
    done
    tmux -L "$socket" kill-server 2> /dev/null
    [ -f "$work/done" ] || { echo "terminal_bytes: the flight did not end" >&2; exit 1; }
}

# flight_bytes PROGRAM REDRAW FRAMES KEYS: the bytes written in one flight,
# and the screens among them (the status reports asked for).
flight_bytes() {
    local program=$1 redraw=$2 frames=$3 flight=$4 diagnostics=""
    [ "$redraw" != changed-cells ] && diagnostics="--diagnostics terminal-redraw=$redraw"
    rm -f "$work/typescript"
    in_pane 160 50 "script -q -c \"'$program' --terminal $diagnostics --refresh 70 \
--frames $frames --keys '$flight'\" '$work/typescript' 2> /dev/null"
    echo "$(wc -c < "$work/typescript") $(grep -ao $'\e\\[5n' "$work/typescript" | wc -l)"
}

# per_frame PROGRAM REDRAW KEYS: bytes a frame, and screens a frame.
per_frame() {
    local short long
    short=$(flight_bytes "$1" "$2" "$short_frames" "$3")
    long=$(flight_bytes "$1" "$2" "$long_frames" "$3")
    awk -v a="$short" -v b="$long" -v n=$((long_frames - short_frames)) 'BEGIN {
        split(a, s, " "); split(b, l, " ")
        printf "%.1f %.2f", (l[1] - s[1]) / n, (l[2] - s[2]) / n
    }'
}

# ratio PEER OURS: how many times the bytes of the terminal host the peer sends.
ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        if (b > 0) printf "%.2f", a / b; else print (a > 0 ? "(host sends none)" : "-")
    }'
}

echo "### Terminal host: bytes sent per frame to a 160 x 50 terminal"
echo
echo "| flight | redraw | bytes per frame | screens per frame | x the terminal host's |"
echo "|---|---|---:|---:|---:|"
for scenario in steady still; do
    keys=${!scenario}
    read -r ours screens <<< "$(per_frame "$skyloom" changed-cells "$keys")"
    echo "| $scenario | terminal host: its own painter, paced by status reports | $ours | $screens | 1.00 |"
    if [ -n "$before" ]; then
        read -r bytes _ <<< "$(per_frame "$before" changed-cells "$keys")"
        echo "| $scenario | before: the changed cells through ncurses, every frame | $bytes | 1.00 | $(ratio "$bytes" "$ours") |"
    fi
    read -r every _ <<< "$(per_frame "$skyloom" every-cell "$keys")"
    echo "| $scenario | every cell through ncurses, its diff | $every | 1.00 | $(ratio "$every" "$ours") |"
    read -r full _ <<< "$(per_frame "$skyloom" full "$keys")"
    echo "| $scenario | peer: ncurses' full redraw (clearok) | $full | 1.00 | $(ratio "$full" "$ours") |"
done

# cpu PROGRAM COLUMNS ROWS: the CPU share of one core over a steady flight.
cpu() {
    in_pane "$2" "$3" "TIMEFORMAT='%U %S %R'; { time '$1' --terminal --refresh 70 \
--frames $cpu_frames --keys '$steady'; } 2> '$work/time'"
    awk '{ printf "%.1f", ($1 + $2) / $3 * 100 }' "$work/time"
}

echo
echo "### Terminal host: CPU in a steady flight of 10 s"
echo
echo "| terminal | ours: CPU | before: CPU | before / ours |"
echo "|---|---:|---:|---:|"
for size in 80x24 160x50 300x100 500x200; do
    ours=$(cpu "$skyloom" "${size%x*}" "${size#*x}")
    if [ -n "$before" ]; then
        then=$(cpu "$before" "${size%x*}" "${size#*x}")
        echo "| $size | $ours% | $then% | $(ratio "$then" "$ours") |"
    else
        echo "| $size | $ours% | — | — |"
    fi
done
echo
echo "CPU: user and system time of the program over its run, as a share of one core;"
echo "the terminal (tmux) is not counted."
