#!/bin/bash
# A 60-second flight recorded as a 1280 x 960 H.264 MP4, two ways, measured
# in the same run: Skyloom's headless --video, and the way it is done
# without it, every frame written as a PNG with --screenshot and the
# sequence encoded by the ffmpeg command line to the same format, size and
# quality (libx264, preset ultrafast, CRF 20, a key frame a second, yuv420p,
# scaled with nearest neighbour, as pixel art is). Each way runs three
# times; the median counts. Prints a markdown table on standard output.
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

# seconds COMMAND...: the wall-clock seconds of one run.
seconds() {
    local start=$EPOCHREALTIME
    "$@" > /dev/null 2> "$work/stderr" ||
        { cat "$work/stderr" >&2; echo "video_speed: $1 failed" >&2; exit 1; }
    awk -v start="$start" -v end="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", end - start }'
}
median() { printf '%s\n' "$@" | sort -g | sed -n 2p; }

shots=()
for n in $(seq 1 $frames); do shots+=(--screenshot "$n:$(printf 'f%05d.png' "$n")"); done

ours=() pngs=() encodes=()
for run in 1 2 3; do
    echo "== video_speed: run $run of 3" >&2
    cd "$work" || exit 1
    ours+=("$(seconds "$skyloom" --headless --keys "$keys" --video ours.mp4)")
    rm -f f*.png
    pngs+=("$(seconds "$skyloom" --headless --keys "$keys" "${shots[@]}")")
    encodes+=("$(seconds ffmpeg -v error -y -framerate 70 -start_number 1 -i f%05d.png \
        -vf scale=1280:960:flags=neighbor -c:v libx264 -preset ultrafast -crf 20 -g 70 \
        -pix_fmt yuv420p peer.mp4)")
done
ours_s=$(median "${ours[@]}")
png_s=$(median "${pngs[@]}")
encode_s=$(median "${encodes[@]}")

count() { ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
our_frames=$(count "$work/ours.mp4")
peer_frames=$(count "$work/peer.mp4")
python3 - "$ours_s" "$png_s" "$encode_s" "$our_frames" "$peer_frames" \
    "$(stat -c %s "$work/ours.mp4")" "$(stat -c %s "$work/peer.mp4")" << 'PY'
import sys
ours, png, encode = (float(v) for v in sys.argv[1:4])
our_frames, peer_frames, our_bytes, peer_bytes = (int(v) for v in sys.argv[4:8])
peer = png + encode
length = our_frames / 70
print("| way | frames | video length | wall time | x real time | file |")
print("|---|---:|---:|---:|---:|---:|")
print(f"| ours: headless `--video ours.mp4` | {our_frames} | {length:.1f} s | {ours:.2f} s | "
      f"{length / ours:.1f} | {our_bytes / 1e6:.1f} MB |")
print(f"| peer: {peer_frames} `--screenshot` PNGs ({png:.2f} s), then `ffmpeg` ({encode:.2f} s) | "
      f"{peer_frames} | {peer_frames / 70:.1f} s | {peer:.2f} s | {peer_frames / 70 / peer:.1f} | "
      f"{peer_bytes / 1e6:.1f} MB |")
print()
print(f"Peer / ours: {peer / ours:.1f}x the wall time, for {our_frames - peer_frames} frames fewer "
      "(ours also holds the start prompt and the farewell for 2 s each).")
PY
