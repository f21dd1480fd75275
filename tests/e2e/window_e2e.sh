#!/bin/bash
# The real program in a real window on a virtual X display: the title screen
# scaled sharp, a flight steered with the keyboard (NumLock off and on),
# screenshots and their note, the quit path, a recorded flight replayed
# headless, a virtual gamepad, a quiet stderr, the first size, full screen
# and the smallest size under a window manager, and SIGTERM at the prompt.
# Usage: window_e2e.sh path/to/skyloom
set -u

skyloom=$(realpath "$1")

. "$(dirname "$0")/lib.sh"
need_tools "the window test" Xvfb xdotool import convert identify xmodmap evilwm

xvfb_pid="" program_pid="" wm_pid=""
in_scratch_home


# Our own X server on a free display.
. "$(dirname "$0")/xvfb.sh"
start_xvfb 1280x1024 "$work" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
# Screenshots go to the desktop's pictures folder.
shots="$HOME/Pictures/Skyloom"

keycode() { xmodmap -pke | awk -v sym="$1" '$4 == sym { print $2; exit }'; }
kp8=$(keycode KP_Up)
kp5=$(keycode KP_Begin)
kp4=$(keycode KP_Left)
numlock=$(keycode Num_Lock)

# press EXPECTED KEY...: types the keys into the flight recorded in
# flight.keys, and waits until the record holds EXPECTED, the keys so far.
press() {
    local expected=$1
    shift
    xdotool key "$@"
    wait_until 10 reads flight.keys "$expected" ||
        fail "after $*, the record holds '$(keys_read flight.keys)', not '$expected'"
}
# start_program ARGS...: the program in a window, in the background; sets
# program_pid and window, and returns once the window has the focus and
# shows its first picture.
start_program() {
    "$skyloom" --window "$@" >"$work/stdout" 2>"$work/stderr" &
    program_pid=$!
    if ! find_window 20 '^Skyloom$'; then
        echo "FAIL: no window appeared" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
    # Into the window, which has the focus then under a window manager too.
    xdotool mousemove --window "$window" 20 20
    wait_until 20 focused || fail "the window never had the focus"
    wait_until 20 drawn || fail "the window never showed a picture"
}
# drawn: the window shows something other than black (a picture comes into
# it whole).
drawn() {
    window_shot "$work/drawn.png" 2>/dev/null &&
        [ "$(convert "$work/drawn.png" -format '%[fx:maxima > 0]' info:)" = 1 ]
}
# sized WxH: the window is that size.
sized() { [ "$(window_size)" = "$1" ]; }
# What the program said on stderr that is not its own: libraries' noise.
foreign_stderr() { grep -v '^skyloom: ' "$work/stderr"; }
# WIDTH and HEIGHT of the program's window.
window_size() {
    local X Y WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$(xdotool search --onlyvisible --name '^Skyloom$' | head -n1)")"
    echo "${WIDTH}x${HEIGHT}"
}
# What the window shows, from the root window at the window's place.
window_shot() {
    local X Y WIDTH HEIGHT WINDOW SCREEN
    eval "$(xdotool getwindowgeometry --shell "$window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
}
# The colours in the root window, as a count of pixels for each.
colours() { convert "$1" -format %c histogram:info:- | sed -E 's/^ *([0-9]+):.*#([0-9A-F]{6}).*/\2 \1/'; }
# The box around the yellow pixels of an image, as WxH+X+Y.
yellow_box() {
    convert "$1" -fill black +opaque '#FFFF55' -trim -format '%wx%h%X%Y' info: 2>/dev/null |
        grep -E '^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$' | grep -v '^1x1+'
}

# --- A flight, recorded and traced ---
start_program --trace window.jsonl --record flight.keys

import -window root title.png
xdotool key Print
# Saving both pictures may take a while on a busy machine: until stderr says so.
saved() { grep -q "saved $shots/$1.png and $shots/$1-4x3.png" stderr; }
wait_until 20 saved skyloom-0001 || fail "stderr never said the screenshot was saved"
if [ -f "$shots/skyloom-0001.png" ]; then
    pass "PrintScreen saved skyloom-0001.png"
