"""A slow link and the terminal at its far end, for the terminal host's tests
and benchmarks.

FarTerminal is a small terminal of the tests' own: it keeps the cells of its
normal and alternate screens, understands the sequences the program sends
(cursor moves, erases, attributes, the alternate screen, synchronized
output), answers the device status report and DECRQM as a terminal does,
and notes when what it shows changes. Link is one direction of a link that
carries at most N bytes a second after a delay, and buffers without limit,
as ssh does. Flight runs the program in a pty of its own behind such a link
(or lets the link be a real one, ssh through a throttling proxy) and plays
a far end's part: keys typed there at given moments, what it showed when.
"""

import codecs
import collections
import fcntl
import json
import os
import pty
import select
import signal
import struct
import termios
import time


class FarTerminal:
    """The far end's screen, fed the bytes that reach it."""

    def __init__(self, rows, columns, answers_sync=True, kitty=False):
        self.rows, self.columns = rows, columns
        self.answers_sync = answers_sync
        self.kitty = kitty  # speaks the kitty keyboard protocol
        self.keyboard_flags = 0
        self.normal = self._blank_grid()
        self.alternate = None
        self.row = self.column = 0
        self.wrap_pending = False
        self.synchronized = False
        self.dirty = False
        self.changes = []  # the moments at which what it shows changed
        self.status_reports = 0  # status reports answered
        self.replies = bytearray()  # what it answers, to go back up the link
        self.pending = b""
        self.decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def _blank_grid(self):
        return [[" "] * self.columns for _ in range(self.rows)]

    @property
    def grid(self):
        return self.alternate if self.alternate is not None else self.normal

    def text(self):
        return "\n".join("".join(row).rstrip() for row in self.grid)

    def normal_text(self):
        return "\n".join("".join(row).rstrip() for row in self.normal)

    def _set(self, row, column, character):
        cells = self.grid[row]
        if cells[column] != character:
            cells[column] = character
            self.dirty = True

    def _shown(self, now):
        if self.dirty and not self.synchronized:
            self.changes.append(now)
            self.dirty = False

    def _scroll(self):
        grid = self.grid
        grid.pop(0)
        grid.append([" "] * self.columns)
        self.dirty = True

    def _put(self, character):
        if self.wrap_pending:
            self.wrap_pending = False
            self.column = 0
            self._newline()
        self._set(self.row, self.column, character)
        if self.column == self.columns - 1:
            self.wrap_pending = True
        else:
            self.column += 1

    def _newline(self):
        if self.row == self.rows - 1:
            self._scroll()
        else:
            self.row += 1

    def _erase(self, row, start, end):
        for column in range(max(start, 0), min(end, self.columns)):
            self._set(row, column, " ")

    def feed(self, data, now):
        data = self.pending + data
        self.pending = b""
        at = 0
        text = bytearray()

        def flush_text():
            if text:
                for character in self.decoder.decode(bytes(text)):
                    self._put(character)
                text.clear()

        while at < len(data):
            byte = data[at]
            if byte == 0x1B:
                flush_text()
                used = self._escape(data, at, now)
                if used == 0:
                    self.pending = data[at:]
                    break
                at += used
                continue
            if byte >= 0x20 and byte != 0x7F:
                text.append(byte)
                at += 1
                continue
            flush_text()
            if byte == 0x0D:
                self.column = 0
                self.wrap_pending = False
            elif byte == 0x0A:
                self.wrap_pending = False
                self._newline()
            elif byte == 0x08:
                self.column = max(self.column - 1, 0)
                self.wrap_pending = False
            at += 1
        flush_text()
        self._shown(now)

    def _escape(self, data, at, now):
        """Bytes used by the escape sequence at `at`; 0 when it is not whole."""
        if at + 1 >= len(data):
            return 0
        kind = data[at + 1]
        if kind == ord("["):
            end = at + 2
            while end < len(data) and not 0x40 <= data[end] <= 0x7E:
                end += 1
            if end >= len(data):
                return 0
            self._control(data[at + 2:end].decode("latin-1"), chr(data[end]), now)
            return end + 1 - at
        if kind == ord("]"):  # an operating system command, up to BEL or ST
            end = at + 2
            while end < len(data):
                if data[end] == 0x07:
                    return end + 1 - at
                if data[end] == 0x1B and end + 1 < len(data) and data[end + 1] == ord("\\"):
                    return end + 2 - at
                end += 1
            return 0
        if kind in b"()*+":
            return 3 if at + 2 < len(data) else 0
        return 2

    def _control(self, body, final, now):
        marker = body[0] if body[:1] in ("?", ">", "<", "=") else ""
        intermediate = ""
        while body and body[-1] in " !\"#$%&'()*+,-./":
            intermediate = body[-1] + intermediate
            body = body[:-1]
        numbers = [int(part) if part.isdigit() else 0 for part in body[len(marker):].split(";")]
        first = numbers[0] if numbers else 0
        second = numbers[1] if len(numbers) > 1 else 0
        if marker == "?" and intermediate == "$" and final == "p":
            state = (2 if self.answers_sync else 0) if first == 2026 else 0
            self.replies += f"\x1b[?{first};{state}$y".encode()
        elif final == "u" and marker in ("?", ">", "<") and self.kitty:
            if marker == "?":
                self.replies += f"\x1b[?{self.keyboard_flags}u".encode()
            else:
                self.keyboard_flags = first if marker == ">" else 0
        elif marker == "?" and final in "hl":
            on = final == "h"
            for mode in numbers:
                if mode == 1049:
                    if on and self.alternate is None:
                        self.alternate = self._blank_grid()
                    elif not on:
                        self.alternate = None
                    self.dirty = True
                elif mode == 2026 and self.answers_sync:
                    self.synchronized = on
                    if not on:
                        self._shown(now)
        elif marker:
            return
        elif final in "Hf":
            self.row = min(max(first, 1), self.rows) - 1
            self.column = min(max(second, 1), self.columns) - 1
            self.wrap_pending = False
        elif final in "ABCD":
            count = max(first, 1)
            if final == "A":
                self.row = max(self.row - count, 0)
            elif final == "B":
                self.row = min(self.row + count, self.rows - 1)
            elif final == "C":
                self.column = min(self.column + count, self.columns - 1)
            else:
                self.column = max(self.column - count, 0)
            self.wrap_pending = False
        elif final == "J":
            if first == 2:
                for row in range(self.rows):
                    self._erase(row, 0, self.columns)
            elif first == 0:
                self._erase(self.row, self.column, self.columns)
                for row in range(self.row + 1, self.rows):
                    self._erase(row, 0, self.columns)
        elif final == "K" and first == 0:
            self._erase(self.row, self.column, self.columns)
        elif final == "X":
            self._erase(self.row, self.column, self.column + max(first, 1))
        elif final == "n" and first == 5:
            # Answered once everything before it has been shown.
            self._shown(now)
            self.status_reports += 1
            self.replies += b"\x1b[0n"

    def take_replies(self):
        replies = bytes(self.replies)
        self.replies.clear()
        return replies


