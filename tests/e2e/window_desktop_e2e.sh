#!/bin/bash
# The window on a desktop: virtual X displays of several sizes under openbox,
# a window manager that frames and places windows as desktops do. The window
# fits every screen, title bar and all, from 1366 x 768 down to 320 x 200, and so
# does its picture in full screen. It opens where and as it was last left,
# full screen too, unless --no-config; a broken or unreadable settings file
# is one line of warning and a start from the defaults. A held arrow repeats as the PC's keyboard
# did, whatever the X server's own repeat, and so does a pad's held control.
# Usage: window_desktop_e2e.sh path/to/skyloom
set -u

skyloom=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)

. "$here/lib.sh"
need_tools "the window's desktop test" Xvfb openbox xdotool xprop xwininfo xset import convert python3

xvfb_pid="" wm_pid="" program_pid=""
in_scratch_home

. "$here/xvfb.sh"
# screen SIZE: a new X server of that size with openbox on it, ready once
# openbox has taken the screen (it lists what it supports on the root).
screen() {
    stop_screen
    start_xvfb "$1" "$work" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
    openbox --sm-disable >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    wait_until 20 openbox_ready && return
    echo "FAIL: openbox did not start: $(cat "$work/openbox.log")" >&2
    exit 1
}
openbox_ready() { xprop -root _NET_SUPPORTED 2>/dev/null | grep -q _NET_REQUEST_FRAME_EXTENTS; }
stop_screen() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null && wait "$wm_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    wm_pid=""
    xvfb_pid=""
    rm -f "$work/display"
}

# start ARGS...: the program in a window, in the background, started in the
# folder $from (default: the test's), its output in out and err; sets
# program_pid and window, and returns once the window has the focus.
start() {
    (cd "${from:-$work}" && exec "$skyloom" --window "$@") >"$work/out" 2>"$work/err" &
    program_pid=$!
    if ! find_window 20 '^Skyloom'; then
        echo "FAIL: no window appeared: $(cat "$work/err")" >&2
        exit 1
    fi
    wait_until 20 focused || fail "the window never had the focus"
}
# forget: no settings kept from an earlier start.
forget() { rm -rf "$HOME/.config/skyloom"; }
# quit: from the title, the start key and Q.
quit() { xdotool key x q; }
# finish: waits for the program's end; returns its status.
finish() { wait_program; }
# lines FILE: how many lines FILE holds (0 when there is none yet).
lines() { [ -f "$1" ] && wc -l <"$1" || echo 0; }
# wait_lines FILE N: waits until FILE holds at least N lines.
wait_lines() { wait_until 20 has_lines "$1" "$2"; }
# presses FILE: the frames of a trace that read the up arrow.
presses() { grep -c '"key":\[0,72\]' "$1"; }
# typed_in MS: what an arrow held MS milliseconds types on the PC: the press,
# then a repeat at 500 ms and every 1000 / 10.9 ms after it.
typed_in() {
    awk -v ms="$1" 'BEGIN { print ms < 500 ? 1 : 2 + int((ms - 500) * 109 / 10000) }'
}
ms_between() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%d", (b - a) * 1000 }'; }

# geometry: the window's inside and its frame as X Y WIDTH HEIGHT, the
# frame's from openbox's _NET_FRAME_EXTENTS (left, right, top, bottom).
inside() {
    xwininfo -id "$window" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^  Width/ { w = $NF } /^  Height/ { h = $NF } END { print x, y, w, h }'
}
framed() {
    local x y w h l r t b
    read -r x y w h < <(inside)
    read -r l r t b < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    echo "$((x - ${l:-0})) $((y - ${t:-0})) $((w + ${l:-0} + ${r:-0})) $((h + ${t:-0} + ${b:-0}))"
}
# on_screen WIDTH HEIGHT: whether the window and its title bar lie on a
# screen of that size (the frame's thin sides may go past it).
on_screen() {
    local x y w h fx fy fw fh
    read -r x y w h < <(inside)
    read -r fx fy fw fh < <(framed)
    [ "$x" -ge 0 ] && [ "$fy" -ge 0 ] && [ $((x + w)) -le "$1" ] && [ $((y + h)) -le "$2" ]
}
# wait_size WxH: waits until the window's inside is that size.
wait_size() { wait_until 20 inside_is "$1"; }
inside_is() { [ "$(inside | awk '{ print $3 "x" $4 }')" = "$1" ]; }
# The light grey of the title screen on the root window, counted in whole
# light-grey pixels (edge pixels by their share), against the headless
# screen's: a picture scaled whole keeps all of it, in proportion to its area.
grey_ink() {
    import -window root "$work/root.png"
    convert "$work/root.png" -channel R -separate -format '%[fx:mean*w*h*255/170]' info:
}
"$skyloom" --headless --keys x --frames 1 --screenshot 0:title.png >/dev/null
title_grey=$(convert title.png -format %c histogram:info:- | awk '/#AAAAAA/ { print $1 + 0 }')
# whole_title W H: whether the title screen is all there in a W x H picture.
whole_title() {
    awk -v got="$(grey_ink)" -v s="$title_grey" -v w="$1" -v h="$2" \
        'BEGIN { want = s * w * h / (640 * 400); exit !(got > want * 0.98 && got < want * 1.02) }'
}