else
    fail "PrintScreen saved no screenshot"
fi
grep -q "^skyloom: saved $shots/skyloom-0001.png and $shots/skyloom-0001-4x3.png$" stderr &&
    pass "the screenshots' names are on stderr" || fail "stderr does not name the screenshots"
# A note over the picture names the file, at the bottom left, and fades.
white_box() {
    convert "$1" -fill black +opaque '#FFFFFF' -trim -format '%wx%h%X%Y' info: 2>/dev/null |
        grep -E '^[0-9]+x[0-9]+\+[0-9]+\+[0-9]+$' | grep -v '^1x1+'
}
noted() {
    import -window root note.png
    note_box=$(white_box note.png)
    echo "$note_box" | awk -F'[x+]' '{ exit !($1 > 100 && $3 < 100 && $4 > 800) }'
}
if wait_until 10 noted; then
    pass "a note names the screenshot at the bottom left ($note_box)"
else
    fail "no note over the picture (white in '$note_box')"
fi
# The exact screen records its pixels' shape, 5:6 for the 640 x 400 text
# screen shown at 4:3 (pixels per unit across and down).
[ "$(identify -format '%x,%y' "$shots/skyloom-0001.png")" = "6,5" ] &&
    pass "the exact screenshot records pixels 5:6 wide to tall" ||
    fail "the exact screenshot's pixel shape is $(identify -format '%x,%y' "$shots/skyloom-0001.png")"

# The window shows the title screen as the headless host draws it.
"$skyloom" --headless --keys x --frames 1 --screenshot 0:title-headless.png >/dev/null
if cmp -s "$shots/skyloom-0001.png" title-headless.png; then
    pass "the title screen is on screen"
else
    fail "the window's title screen differs from the headless one"
fi
# Sharp scaling: between black and light grey only greys, where an edge
# takes both colours by their shares.
greys_only() {
    colours "$1" | awk '{ c = $1; r = substr(c, 1, 2); if (substr(c, 3, 2) != r || substr(c, 5, 2) != r || r > "AA") bad = 1 } END { exit bad }'
}
# The light grey a picture holds, counted in whole light-grey pixels: edge
# pixels count by their share.
grey_ink() { convert "$1" -channel R -separate -format '%[fx:mean*w*h*255/170]' info:; }
near() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { q = a / b; exit !(q > 1 - t && q < 1 + t) }'; }
if greys_only title.png; then
    pass "the title is drawn in black, light grey and the greys between"
else
    fail "the title has other colours: $(colours title.png | head -20)"
fi
# 640 x 400 shown at 1280 x 960: each pixel covers 2 x 2.4 pixels, in the
# window and in the screenshot as shown.
grey_root=$(grey_ink title.png)
grey_shot=$(colours "$shots/skyloom-0001.png" | awk '$1 == "AAAAAA" { print $2 }')
grey_expected=$(awk -v s="$grey_shot" 'BEGIN { print s * 4.8 }')
if [ -n "$grey_shot" ] && near "$grey_root" "$grey_expected" 0.01; then
    pass "the text screen fills the 4:3 picture, every pixel 2 x 2.4"
else
    fail "the title's size is wrong ($grey_root grey pixels on screen, $grey_shot in the picture)"
fi
if [ "$(identify -format '%wx%h' "$shots/skyloom-0001-4x3.png")" = 1280x960 ] &&
    greys_only "$shots/skyloom-0001-4x3.png" && near "$(grey_ink "$shots/skyloom-0001-4x3.png")" "$grey_expected" 0.01; then
    pass "skyloom-0001-4x3.png is the screen as shown at 1280 x 960"
else
    fail "skyloom-0001-4x3.png is not the screen as shown: $(identify "$shots/skyloom-0001-4x3.png")"
