#!/usr/bin/env python3
"""The terminal host over a slow link and a stalled one, end to end.

  terminal_link_e2e.py SKYLOOM slow-link RATE ROWS COLUMNS
      Flight B (the view following the craft) for 10 s through a link of RATE
      bytes a second with 50 ms each way, which buffers without limit as ssh
      does, to a far-end terminal that answers status reports: the flight
      keeps 69.5 frames a second of the real clock, the far screen never
      stands still for more than 1 s, and q typed at the far end shows the
      farewell there within 1 s.
  terminal_link_e2e.py SKYLOOM stalled
      A terminal that never answers a status report, whose reader then stops
      reading: the flight goes on at its own pace with the output stalled,
      and SIGTERM, or q, ends the program within 1 s with its trace and
      record whole.
  terminal_link_e2e.py SKYLOOM held-key
      A terminal that speaks the kitty keyboard protocol is asked for keys
      going down and up; an arrow held there, the terminal repeating it 30
      times a second, repeats at the PC's own rate (after 500 ms, then 10.9
      a second) and stops when it goes up.
  terminal_link_e2e.py SKYLOOM late-answers
      From a shell with job control at the far end of a link of 75 ms each
      way, so that the terminal's answers come 150 ms after each question:
      Ctrl+Z in flight, and q, give the shell the terminal with no answer
      still to come, which would be typed into it; the commands typed there
      next run as typed.
  terminal_link_e2e.py SKYLOOM unsized
      A pty never given a size (0 rows, 0 columns, as a new one or a serial
      line is): the size is LINES and COLUMNS, else the terminal type's
      own, else 80 x 24; the start prompt shows, and the flight is drawn
      centred in that size on a far terminal larger than it.
"""

import os
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import terminal_link  # noqa: E402

FLIGHT_B = "x @2 a f <up> <left>"


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def environment():
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    return env


def slow_link(binary, rate, rows, columns):
    what = f"{rate} bytes/s, 50 ms each way, {columns} x {rows}"
    seen = terminal_link.quit_flight_b(
        lambda trace: [binary, "--terminal", "--keys", FLIGHT_B, "--trace", trace],
        rows, columns, rate, 0.05, flight_seconds=10, budget=20, env=environment())
    if "failure" in seen:
        fail(f"{what}: {seen['failure']}; stderr: {seen.get('stderr', '')}")
    if seen["key_latency"] is None or seen["key_latency"] > 1.0:
        fail(f"{what}: q did not show the farewell within 1 s ({seen['key_latency']})")
    if seen["longest_freeze"] > 1.0:
        fail(f"{what}: the far screen stood still for {seen['longest_freeze']:.2f} s")
    if not seen["ended"] or not seen["quit_recorded"]:
        fail(f"{what}: the program did not end by q with its trace whole")
    # The frames of the trace against the real clock, from the program's
    # first output to the moment the q reached it.
    span = seen["q_arrived"] - seen["first_output"]
    rate_seen = seen["frames"] / span
    if rate_seen < 69.5:
        fail(f"{what}: {seen['frames']} frames in {span:.2f} s, {rate_seen:.1f} a second")
    print(f"ok: {what}: {rate_seen:.1f} frames a second, {seen['screens']} screens, "
          f"longest freeze {seen['longest_freeze']:.2f} s, "
          f"farewell {seen['key_latency']:.2f} s after q")