class Link:
    """One direction of a link: at most `rate` bytes a second, each byte
    arriving `delay` seconds after it left, and no limit on what waits."""

    PIECE = 128  # the link carries bytes in pieces this large at most

    def __init__(self, rate, delay):
        self.rate, self.delay = rate, delay
        self.free_at = 0.0
        self.queue = collections.deque()
        self.carried = 0

    def send(self, data, now):
        for start in range(0, len(data), self.PIECE):
            piece = data[start:start + self.PIECE]
            begin = max(now, self.free_at)
            self.free_at = begin + len(piece) / self.rate if self.rate else begin
            self.queue.append((self.free_at + self.delay, piece))

    def arrived(self, now):
        pieces = []
        while self.queue and self.queue[0][0] <= now:
            pieces.append(self.queue.popleft()[1])
        data = b"".join(pieces)
        self.carried += len(data)
        return data

    def next_arrival(self):
        return self.queue[0][0] if self.queue else None


def set_size(fd, rows, columns):
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


class Flight:
    """The program (or ssh to it) in a pty whose far end is a FarTerminal
    behind a simulated link (rate 0: no limit, delay 0: none). Unsized, the
    pty is left as new, 0 rows by 0 columns, as a serial line never sized is."""

    def __init__(self, command, rows, columns, rate=0, delay=0.0, env=None, stderr_path=None,
                 answers_sync=True, answers=True, buffered=True, kitty=False, sized=True):
        self.rows, self.columns = rows, columns
        self.far = FarTerminal(rows, columns, answers_sync, kitty)
        self.answers = answers
        # Without a buffer of its own the link reads the pty only as fast as
        # it carries the bytes: the pty's buffer is all there is.
        self.buffered = buffered
        self.up = Link(rate, delay)    # the program to the far end
        self.down = Link(rate, delay)  # the far end to the program
        self.typed = []  # (moment, bytes) still to type at the far end
        self.started = time.monotonic()
        self.first_output = None
        self.program_bytes = 0
        self.reading = True
        self.status = None
        self.delivered = []  # (moment, bytes) written to the program
        environment = dict(os.environ if env is None else env)
        pid, fd = pty.fork()
        if pid == 0:
            try:
                if sized:
                    set_size(0, rows, columns)
                if stderr_path:
                    err = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                    os.dup2(err, 2)
                os.execvpe(command[0], command, environment)
            finally:
                os._exit(127)
        self.pid, self.fd = pid, fd

    def now(self):
        return time.monotonic() - self.started

    def type_at(self, moment, data):
        self.typed.append((moment, data))
        self.typed.sort(key=lambda entry: entry[0])

    def type_now(self, data):
        self.down.send(data, self.now())

    def _reap(self):
        if self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid == self.pid:
                self.status = status
        return self.status is not None

    def ended(self):
        return self._reap()

    def run(self, until, condition=None):
        """Carries bytes both ways until the moment `until` (seconds since the
        start), or until condition() holds; whether it held."""
        while True:
            now = self.now()
            if condition is not None and condition():
                return True
            if now >= until:
                return False
            while self.typed and self.typed[0][0] <= now:
                self.down.send(self.typed.pop(0)[1], now)
            arrived = self.up.arrived(now)
            if arrived:
                self.far.feed(arrived, now)
                replies = self.far.take_replies()
                if replies and self.answers:
                    self.down.send(replies, now)
            keys = self.down.arrived(now)
            if keys and self.fd is not None:
                try:
                    os.write(self.fd, keys)
                    self.delivered.append((now, keys))
                except OSError:
                    pass
            moments = [until]
            for queued in (self.up.next_arrival(), self.down.next_arrival()):
                if queued is not None:
                    moments.append(queued)
            if self.typed:
                moments.append(self.typed[0][0])
            wait = max(min(moments) - self.now(), 0)
            wait = min(wait, 0.02)
            if self.fd is None or not self.reading:
                time.sleep(wait)
                self._reap()
                continue
            busy = not self.buffered and self.up.free_at > self.now()
            if busy:
                wait = min(wait, self.up.free_at - self.now())
            ready, _, _ = select.select([] if busy else [self.fd], [], [], wait)
            if ready:
                try:
                    data = os.read(self.fd, 65536 if self.buffered else Link.PIECE)
                except OSError:
                    data = b""
                if not data:
                    os.close(self.fd)
                    self.fd = None
                    continue
                if self.first_output is None:
                    self.first_output = self.now()
                self.program_bytes += len(data)
                self.up.send(data, self.now())

    def shows(self, text):
        return lambda: text in self.far.text()

    def finish(self, timeout=10):
        """Waits for the program to end (carrying the link meanwhile); kills
        it if it does not."""
        if not self.run(self.now() + timeout, self.ended):
            self.kill()
            return False
        return True

    def kill(self):
        if not self.ended():
            os.kill(self.pid, signal.SIGKILL)
            self.status = os.waitpid(self.pid, 0)[1]

    def longest_freeze(self, start, end):
        """The longest time between two changes of the far screen from the
        moment `start` to the moment `end`."""
        moments = [start] + [m for m in self.far.changes if start < m < end] + [end]
        return max(b - a for a, b in zip(moments, moments[1:]))