fi
faded() { import -window root faded.png && [ -z "$(white_box faded.png)" ]; }
wait_until 15 faded && pass "the note fades away" ||
    fail "the note is still there: $(white_box faded.png)"

# A window of another shape letterboxes the 4:3 picture: 1000 x 400 shows
# it at 533 x 400 from x = 233, every pixel 0.833 x 1.
xdotool windowsize "$window" 1000 400
# Until the window has that size and its picture is drawn again to fit.
letterboxed() {
    sized 1000x400 && window_shot wide.png || return 1
    wide_box=$(convert wide.png -trim -format '%wx%h%X%Y' info:)
    greys_only wide.png && near "$(grey_ink wide.png)" "$(awk -v s="$grey_shot" 'BEGIN { print s * 533 / 640 }')" 0.01 &&
        echo "$wide_box" | awk -F'[x+]' '{ exit !($3 >= 233 && $3 + $1 <= 766) }'
}
if wait_until 10 letterboxed; then
    pass "a wide window letterboxes the picture, every pixel the same size ($wide_box)"
else
    fail "a 1000 x 400 window shows '$wide_box' with $(grey_ink wide.png) grey pixels"
fi
xdotool windowsize "$window" 1280 960
wait_until 10 sized 1280x960 || fail "the window is $(window_size), not 1280x960"

# Follow mode keeps the craft in view while it flies and turns: the yellow
# wireframe is drawn, then moves.
press "x" x
press "x a f <up>" a f Up
shows_yellow() { import -window root flight1.png && [ -n "$(yellow_box flight1.png)" ]; }
wait_until 10 shows_yellow
box1=$(yellow_box flight1.png)
moved_on() {
    import -window root flight2.png
    box2=$(yellow_box flight2.png)
    [ -n "$box2" ] && [ "$box2" != "$box1" ]
}
wait_until 10 moved_on
if [ -n "$box1" ] && [ -n "$box2" ] && [ "$box1" != "$box2" ]; then
    pass "a yellow wireframe is on screen and moves ($box1, then $box2)"
else
    fail "no moving yellow wireframe (boxes '$box1' and '$box2')"
fi

xdotool key F12
wait_until 20 saved skyloom-0002 || fail "stderr never said F12's screenshot was saved"
if [ -f "$shots/skyloom-0002.png" ] && [ "$(identify -format '%wx%h %x,%y' "$shots/skyloom-0002.png")" = "640x350 48,35" ]; then
    pass "F12 saved a 640 x 350 screenshot with pixels 35:48 wide to tall"
else
    fail "F12 saved no 640 x 350 screenshot: $(identify -format '%wx%h %x,%y' "$shots/skyloom-0002.png")"
fi

# The keypad with NumLock off (as the server starts), then on, then off.
press "x a f <up> C" C
press "x a f <up> C <up>" "$kp8"
xdotool key "$numlock"
press "x a f <up> C <up> 8 5" "$kp8" "$kp5"
xdotool key "$numlock"
press "x a f <up> C <up> 8 5 <left>" "$kp5" "$kp4"
press "x a f <up> C <up> 8 5 <left> <scan:33> a" alt+f a
# Alt+Enter (full screen and back) is the host's: the program never reads it.
# Without a window manager the X server does not resize the window, so the
# full-screen picture itself is not looked at here.
xdotool key alt+Return alt+Return
wait_until 10 focused || fail "the window lost the focus to Alt+Enter"
xdotool key q
wait_program
status=$?
[ "$status" -eq 0 ] && pass "Q ends the program with status 0" || fail "exit status $status after Q"
grep -q "See ya later!" stdout && pass "the farewell is on standard output" ||
    fail "no farewell on standard output: $(cat stdout)"
[ -z "$(foreign_stderr)" ] && pass "stderr holds the program's own lines only" ||
    fail "other lines on stderr: $(foreign_stderr | head -5)"

