#!/bin/bash
# A 60-second flight recorded as a 1280 x 960 H.264 MP4, two ways, measured
# in the same run: Skyloom's headless --video, and the way it is done
# without it, every frame written as a PNG with --screenshot and the
# sequence encoded by the ffmpeg command line to the same format, size and
# quality (libx264, preset ultrafast, CRF 20, a key frame a second, yuv420p,
# scaled with nearest neighbour, as pixel art is). Each way runs three
# times on all cores and three times on two (taskset -c 0-1); the median
# counts, with its CPU time and peak memory. Then the peak memory of each
# format at the largest frame, 4096 x 3072. Prints markdown tables on
# standard output.
# Usage: bench/video_speed.sh [path/to/skyloom]   (default: build/release)
set -u

here=$(cd "$(dirname "$0")" && pwd)
skyloom=$(realpath "${1:-$here/../build/release/platform/skyloom}")
[ -x "$skyloom" ] || { echo "video_speed: no program at $skyloom" >&2; exit 2; }
command -v ffmpeg > /dev/null || { echo "video_speed: ffmpeg is not installed" >&2; exit 2; }

# 4200 frames at 70 Hz: speed and pitch, following, turns, levelling, and a
# quit at the end, so that the video also holds the prompt and the farewell.
frames=4200
keys="x @3 f f f <up> <up> @120 a @400 a <left> @600 v @700 f f <right> @900 a @1400 <down>
@1800 a <left> @2400 c @2600 a @3000 f <up> @3600 v @$frames q"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure COMMAND...: "wall user+sys peak-KiB" of one run.
measure() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" > /dev/null 2> "$work/stderr" ||
        { cat "$work/stderr" >&2; echo "video_speed: $1 failed" >&2; exit 1; }
    awk '{ printf "%.3f %.2f %d\n", $1, $2 + $3, $4 }' "$work/time"
}
# median LINE...: the middle one of three, by its first number.
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

shots=()
for n in $(seq 1 $frames); do shots+=(--screenshot "$n:$(printf 'f%05d.png' "$n")"); done

# ways CORES: both ways three times on these cores (a taskset list, or all),
# their medians as "WAY wall cpu peak" lines.
ways() {
    local pin=() ours=() pngs=() encodes=() run
    [ "$1" != all ] && pin=(taskset -c "$1")
    for run in 1 2 3; do
        echo "== video_speed: cores $1, run $run of 3" >&2
        cd "$work" || exit 1
        ours+=("$(measure "${pin[@]}" "$skyloom" --headless --keys "$keys" --video ours.mp4)")
        rm -f f*.png
        pngs+=("$(measure "${pin[@]}" "$skyloom" --headless --keys "$keys" "${shots[@]}")")
        encodes+=("$(measure "${pin[@]}" ffmpeg -v error -y -framerate 70 -start_number 1 \
            -i f%05d.png -vf scale=1280:960:flags=neighbor -c:v libx264 -preset ultrafast \
            -crf 20 -g 70 -pix_fmt yuv420p peer.mp4)")
    done
    # The median run of each, by wall time.
    echo "ours $(median "${ours[@]}")"
    echo "png $(median "${pngs[@]}")"
    echo "encode $(median "${encodes[@]}")"
}
all_cores=$(ways all)
two_cores=$(ways 0-1)

# The largest frame, each format: the peak memory of a short flight.
big=()
for format in mp4 webm mkv gif; do
    echo "== video_speed: 4096 x 3072 .$format" >&2
    cd "$work" || exit 1
    big+=("$format $(measure "$skyloom" --headless --keys "x @2 a f f <up> <left> @30 q" \
        --video-size 4096x3072 --video "big.$format")")
done

count() { ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
python3 - "$(count "$work/ours.mp4")" "$(count "$work/peer.mp4")" \
    "$(stat -c %s "$work/ours.mp4")" "$(stat -c %s "$work/peer.mp4")" "$(nproc)" \
    "$all_cores" "$two_cores" "${big[@]}" << 'PY'
import sys
our_frames, peer_frames, our_bytes, peer_bytes, cores = (int(v) for v in sys.argv[1:6])

def ways(text):
    got = {}
    for line in text.splitlines():
        name, wall, cpu, peak = line.split()
        got[name] = (float(wall), float(cpu), int(peak))
    return got

length = our_frames / 70
tables = ((f"all {cores} cores", ways(sys.argv[6])), ("2 cores (taskset -c 0-1)", ways(sys.argv[7])))
print("| cores | way | frames | video length | wall time | x real time | CPU time | peak memory | file |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|")
for label, got in tables:
    wall, cpu, peak = got["ours"]
    print(f"| {label} | ours: headless `--video ours.mp4` | {our_frames} | {length:.1f} s | "
          f"{wall:.2f} s | {length / wall:.1f} | {cpu:.1f} s | {peak / 1024:.0f} MiB | "
          f"{our_bytes / 1e6:.1f} MB |")
    png, encode = got["png"], got["encode"]
    peer_wall, peer_cpu = png[0] + encode[0], png[1] + encode[1]
    print(f"| {label} | peer: {peer_frames} `--screenshot` PNGs ({png[0]:.2f} s), then `ffmpeg` "
          f"({encode[0]:.2f} s) | {peer_frames} | {peer_frames / 70:.1f} s | {peer_wall:.2f} s | "
          f"{peer_frames / 70 / peer_wall:.1f} | {peer_cpu:.1f} s | "
          f"{max(png[2], encode[2]) / 1024:.0f} MiB | {peer_bytes / 1e6:.1f} MB |")
print()
for label, got in tables:
    ours, png, encode = got["ours"], got["png"], got["encode"]
    print(f"On {label}: peer / ours {(png[0] + encode[0]) / ours[0]:.1f}x the wall time and "
          f"{(png[1] + encode[1]) / ours[1]:.1f}x the CPU time.")
print(f"(Ours holds {our_frames - peer_frames} frames more: the start prompt and the farewell "
      "for 2 s each.)")
print()
print("The largest frame, 4096 x 3072, a flight of 30 frames (310 in the video): peak memory.")
print()
print("| format | wall time | CPU time | peak memory |")
print("|---|---:|---:|---:|")
for row in sys.argv[8:]:
    name, wall, cpu, peak = row.split()
    print(f"| .{name} | {float(wall):.1f} s | {float(cpu):.1f} s | {int(peak) / 1024:.0f} MiB |")
PY