def stalled(binary):
    scratch = tempfile.mkdtemp()
    for ending in ("SIGTERM", "q"):
        trace = os.path.join(scratch, "trace.jsonl")
        record = os.path.join(scratch, "keys.txt")
        flight = terminal_link.Flight(
            [binary, "--terminal", "--keys", FLIGHT_B, "--trace", trace, "--record", record],
            60, 200, env=environment(), stderr_path=os.path.join(scratch, "stderr.txt"),
            answers=False)
        try:
            # A terminal that never answers gets its screens all the same,
            # once the wait for its first answer is over.
            if not flight.run(20, terminal_link.braille_shown(flight)):
                fail(f"{ending}: a terminal that never answers never showed the flight")
            flight.reading = False
            flight.run(flight.now() + 20, lambda: output_stalled(flight))
            if not output_stalled(flight):
                fail(f"{ending}: the output never stalled")
            # The flight goes on while nothing can be written: a second of
            # frames is flown with the output still stalled (a host blocked in
            # its write would fly none).
            before, at = count_lines(trace), flight.now()
            flight.run(at + 20, lambda: count_lines(trace) - before >= 70)
            gained, span = count_lines(trace) - before, flight.now() - at
            if gained < 70:
                fail(f"{ending}: {gained} frames in {span:.2f} s with the output stalled")
            if not output_stalled(flight):
                fail(f"{ending}: the output was no longer stalled")
            if ending == "SIGTERM":
                os.kill(flight.pid, signal.SIGTERM)
            else:
                os.write(flight.fd, b"q")
            ended = flight.run(flight.now() + 1.0, flight.ended)
            if not ended:
                fail(f"{ending}: the program was still there 1 s after, its output stalled")
            frames = terminal_link.trace_frames(trace)
            if not frames or frames[-1].get("quit") is not True:
                fail(f"{ending}: the trace does not end on the quit")
            with open(record, "rb") as keys:
                recorded = keys.read()
            # A host on the real clock ends a line at every frame that had keys.
            if not recorded.endswith(b"\n") or not b" ".join(recorded.split()).startswith(b"x @2 a"):
                fail(f"{ending}: the record is not whole: {recorded!r}")
            if ending == "q" and not recorded.rstrip().endswith(b"q"):
                fail(f"q: the record does not end on the q: {recorded!r}")
            print(f"ok: {ending} with the output stalled ends the program, "
                  f"{gained} frames flown in {span:.2f} s while stalled")
        finally:
            flight.kill()
            if flight.fd is not None:
                os.close(flight.fd)


def held_key(binary):
    scratch = tempfile.mkdtemp()
    record = os.path.join(scratch, "keys.txt")
    flight = terminal_link.Flight([binary, "--terminal", "--keys", "x", "--record", record],
                                  24, 80, env=environment(), kitty=True)
    try:
        if not flight.run(10, terminal_link.braille_shown(flight)):
            fail("held key: no flight")
        if not flight.run(flight.now() + 5, lambda: flight.far.keyboard_flags == 15):
            fail(f"held key: key events not asked for (flags {flight.far.keyboard_flags})")
        pressed = flight.now()
        flight.type_at(pressed, b"\x1b[A")
        for repeat in range(1, 60):  # the terminal's own repeats, which are no keys
            flight.type_at(pressed + 0.4 + repeat / 30, b"\x1b[1;1:2A")
        flight.type_at(pressed + 2.5, b"\x1b[1;1:3A")
        flight.type_at(pressed + 3.0, b"\x1b[113u\x1b[113;1:3u")
        if not flight.run(pressed + 8, flight.shows("See ya later!")):
            fail("held key: q did not end the flight")
        flight.finish()
        if flight.far.keyboard_flags != 0:
            fail("held key: the key events were not given back")
        with open(record) as keys:
            tokens = keys.read().split()
        frame, ups, quit_frame = 0, [], None
        for token in tokens:
            if token.startswith("@"):
                frame = int(token[1:])
            elif token == "<up>":
                ups.append(frame)
            elif token == "q":
                quit_frame = frame
        gaps = [b - a for a, b in zip(ups, ups[1:])]
        # 500 ms is 35 frames at 70 Hz, a repeat 6.4 frames (a retrace
        # missed on a busy machine takes one off); the terminal's own
        # repeats would come every 2.3 frames.
        later = gaps[1:]
        if (len(gaps) < 10 or not 31 <= gaps[0] <= 38 or any(not 4 <= g <= 9 for g in later)
                or not 5.5 <= sum(later) / len(later) <= 7.5):
            fail(f"held key: the up arrow at frames {ups}")
        if quit_frame is None or quit_frame - ups[-1] < 28:
            fail(f"held key: repeats after the key went up: {ups}, q at {quit_frame}")
        print(f"ok: a held arrow repeats at the PC's rate: {len(ups)} times, "
              f"first after {gaps[0]} frames, then every {min(gaps[1:])} to {max(gaps[1:])}")
    finally:
        flight.kill()