read_keys=$(sed -E 's/@[0-9]+//g' flight.keys | tr -s ' \n' ' ' | sed -E 's/^ //; s/ $//')
expected="x a f <up> C <up> 8 5 <left> <scan:33> a q"
if [ "$read_keys" = "$expected" ]; then
    pass "the program read each key once, the keypad by NumLock: $read_keys"
else
    fail "the program read '$read_keys', not '$expected'"
fi

# The recording replays headless to the same flight, frame for frame; only
# the rate text, measured on the real clock, may differ.
"$skyloom" --headless --keys-file flight.keys --trace replay.jsonl >replay.out
strip_rate() { sed -E 's/,"rateText":"[^"]*"//' "$1"; }
if [ -s window.jsonl ] && diff <(strip_rate window.jsonl) <(strip_rate replay.jsonl) >trace.diff; then
    pass "the headless replay repeats the window's $(wc -l <window.jsonl) frames"
else
    fail "the replay differs from the window's flight: $(head -c 600 trace.diff)"
fi
tail -n1 replay.jsonl | grep -q '"quit":true' && pass "the replay ends in the quit frame" ||
    fail "the replay does not reach the quit frame"

# --- A gamepad, plugged in at start, out and in again, played by a script:
# A at the prompt (F), A (F), the d-pad held for a second (the arrow and its
# repeats), the left stick up for half a second, B after plugging in again,
# the right stick (keypad 6), then Start held for a second (Esc) ---
pad_script="@0 a=1 @3 a=0 @10 a=1 @11 a=0 @20 up=1 @90 up=0 @100 ly=-32767 @136 ly=0
    @140 unplug @150 plug @155 b=1 @156 b=0 @160 rx=32767 @161 rx=0 @170 start=1 @300 start=0"