# --- Every screen: --scale 8 on 1366 x 768 opens the largest scale that
# fits, with a note; a 320 x 200 screen takes the whole window, and full
# screen shows the whole picture, shrunk ---
screen 1366x768
forget
start --scale 8
if on_screen 1366 768 && [ "$(inside | awk '{ print $3 "x" $4 }')" = 640x480 ] &&
    grep -q "^skyloom: --scale 8 does not fit the screen (1366 x 768 usable): the window opens at 640 x 480$" err; then
    pass "--scale 8 on 1366 x 768 opens 640 x 480, title bar and all on the screen, and says so"
else
    fail "--scale 8 on 1366 x 768 opened $(framed) framed: $(cat err)"
fi
quit
finish

screen 320x200
forget
start
if on_screen 320 200; then
    pass "on a 320 x 200 screen the window fits, title bar and all ($(framed) framed)"
else
    fail "on a 320 x 200 screen the window is at $(framed) framed"
fi
quit
finish
forget
start --fullscreen
# 320 x 200 shows the 4:3 picture at 266 x 200, once drawn at that size.
whole_screen() { inside_is 320x200 && [ "$(inside | awk '{ print $1, $2 }')" = "0 0" ] && whole_title 266 200; }
if wait_until 20 whole_screen; then
    pass "full screen on 320 x 200 shows the whole picture"
else
    fail "full screen on 320 x 200: the window at $(inside), grey $(grey_ink) of $title_grey at 640 x 400"
fi
quit
finish

# --- Remembered: a second start opens where and as the first one ended,
# with its scaling (which it keeps in turn); --no-config opens as the
# defaults and keeps nothing ---
settings="$HOME/.config/skyloom/skyloom.conf"
screen 1280x1024
forget
start --scaling nearest
first=$(inside)
xdotool windowsize "$window" 800 600 windowmove "$window" 100 80
placed() { [ "$(framed | awk '{ print $1, $2 }')" = "100 80" ]; }
wait_size 800x600 && wait_until 20 placed || fail "the window did not go to 100, 80 at 800 x 600: $(framed)"
moved=$(inside)
quit
finish
status=$?
start
again=$(inside)
quit
finish
if [ "$status" = 0 ] && [ "$again" = "$moved" ] && [ "$moved" != "$first" ] &&
    grep -q "^scaling = nearest$" "$settings"; then
    pass "a second start opens where and as the first ended ($again), its scaling too"
else
    fail "the first start ended at '$moved', the second opened at '$again': $(cat "$settings")"
fi
cp "$settings" kept.conf
start --no-config
plain=$(inside)
xdotool windowsize "$window" 700 500
wait_size 700x500
quit
finish
if [ "$plain" = "$first" ] && cmp -s "$settings" kept.conf; then
    pass "--no-config opens as the defaults ($plain) and keeps nothing"
else
    fail "--no-config opened at '$plain', not '$first', or changed the settings: $(cat "$settings")"
fi
# Full screen is kept too, and Alt+Enter leaves it for the window kept.
start --fullscreen
wait_size 1280x1024
quit
finish
start
wait_size 1280x1024
full=$(inside)
xdotool key alt+Return
wait_size 800x600
windowed=$(inside)
quit
finish
if [ "$full" = "0 0 1280 1024" ] && [ "$windowed" = "$moved" ] && grep -q "^fullscreen = no$" "$settings"; then
    pass "full screen is kept, and Alt+Enter gives the window kept"
else
    fail "after a full screen run the window opened at '$full', then '$windowed'"
fi

# A broken settings file, or one that cannot be read: one line says so, and
# the window starts from its defaults.
printf 'width = 800\nheight = lots\n' >"$settings"
start
broken=$(inside)
quit
finish
status=$?
if [ "$status" = 0 ] && [ "$broken" = "$first" ] && [ "$(wc -l <err)" = 1 ] &&
    grep -q "^skyloom: $settings, line 2: height takes a number of pixels from 1 to 32767, not 'lots'; the window starts from its defaults$" err; then
    pass "a broken settings file: one line of warning, and the defaults"
else
    fail "a broken settings file: status $status, the window at '$broken': $(cat err)"
fi
rm -f "$settings"
mkdir "$settings"
start
unreadable=$(inside)
quit
finish
status=$?
if [ "$status" = 0 ] && [ "$unreadable" = "$first" ] &&
    grep -q "^skyloom: cannot read $settings: it is a folder; the window starts from its defaults$" err; then
    pass "an unreadable settings file: a warning, and the defaults"