def braille_shown(flight):
    return lambda: any(0x2800 < ord(c) <= 0x28FF for c in flight.far.text())


def trace_frames(path):
    """The frame records of a trace, each line whole and the last the quit's."""
    with open(path, "rb") as trace:
        data = trace.read()
    if data and not data.endswith(b"\n"):
        raise ValueError(f"{path}: its last line is not whole")
    return [json.loads(line) for line in data.splitlines()]


def quit_flight_b(command_of, rows, columns, rate, delay, flight_seconds=10, budget=30,
                  env=None, buffered=True):
    """Flight B (the view following the craft), `flight_seconds` long from the
    moment the far end first shows the flight, then q typed there. Returns a
    dict of what was seen; command_of(trace_path) is the command to run."""
    scratch = os.environ.get("TMPDIR", "/tmp")
    trace = os.path.join(scratch, f"skyloom-link-{os.getpid()}-{time.monotonic_ns()}.jsonl")
    flight = Flight(command_of(trace), rows, columns, rate, delay, env=env,
                    stderr_path=trace + ".stderr", buffered=buffered)
    seen = {"trace": trace}
    try:
        if not flight.run(budget, braille_shown(flight)):
            seen["failure"] = "the far end never showed the flight"
            return seen
        flown = flight.now()
        flight.run(flown + flight_seconds)
        typed = flight.now()
        flight.type_now(b"q")
        farewell = flight.run(typed + budget, flight.shows("See ya later!"))
        seen["key_latency"] = flight.now() - typed if farewell else None
        seen["longest_freeze"] = flight.longest_freeze(flown, typed)
        seen["screens"] = flight.far.status_reports
        seen["ended"] = flight.finish()
        seen["program_bytes"] = flight.program_bytes
        seen["first_output"] = flight.first_output
        seen["q_arrived"] = next((moment for moment, data in flight.delivered
                                  if moment >= typed and b"q" in data), None)
        with open(trace + ".stderr", "rb") as err:
            seen["stderr"] = err.read().decode(errors="replace")
        try:
            frames = trace_frames(trace)
            seen["frames"] = len(frames)
            seen["quit_recorded"] = bool(frames) and frames[-1].get("quit") is True
        except (OSError, ValueError) as error:
            seen["failure"] = str(error)
        return seen
    finally:
        flight.kill()
        if flight.fd is not None:
            os.close(flight.fd)
        for path in (trace, trace + ".stderr"):
            if os.path.exists(path):
                os.remove(path)


