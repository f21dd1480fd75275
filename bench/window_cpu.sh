#!/bin/bash
# CPU use of the window host during a 10-second flight at 70 Hz, beside its
# peer: SDL's default presentation path (a streaming texture renewed and
# copied by SDL's default renderer every frame), measured in the same run on
# the same virtual X display. Each run is measured at 1x (a 640 x 480 screen,
# so the window is 640 x 480) and at 2x (1280 x 960). The CPU of the X server
# is shown beside each, and so is the same window recording a video of the
# flight (--video, 1280 x 960 H.264): its CPU, the frames the video holds
# against the retraces of the flight, and the longest gap between two frames
# shown (--diagnostics frame-gaps) beside the window's own, which tell whether
# recording made the flight drop or delay frames. Prints a markdown table on standard output.
# Usage: bench/window_cpu.sh [path/to/skyloom]   (default: build/release)
set -u

here=$(cd "$(dirname "$0")" && pwd)
skyloom=$(realpath "${1:-$here/../build/release/platform/skyloom}")
[ -x "$skyloom" ] || { echo "window_cpu: no program at $skyloom" >&2; exit 2; }
for tool in Xvfb; do
    command -v "$tool" >/dev/null || { echo "window_cpu: $tool is not installed" >&2; exit 2; }
done

# 700 frames: ten seconds at 70 Hz. Follow mode keeps the craft in view, and
# it turns and flies all the time, so that every frame changes the picture.
flight="x @2 a f <up> <left> @702 q"
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

. "$(dirname "$0")/../tests/e2e/xvfb.sh"
start_server() {
    start_xvfb "$1" "$work" || { echo "window_cpu: Xvfb did not start" >&2; exit 1; }
}
stop_xvfb() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
    rm -f "$work/display"
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now() { date +%s.%N; }

# One flight; prints "program% server%" as shares of one core over the run.
# The program's stderr is left in $work/stderr.
measure() {
    local x_before x_after started ended cpu
    x_before=$(cpu_ticks "$xvfb_pid")
    started=$(now)
    # The shell's `times` reports the user and system time of its children.
    # --no-config: the first size fits the screen, whatever a last run kept.
    cpu=$(bash -c 'err=$1; shift; "$0" --window "$@" >/dev/null 2>"$err"; times' "$skyloom" "$work/stderr" \
        --refresh 70 --no-config --keys "$flight" "$@" | tail -n1)
    ended=$(now)
    x_after=$(cpu_ticks "$xvfb_pid")
    echo "$cpu" | awk -v t0="$started" -v t1="$ended" -v x="$((x_after - x_before))" \
        -v hz="$ticks_per_second" '
        function seconds(s,  m) { m = s; sub(/m.*/, "", m); sub(/^[0-9]+m/, "", s); sub(/s$/, "", s); return m * 60 + s }
        { wall = t1 - t0; printf "%.1f %.1f\n", 100 * (seconds($1) + seconds($2)) / wall, 100 * x / hz / wall }'
}

# The frames of a video, and the retraces its flight lasted: the frames
# after the last retrace hold the farewell.
# The longest gap between two frames that the last flight reported, in ms.
longest_gap() {
    sed -n 's/.*the longest gap between two \([0-9.]*\) ms.*/\1/p' "$work/stderr"
}

video_frames() {
    ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames \
        -of csv=p=0 "$1" 2>/dev/null
}

echo "| window | ours: CPU | ours: X server | SDL default: CPU | SDL default: X server | SDL default / ours | ours: longest gap | recording: CPU | recording: video frames | recording: longest gap |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for scale in 1x:640x480 2x:1280x960; do
    name=${scale%%:*}
    screen=${scale#*:}
    start_server "$screen"
    read -r ours ours_x < <(measure --diagnostics frame-gaps)
    ours_gap="$(longest_gap) ms"
    read -r peer peer_x < <(measure --diagnostics sdl-default-present)
    recording="-"
    frames="-"
    recording_gap="-"
    if command -v ffprobe >/dev/null; then
        rm -f "$work/flight.mp4"
        read -r recording _ < <(measure --video "$work/flight.mp4" --diagnostics frame-gaps)
        recording="$recording%"
        recording_gap="$(longest_gap) ms"
        frames=$(video_frames "$work/flight.mp4")
    fi
    stop_xvfb
    ratio=$(awk -v a="$ours" -v b="$peer" 'BEGIN { if (a > 0) printf "%.0fx", b / a; else print "-" }')
    echo "| $name ($screen) | $ours% | $ours_x% | $peer% | $peer_x% | $ratio | $ours_gap | $recording | $frames | $recording_gap |"
done
echo
echo "A 10-second flight at 70 Hz under Xvfb (702 retraces; a video holds the start prompt and the"
echo "farewell two seconds each: 982 frames when none is dropped); CPU as a share of one core over the run,"
echo "user + system time of the program (all its threads) and of the X server. A gap is the time"
echo "between two frames of the flight shown (a retrace is 14.3 ms)."
