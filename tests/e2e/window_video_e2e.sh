#!/bin/bash
# Videos from the real window on a virtual X display: --video records from
# the title to the farewell at the retrace rate, and Shift+F12 or
# Shift+PrintScreen start and stop skyloom-NNNN.mp4 in the desktop's videos folder,
# with the title saying so, stderr naming the file, and neither key reaching
# the program. Every retrace is kept after a held start prompt, in Matroska
# and WebM, and at 4096 x 3072, whose encoding goes on after the window has
# closed with its progress on stderr. A recording that cannot be made is
# said in the title, on the picture and on stderr, and in the exit status.
# Usage: window_video_e2e.sh path/to/skyloom
set -u

skyloom=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$(dirname "$0")/lib.sh"
need_tools "the window's video test" Xvfb xdotool ffprobe import convert

xvfb_pid="" program_pid="" big_pid=""
in_scratch_home
# Videos go to the desktop's videos folder.
videos="$HOME/Videos/Skyloom"

if "$skyloom" --headless --keys "x @1 q" --video probe.mp4 2>&1 >/dev/null | grep -q "no video"; then
    echo "SKIP: this build has no video" >&2
    exit 77
fi


. "$here/xvfb.sh"
start_xvfb 1280x1024 "$work" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }

frames_of() { ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
# packets_of FILE: its frames as packets, without decoding them (each frame
# of FFV1 is a packet of its own).
packets_of() { ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1"; }
rate_of() { ffprobe -v error -show_entries stream=r_frame_rate -of csv=p=0 "$1"; }
# retraces_of FILE: the retraces from the video's first frame to the end of
# its last, from its duration. A frame left out leaves its time to the one
# before it, so that the video holds fewer frames than that.
retraces_of() {
    ffprobe -v error -show_entries format=duration -of csv=p=0 "$1" |
        awk '{ printf "%d", $1 * 70 + 0.5 }'
}
titled() { find_window 20 "$1"; }
window_gone() { ! xdotool search --onlyvisible --name '^Skyloom' >/dev/null 2>&1; }
has_ended() { ! kill -0 "$1" 2>/dev/null; }

# --- A large frame, 4096 x 3072, after a held start prompt: a short flight
# whose encoding goes on long after the window has closed, saying how far
# it has got. Its end is awaited last, the rows below running meanwhile ---
big_launched=$EPOCHREALTIME
"$skyloom" --window --keys "x @5 f <up> @70 q" --video-size 4096x3072 --video big.mkv \
    >big.out 2>big.err &
big_pid=$!
wait_until 60 grep -q "^skyloom: finishing big.mkv: " big.err ||
    fail "4096 x 3072: no progress on stderr once the window closed: $(cat big.err)"
wait_until 20 window_gone || fail "4096 x 3072: the window stays"

launched=$EPOCHREALTIME
"$skyloom" --window --video flight.mp4 --record flight.keys >stdout 2>stderr &
program_pid=$!
if ! titled '^Skyloom$'; then
    cat stderr >&2
    echo "FAIL: no window appeared" >&2
    exit 1
fi
xdotool mousemove 100 100
start=$EPOCHREALTIME
# A duration, not a wait: the start prompt stays a second, shown at the real
# retraces, which the video keeps as it keeps the flight's.
sleep 1
xdotool key x
wait_until 10 reads flight.keys x || fail "the start key did not begin the flight"

xdotool key shift+F12
titled 'recording' && pass "Shift+F12: the title says recording" ||
    fail "the title does not say recording: $(xdotool getwindowname "$(xdotool search --name Skyloom | head -n1)")"
grep -q "^skyloom: recording $videos/skyloom-0001.mp4$" stderr && pass "stderr names the recording" ||
    fail "stderr does not name skyloom-0001.mp4"
# A duration, not a wait: the recording lasts about a second, which its
# frames are checked against.
sleep 1
xdotool key shift+F12
titled '^Skyloom$' && pass "Shift+F12 again: the title is plain again" ||
    fail "the title still says recording"
grep -q "^skyloom: saved $videos/skyloom-0001.mp4$" stderr && pass "stderr names the saved file" ||
    fail "stderr does not say skyloom-0001.mp4 was saved"

xdotool key shift+Print
titled 'recording' && pass "Shift+PrintScreen records too" || fail "Shift+PrintScreen did not record"
quit=$EPOCHREALTIME
xdotool key q
wait_program 60
status=$?
ended=$EPOCHREALTIME
[ "$status" = 0 ] && pass "the quit path: status 0" || fail "status $status"
grep -q "^skyloom: saved $videos/skyloom-0002.mp4$" stderr && pass "the recording running at the end is saved" ||
    fail "skyloom-0002.mp4 was not named on stderr"
[ -e "$HOME/Pictures/Skyloom/skyloom-0001.png" ] && fail "Shift+F12 also saved a screenshot"

# About a second of flight, at the retrace rate.
one=$(frames_of "$videos/skyloom-0001.mp4")
[ "$(rate_of "$videos/skyloom-0001.mp4")" = "70/1" ] && pass "skyloom-0001.mp4 is 70 frames a second" ||
    fail "skyloom-0001.mp4 plays at $(rate_of "$videos/skyloom-0001.mp4")"
[ -n "$one" ] && [ "$one" -ge 50 ] && [ "$one" -le 160 ] &&
    [ "$one" = "$(retraces_of "$videos/skyloom-0001.mp4")" ] &&
    pass "skyloom-0001.mp4 holds a second of flight, every retrace ($one frames)" ||
    fail "skyloom-0001.mp4 holds '$one' frames of $(retraces_of "$videos/skyloom-0001.mp4") retraces for a second of flight"
two=$(frames_of "$videos/skyloom-0002.mp4")
[ -n "$two" ] && [ "$two" -ge 140 ] && [ "$two" = "$(retraces_of "$videos/skyloom-0002.mp4")" ] &&
    pass "skyloom-0002.mp4 plays, every retrace with the farewell ($two frames)" ||
    fail "skyloom-0002.mp4 holds '$two' frames of $(retraces_of "$videos/skyloom-0002.mp4") retraces"

# The whole run in --video: a frame for every retrace from the window's
# first picture to the quit, and the 2 s of farewell. That is at least the
# retraces from the window seen to the quit key sent, and at most those from
# the launch to the program's end (which, on a busy machine, waits a while
# for the encoder).
all=$(frames_of flight.mp4)
least=$(awk -v s="$start" -v e="$quit" 'BEGIN { printf "%d", (e - s) * 70 * 0.95 + 140 }')
most=$(awk -v s="$launched" -v e="$ended" 'BEGIN { printf "%d", (e - s) * 70 + 140 }')
[ "$(rate_of flight.mp4)" = "70/1" ] && pass "--video is 70 frames a second" ||
    fail "--video plays at $(rate_of flight.mp4)"
if [ -n "$all" ] && [ "$all" -ge "$least" ] && [ "$all" -le "$most" ] && [ "$all" = "$(retraces_of flight.mp4)" ]; then
    pass "--video holds every retrace ($all frames, from $least to $most)"
else
    fail "--video holds '$all' frames of $(retraces_of flight.mp4) retraces, not from $least to $most"
fi
grep -q "left out" stderr && fail "the encoder did not keep up: $(cat stderr)"

# The record holds the start key and the quit, nothing of F12 or PrintScreen.
[ "$(tr -s ' \n' ' ' < flight.keys | sed 's/@[0-9]* //g; s/ $//')" = "x q" ] &&
    pass "neither key reached the program" || fail "the program got: $(cat flight.keys)"

# kept_whole NAME FILE FRAMES STATUS STDERR LEAST MOST: FILE, holding FRAMES,
# was written whole with status 0, a frame for every retrace of its time
# (LEAST to MOST of them), and stderr says nothing was left out.
kept_whole() {
    local name=$1 file=$2 frames=$3 status=$4 said=$5 least=$6 most=$7 retraces
    retraces=$(retraces_of "$file")
    if [ "$status" = 0 ] && [ -n "$frames" ] && [ "$frames" = "$retraces" ] &&
        [ "$frames" -ge "$least" ] && [ "$frames" -le "$most" ] && ! grep -q "left out" "$said"; then
        pass "$name: status 0, every retrace kept ($frames frames, from $least to $most)"
    else
        fail "$name: status $status, '$frames' frames for $retraces retraces (from $least to $most): $(cat "$said")"
    fi
}

# --- After a held start prompt, in Matroska and WebM: the prompt held 2 s,
# the 200 frames, each at least a retrace, and the farewell held 2 s; at
# most the retraces from the launch to the end, and the two held ---
for format in mkv webm; do
    launched=$EPOCHREALTIME
    "$skyloom" --window --keys "x @5 f f <up> @200 q" --video "w.$format" >w.out 2>w.err
    status=$?
    ended=$EPOCHREALTIME
    most=$(awk -v s="$launched" -v e="$ended" 'BEGIN { printf "%d", (e - s) * 70 + 280 }')
    kept_whole "w.$format after a scripted start key" "w.$format" "$(frames_of "w.$format")" \
        "$status" w.err 480 "$most"
done

# --- Shift+F12 where the file cannot be made (not even by root): the title
# and the picture say so, as stderr does; a second press tries again, and
# the run ends with status 1 ---
"$skyloom" --window --capture-dir /proc/self >stdout 2>stderr &
program_pid=$!
titled '^Skyloom$' || fail "no window for the failing recording: $(cat stderr)"
window=$(xdotool search --onlyvisible --name '^Skyloom$' | head -n1)
xdotool mousemove --window "$window" 20 20
title_is() { [ "$(xdotool getwindowname "$window")" = "$1" ]; }
refusals() { grep -c "^skyloom: cannot record /proc/self/skyloom-[0-9]*\.mp4: " stderr; }
refused() { [ "$(refusals)" -ge "$1" ]; }
# The note over the title screen, which has no white of its own.
noted() {
    import -window root note.png &&
        [ "$(convert note.png -fill black +opaque '#FFFFFF' -trim -format '%w' info: 2>/dev/null)" -gt 100 ]
}
xdotool key shift+F12
if wait_until 20 refused 1 && wait_until 10 title_is "Skyloom (video not saved)" && wait_until 10 noted; then
    pass "a recording that cannot be made: said on stderr, in the title and on the picture"
else
    fail "a recording that cannot be made: the title '$(xdotool getwindowname "$window")', stderr: $(cat stderr)"
fi
xdotool key shift+F12
if wait_until 20 refused 2 && title_is "Skyloom (video not saved)"; then
    pass "a second Shift+F12 tries again, and says so"
else
    fail "a second Shift+F12: the title '$(xdotool getwindowname "$window")', stderr: $(cat stderr)"
fi
xdotool key x q
wait_program
status=$?
[ "$status" = 1 ] && pass "a recording not saved ends the run with status 1" ||
    fail "a recording not saved: status $status"

# The large frame: every retrace kept, status 0, the progress line before
# the end counting the video's frames. Its flight is 70 frames between the
# two held screens.
wait_until 150 has_ended "$big_pid" || fail "4096 x 3072: the video was not finished in 150 s"
wait "$big_pid"
status=$?
big_pid=""
big_ended=$EPOCHREALTIME
most=$(awk -v s="$big_launched" -v e="$big_ended" 'BEGIN { printf "%d", (e - s) * 70 + 280 }')
big_frames=$(packets_of big.mkv)
kept_whole "big.mkv at 4096 x 3072" big.mkv "$big_frames" "$status" big.err 350 "$most"
size=$(ffprobe -v error -show_entries stream=width,height -of csv=s=x:p=0 big.mkv)
[ "$size" = 4096x3072 ] || fail "big.mkv is $size"
counted=$(sed -n 's/^skyloom: finishing big\.mkv: [0-9]* of \([0-9]*\) frames encoded$/\1/p' big.err | sort -u)
[ "$counted" = "$big_frames" ] && pass "big.mkv: the progress counted its $counted frames" ||
    fail "big.mkv: the progress counted '$counted' frames: $(cat big.err)"

[ "$failures" = 0 ] || { echo "stderr:" >&2; cat stderr >&2; exit 1; }