else
    fail "an unreadable settings file: status $status, the window at '$unreadable': $(cat err)"
fi
rmdir "$settings"

# --- Key repeat: the X server repeats a held key 40 times a second after
# 200 ms; the flight gets the PC's repeat, from the key going down and up ---
xset r rate 200 40
start --trace repeat.jsonl
xdotool key x
wait_lines repeat.jsonl 5 || fail "the flight did not begin"
before=$EPOCHREALTIME
xdotool keydown Up
down=$EPOCHREALTIME
# A duration, not a wait: the arrow is held this long, and the count of
# presses it gives is the check.
sleep 2
up=$EPOCHREALTIME
xdotool keyup Up
after=$EPOCHREALTIME
# Every key typed is read, one a frame, before the quit.
wait_lines repeat.jsonl $(($(lines repeat.jsonl) + 20)) || fail "the flight stopped after the held arrow"
xdotool key q
finish
status=$?
# Held at least from the end of keydown to the start of keyup, at most from
# the start of one to the end of the other: within one of the PC's count.
least=$(($(typed_in "$(ms_between "$down" "$up")") - 1))
most=$(($(typed_in "$(ms_between "$before" "$after")") + 1))
count=$(presses repeat.jsonl)
if [ "$status" = 0 ] && [ "$count" -ge "$least" ] && [ "$count" -le "$most" ]; then
    pass "an arrow held 2 s gives the PC's $count presses, not the X server's repeat"
else
    fail "an arrow held 2 s gave $count presses (status $status), not $least to $most"
fi

# A pad's d-pad held for 2 s of the program's clock: the press and 17
# repeats; Start held then quits.
SKYLOOM_VIRTUAL_GAMEPAD="@0 a=1 @3 a=0 @10 up=1 +2000 up=0 +300 start=1 +1500 start=0" \
    start --trace pad.jsonl
finish
status=$?
count=$(presses pad.jsonl)
if [ "$status" = 0 ] && [ "$count" -ge 17 ] && [ "$count" -le 19 ] &&
    tail -n1 pad.jsonl | grep -q '"quit":true'; then
    pass "the pad's d-pad held 2 s gives the PC's $count presses"
else
    fail "the pad's d-pad held 2 s gave $count presses (status $status): $(cat err)"
fi
xset r rate 660 25

# --- Captures from a window started in /, as a menu starts it: into the
# folders user-dirs.dirs names for pictures and videos, each in a Skyloom
# folder of its own ---
forget
mkdir -p "$HOME/.config"
printf 'XDG_PICTURES_DIR="$HOME/Bilder"\nXDG_VIDEOS_DIR="$HOME/Filme"\n' >"$HOME/.config/user-dirs.dirs"
pictures="$HOME/Bilder/Skyloom"
videos="$HOME/Filme/Skyloom"
# wait_file FILE: waits until FILE is there and standard error says it was
# saved.
wait_file() { wait_until 20 file_saved "$1"; }
file_saved() { [ -s "$1" ] && grep -q "saved .*$(basename "$1")" err; }
# note_width: how wide the white text over the window's picture is, in
# pixels (the title screen has no white of its own).
note_width() {
    local x y w h
    read -r x y w h < <(inside)
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$work/note.png"
    convert "$work/note.png" -fill black +opaque '#FFFFFF' -trim -format '%w' info: 2>/dev/null
}
# note_wider PIXELS: the note is on the picture, wider than PIXELS; sets width.
note_wider() {
    width=$(note_width)
    [ -n "$width" ] && [ "$width" -gt "$1" ]
}
from=/ start
xdotool key F12
if wait_file "$pictures/skyloom-0001.png" && [ -s "$pictures/skyloom-0001-4x3.png" ] &&
    grep -q "^skyloom: saved $pictures/skyloom-0001.png and $pictures/skyloom-0001-4x3.png$" err; then
    pass "F12 in a window started in / saves into the pictures folder's Skyloom folder"
else
    fail "F12 from / saved: $(ls -R "$HOME" | head -20); $(cat err)"