SKYLOOM_VIRTUAL_GAMEPAD="$pad_script" start_program --trace pad.jsonl --record pad.keys
wait_program
status=$?
# The keys the flight read, frame by frame, as "frame:bytes".
read_keys=$(python3 -c '
import json, sys
for line in open(sys.argv[1]):
    f = json.loads(line)
    if f["key"]: print("%d:%s" % (f["frame"], ",".join(map(str, f["key"]))))
' pad.jsonl | tr '\n' ' ')
verdict=$(echo "$read_keys" | python3 -c '
import sys
keys = [k.split(":") for k in sys.stdin.read().split()]
def among(first, end, key): return [f for f, k in keys if first <= int(f) < end and k == key]
# Held for 70 frames, a second at 70 Hz: the press and five repeats, more
# if the frames come late; the stick for half a second: one or two.
held, stick = among(20, 100, "0,72"), among(100, 140, "0,72")
ok = (among(10, 20, "70") == ["10"] and 4 <= len(held) <= 10 and held[0] == "20" and
      1 <= len(stick) <= 4 and stick[0] == "100" and among(150, 170, "66") == ["155"] and
      among(160, 170, "54") == ["160"] and keys[-1][1] == "27" and 200 <= int(keys[-1][0]) < 300)
print("ok" if ok else "no")')
if [ "$status" -eq 0 ] && [ "$verdict" = ok ] && tail -n1 pad.jsonl | grep -q '"quit":true'; then
    pass "the gamepad flies, repeats held controls, comes back when plugged in, and quits held"
else
    fail "the gamepad's flight (status $status) read: $read_keys"
fi
head -n1 pad.jsonl | grep -q '"rateText":"f"' && pass "the pad's A began the flight as F" ||
    fail "the flight did not begin with the pad's F: $(head -c 300 pad.jsonl)"
"$skyloom" --headless --keys-file pad.keys --trace pad-replay.jsonl >/dev/null
if diff <(strip_rate pad.jsonl) <(strip_rate pad-replay.jsonl) >pad.diff; then
    pass "the pad's keys were recorded as keys: the headless replay repeats the flight"
else
    fail "the pad's flight replays otherwise: $(head -c 600 pad.diff)"
fi

# --- SDL's accelerated renderer (here OpenGL in software) shows the same
# pixels as the window's own ---
for how in surface renderer; do
    start_program --present "$how" --scale 1
    window_shot "present-$how.png"
    xdotool key x q
    wait_program
done
if [ "$(compare -metric AE present-surface.png present-renderer.png null: 2>&1)" = 0 ]; then
    pass "the renderer shows the picture as the window surface does"
else
    fail "the renderer's picture differs from the surface's"
fi

# --- Without a display to reach, one line says so: none from the libraries
# that SDL tries (Wayland's, for one, without a runtime folder) ---
env -u XDG_RUNTIME_DIR DISPLAY=:65000 "$skyloom" --window >/dev/null 2>"$work/stderr"
status=$?
if [ "$status" -eq 1 ] && [ "$(wc -l <"$work/stderr")" -eq 1 ] &&
    grep -q '^skyloom: cannot open a window: ' "$work/stderr"; then
    pass "an unreachable display gives one line and status 1"
else
    fail "an unreachable display gave status $status and: $(cat "$work/stderr")"
fi

# --- The first size, full screen, and the smallest window, under a window
# manager, which carries out what the program asks of it ---
evilwm --fn fixed >evilwm.log 2>&1 &
wm_pid=$!
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
wait_until 20 wm_ready || fail "evilwm did not take the screen: $(cat evilwm.log)"
start_program --scale 1
wait_until 10 sized 640x480 && pass "--scale 1 opens a 640 x 480 window" ||
    fail "--scale 1 opened $(window_size)"
# The smallest size is the window manager's to keep; the program asks for it.
if xprop -id "$window" WM_NORMAL_HINTS | grep -q "program specified minimum size: 400 by 300"; then
    pass "the window asks for at least 400 x 300"
else
    fail "the window's size hints: $(xprop -id "$window" WM_NORMAL_HINTS | tr '\n' ' ')"
fi
xdotool windowsize "$window" 400 300
# Scaled down, each pixel is averaged in: all of the title's light grey stays.
small_expected=$(awk -v s="$grey_shot" 'BEGIN { print s * 400 * 300 / (640 * 400) }')
small_shown() {
    sized 400x300 && window_shot smallest.png && near "$(grey_ink smallest.png)" "$small_expected" 0.01
}
if wait_until 10 small_shown; then
    pass "at 400 x 300 the text screen is all there"
else
    fail "at $(window_size) the title has $(grey_ink smallest.png) grey, not $small_expected"
fi
xdotool mousemove --window "$window" 20 20
wait_until 10 focused || fail "the 400 x 300 window does not have the focus"
xdotool key x q
wait_program
start_program --fullscreen --scale 1
wait_until 10 sized 1280x1024
full=$(window_size)
xdotool key alt+Return
wait_until 10 sized 640x480
if [ "$full" = 1280x1024 ] && [ "$(window_size)" = 640x480 ]; then
    pass "--fullscreen fills the screen, and Alt+Enter gives the 640 x 480 window"
else
    fail "--fullscreen showed $full, then Alt+Enter $(window_size)"
fi
xdotool key x q
wait_program
start_program --scale 2
wait_until 10 sized 1280x960 && pass "--scale 2 opens a 1280 x 960 window" ||
    fail "--scale 2 opened $(window_size)"
xdotool key x q
wait_program
[ -z "$(foreign_stderr)" ] && pass "and stderr stays quiet" ||
    fail "other lines on stderr: $(foreign_stderr | head -5)"
kill "$wm_pid" 2>/dev/null
wait "$wm_pid" 2>/dev/null

# --- SIGTERM at the start prompt takes the quit path ---
start_program
kill -TERM "$program_pid"
wait_program
status=$?
if [ "$status" -eq 143 ] && grep -q "See ya later!" stdout; then
    pass "SIGTERM at the prompt takes the quit path, then ends by the signal (143)"
else
    fail "SIGTERM gave status $status and: $(cat stdout)"
fi

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "window end-to-end: all checks passed"