def throttle(host, port, rate):
    """A proxy for ssh's ProxyCommand: standard input and output to host:port,
    at most `rate` bytes a second each way, buffering without limit."""
    import socket
    connection = socket.create_connection((host, port))
    started = time.monotonic()
    ways = {0: (connection.fileno(), Link(rate, 0.0)),
            connection.fileno(): (1, Link(rate, 0.0))}
    open_inputs = {0, connection.fileno()}
    while open_inputs or any(link.queue for _, link in ways.values()):
        now = time.monotonic() - started
        for _, (target, link) in ways.items():
            data = link.arrived(now)
            while data:
                written = os.write(target, data)
                data = data[written:]
        moments = [link.next_arrival() for _, link in ways.values() if link.queue]
        wait = max(min(moments) - (time.monotonic() - started), 0) if moments else 0.5
        ready, _, _ = select.select(list(open_inputs), [], [], min(wait, 0.5))
        for source in ready:
            data = os.read(source, 65536)
            if not data:
                open_inputs.discard(source)
                if source == 0:
                    connection.shutdown(socket.SHUT_WR)
                continue
            ways[source][1].send(data, time.monotonic() - started)
        if not open_inputs and connection.fileno() not in open_inputs:
            if not any(link.queue for _, link in ways.values()):
                break


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 5 and sys.argv[1] == "throttle":
        throttle(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    else:
        sys.exit("usage: terminal_link.py throttle HOST PORT BYTES_A_SECOND")