def late_answers(binary):
    scratch = tempfile.mkdtemp()
    flight = terminal_link.Flight(["bash", "--norc", "--noprofile", "-i"], 24, 80,
                                  delay=0.075, env=dict(environment(), PS1="$ "))
    said = os.path.join(scratch, "said.txt")

    def shell_says(word):
        # A command that runs only as typed: a stray byte before it would
        # make another command of it.
        flight.type_now(f"echo {word} >> {said}\r".encode())
        if not flight.run(flight.now() + 10, lambda: word in read(said)):
            fail(f"late answers: '{word}' typed into the shell did not run as typed: "
                 f"the shell shows {flight.far.text()!r}")

    def read(path):
        try:
            with open(path) as text:
                return text.read()
        except FileNotFoundError:
            return ""

    def flies_and_asks(when):
        if not flight.run(flight.now() + 10, terminal_link.braille_shown(flight)):
            fail(f"late answers: no flight{when}")
        answered = flight.far.status_reports
        if not flight.run(flight.now() + 10, lambda: flight.far.status_reports >= answered + 5):
            fail(f"late answers: no status reports{when}")

    try:
        if not flight.run(10, flight.shows("$")):
            fail("late answers: no shell prompt")
        shell_says("started")
        flight.type_now(f"{binary} --terminal\r".encode())
        if not flight.run(flight.now() + 10, flight.shows("Press any key to begin...")):
            fail(f"late answers: no start prompt: {flight.far.text()!r}")
        # The craft flies and turns: every frame is a screen, and asks again.
        flight.type_now(b"xaf\x1b[D")
        flies_and_asks("")
        flight.type_now(b"\x1a")
        if not flight.run(flight.now() + 10, flight.shows("Stopped")):
            fail(f"late answers: Ctrl+Z did not stop the program: {flight.far.text()!r}")
        shell_says("stopped")
        flight.type_now(b"fg\r")
        flies_and_asks(" after fg")
        flight.type_now(b"q")
        if not flight.run(flight.now() + 10, flight.shows("See ya later!")):
            fail("late answers: q did not end the flight")
        shell_says("ended")
        print("ok: after Ctrl+Z and after q, the shell reads only what was typed")
    finally:
        flight.kill()


def unsized(binary):
    # (TERM, environment, the size the program is to take, and the column
    # where its picture, as high as that size, starts with its top row's text)
    cases = [
        ("xterm-256color", {}, 24, 80, 8),  # the type's own size
        ("xterm-256color", {"LINES": "50", "COLUMNS": "160"}, 50, 160, 13),
        ("screen-w", {}, 24, 132, 34),
        ("linux", {}, 24, 80, 8),  # a type that gives none: the default
    ]
    for term, extra, rows, columns, left in cases:
        what = f"TERM={term} {' '.join(f'{k}={v}' for k, v in extra.items())}".rstrip()
        env = dict(environment(), TERM=term, **extra)
        for name in ("LINES", "COLUMNS"):
            if name not in extra:
                env.pop(name, None)
        # Flight B, its x typed at the prompt, on a far terminal larger than
        # the size taken.
        flight = terminal_link.Flight([binary, "--terminal", "--keys", "@2 a f <up> <left>"],
                                      60, 200, env=env, sized=False)
        try:
            if not flight.run(10, flight.shows("Press any key to begin...")):
                fail(f"unsized pty, {what}: no start prompt: {flight.far.text()!r}")
            flight.type_now(b"x")
            braille = terminal_link.braille_shown(flight)
            if not flight.run(flight.now() + 10,
                              lambda: braille() and flight.far.grid[0].count(" ") < 200):
                fail(f"unsized pty, {what}: no flight with its top row: {flight.far.text()!r}")
            grid = flight.far.grid
            first = next(column for column, c in enumerate(grid[0]) if c != " ")
            outside = [(row, column) for row, cells in enumerate(grid)
                       for column, c in enumerate(cells)
                       if c != " " and (row >= rows or column >= columns)]
            if first != left or outside:
                fail(f"unsized pty, {what}: the picture starts at column {first}, not {left}, "
                     f"or is drawn outside {columns} x {rows} (at {outside[:3]})")
            flight.type_now(b"q")
            if not flight.run(flight.now() + 10, flight.shows("See ya later!")):
                fail(f"unsized pty, {what}: q did not end the flight")
            print(f"ok: unsized pty, {what}: {columns} x {rows}")
        finally:
            flight.kill()


def output_stalled(flight):
    """The program's bytes wait in the pty unread, and their count stays."""
    import fcntl
    import struct
    import termios
    counts = []
    for _ in range(3):
        raw = fcntl.ioctl(flight.fd, termios.FIONREAD, struct.pack("i", 0))
        counts.append(struct.unpack("i", raw)[0])
        time.sleep(0.1)
    return counts[0] > 0 and counts[0] == counts[-1]


def count_lines(path):
    with open(path, "rb") as trace:
        return trace.read().count(b"\n")


def main():
    binary, case = os.path.realpath(sys.argv[1]), sys.argv[2]
    if case == "slow-link":
        slow_link(binary, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif case == "stalled":
        stalled(binary)
    elif case == "held-key":
        held_key(binary)
    elif case == "late-answers":
        late_answers(binary)
    elif case == "unsized":
        unsized(binary)
    else:
        fail(f"no case {case}")


if __name__ == "__main__":
    main()