fi
# The note's glyphs are 16 pixels wide at 960 rows: the whole path is there.
noted="Saved $pictures/skyloom-0001.png"
wait_until 10 note_wider $(((${#noted} - 1) * 16))
if [ -n "$width" ] && [ "$width" -gt $(((${#noted} - 1) * 16)) ] && [ "$width" -le $((${#noted} * 16)) ]; then
    pass "the note over the picture gives the whole path (${#noted} characters, $width pixels)"
else
    fail "the note is '$width' pixels wide, not ${#noted} characters of 16"
fi
if "$skyloom" --headless --keys "x @1 q" --video "$work/probe.mp4" 2>&1 >/dev/null | grep -q "no video"; then
    echo "skip: this build has no video"
else
    xdotool key shift+F12
    wait_until 20 grep -q "recording" err || fail "Shift+F12 from / did not say recording: $(cat err)"
    xdotool key shift+F12
    if wait_file "$videos/skyloom-0001.mp4" && grep -q "^skyloom: saved $videos/skyloom-0001.mp4$" err; then
        pass "Shift+F12 in a window started in / records into the videos folder's Skyloom folder"
    else
        fail "Shift+F12 from / recorded: $(ls -R "$HOME" | head -20); $(cat err)"
    fi
fi
quit
finish
[ -z "$(ls /skyloom-* 2>/dev/null)" ] || fail "captures landed in /: $(ls /skyloom-*)"

# --capture-dir, relative to where the program starts, takes both.
start --capture-dir shots
xdotool key F12
if wait_file "$work/shots/skyloom-0001.png" &&
    grep -q "^skyloom: saved $work/shots/skyloom-0001.png and $work/shots/skyloom-0001-4x3.png$" err; then
    pass "--capture-dir shots saves into ./shots, named whole"
else
    fail "--capture-dir shots saved: $(ls -R "$work/shots" 2>&1 | head); $(cat err)"
fi
quit
finish
"$skyloom" --capture-dir "$work/title.png" >/dev/null 2>err
status=$?
if [ "$status" = 2 ] && [ "$(cat err)" = "skyloom: --capture-dir $work/title.png is not a folder" ]; then
    pass "--capture-dir naming a file is refused"
else
    fail "--capture-dir naming a file: status $status, $(cat err)"
fi

# A capture that fails says so over the picture and on standard error, and
# in the run's status.
rm -rf "$HOME/Bilder"
echo "not a folder" >"$HOME/Bilder"
start
xdotool key F12
wait_until 20 grep -q "cannot make the folder" err || fail "F12 into a file said: $(cat err)"
wait_until 10 note_wider 200
if grep -q "^skyloom: cannot make the folder $pictures: $HOME/Bilder is not a folder$" err &&
    [ -n "$width" ] && [ "$width" -gt 200 ]; then
    pass "a screenshot that cannot be saved says why, on the picture too"
else
    fail "a failed screenshot said '$(cat err)', the note '$width' pixels wide"
fi
quit
finish
status=$?
[ "$status" = 1 ] && pass "a screenshot not saved ends the run with status 1" ||
    fail "a screenshot not saved: status $status"
rm -f "$HOME/Bilder"
# So does a recording whose folder cannot be made.
rm -rf "$HOME/Filme"
echo "not a folder" >"$HOME/Filme"
start
xdotool key shift+F12
wait_until 20 grep -q "cannot record a video" err || fail "Shift+F12 into a file said: $(cat err)"
quit
finish
status=$?
if [ "$status" = 1 ] &&
    grep -q "^skyloom: cannot record a video: cannot make the folder $videos: $HOME/Filme is not a folder$" err; then
    pass "a recording whose folder cannot be made says why, and ends the run with status 1"
else
    fail "a recording into a file: status $status, $(cat err)"
fi
rm -f "$HOME/Filme"

stop_screen

# --- Displays that cannot be opened, named in one line: with --window the
# end, status 1; without it the line comes before the program goes on
# without a window (here as plain text, which finds no start key) ---
mkdir -p "$work/run"
while IFS='|' read -r environment args said; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER $environment \
        "$skyloom" $args </dev/null >out 2>err
    status=$?
    if [ "$status" = 1 ] && [ "$(head -n1 err)" = "skyloom: cannot open a window: $said" ] &&
        { [ -z "$args" ] || [ "$(wc -l <err)" = 1 ]; }; then
        pass "${environment:-nothing} ${args:-(no --window)}: $said"
    else
        fail "${environment:-nothing} ${args:-(no --window)}: status $status, $(cat err)"
    fi
done <<EOF_CASES
DISPLAY=:65000|--window|the X display :65000 cannot be opened: no X server is running there
DISPLAY=:65000|--scale 1|the X display :65000 cannot be opened: no X server is running there
DISPLAY=:65000||the X display :65000 cannot be opened: no X server is running there; going on without one
SDL_VIDEODRIVER=wayland XDG_RUNTIME_DIR=$work/run|--window|SDL_VIDEODRIVER asks for wayland: there is no Wayland compositor at $work/run/wayland-0
SDL_VIDEODRIVER=wayland|--window|SDL_VIDEODRIVER asks for wayland: no Wayland compositor can be reached: XDG_RUNTIME_DIR is not set
WAYLAND_DISPLAY=wayland-5 XDG_RUNTIME_DIR=$work/run||there is no Wayland compositor at $work/run/wayland-5; going on without one
EOF_CASES

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "the window on a desktop: all checks passed"
