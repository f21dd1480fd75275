#!/usr/bin/env python3
"""The terminal host over slow links, beside the program before it paced its
screens: flight B (the view following the craft) for 10 s through the link
of the tests (tests/e2e/terminal_link.py: N bytes a second after a delay
each way, buffering without limit as ssh does, or the pty's own buffer
alone), then q typed at the far end. Prints a markdown table: frames a
second of the flight (its trace against the real clock), the longest time
the far screen stood still, how long after q the farewell showed there,
and the bytes the program wrote a frame.

Usage: bench/terminal_link.py SKYLOOM [BEFORE]
"""

import os
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import terminal_link  # noqa: E402

FLIGHT_B = "x @2 a f <up> <left>"
BUDGET = 20  # seconds the farewell is waited for

LINKS = [  # bytes a second, delay each way, rows, columns, buffered
    (9600, 0.05, 24, 80, True),
    (20000, 0.05, 24, 80, True),
    (50000, 0.05, 50, 160, True),
    (9600, 0.05, 24, 80, False),
    (9600, 0.05, 50, 160, False),
]


def measure(binary, rate, delay, rows, columns, buffered):
    env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8")
    env.pop("LC_ALL", None)
    env.pop("DISPLAY", None)
    seen = terminal_link.quit_flight_b(
        lambda trace: [binary, "--terminal", "--keys", FLIGHT_B, "--trace", trace],
        rows, columns, rate, delay, flight_seconds=10, budget=BUDGET, env=env,
        buffered=buffered)
    if "failure" in seen or not seen.get("frames"):
        return None
    arrived = seen["q_arrived"] or seen["first_output"]
    return {
        "fps": seen["frames"] / (arrived - seen["first_output"]) if seen["q_arrived"] else None,
        "freeze": seen["longest_freeze"],
        "latency": seen["key_latency"],
        "bytes": seen["program_bytes"] / seen["frames"],
    }


def cell(value, unit, digits=1):
    return "—" if value is None else f"{value:.{digits}f}{unit}"


def main():
    programs = [("after", os.path.realpath(sys.argv[1]))]
    if len(sys.argv) > 2:
        programs.append(("before", os.path.realpath(sys.argv[2])))
    print("### Terminal host over a slow link: flight B for 10 s, then q at the far end")
    print()
    print("| link | delay each way | size | program | frames a second | longest freeze "
          "| farewell after q | bytes a frame |")
    print("|---|---:|---|---|---:|---:|---:|---:|")
    for rate, delay, rows, columns, buffered in LINKS:
        link = f"{rate / 1000:g} KB/s" + (", buffered as ssh does" if buffered else ", pty only")
        for name, binary in programs:
            result = measure(binary, rate, delay, rows, columns, buffered)
            if result is None:
                print(f"| {link} | {delay * 1000:.0f} ms | {columns}x{rows} | {name} | "
                      "(failed) | | | |")
                continue
            latency = (cell(result["latency"], " s", 2) if result["latency"] is not None
                       else f"> {BUDGET} s")
            print(f"| {link} | {delay * 1000:.0f} ms | {columns}x{rows} | {name} | "
                  f"{cell(result['fps'], '')} | {cell(result['freeze'], ' s', 2)} | "
                  f"{latency} | {cell(result['bytes'], '', 0)} |", flush=True)
    print()
    print("Frames a second: the frames in the trace from the program's first output to the "
          "moment q reached it, against the real clock (the flight's own pace is 70). "
          "Longest freeze: the longest time the far screen did not change during the 10 s. "
          "Bytes a frame: all the program wrote, over its frames.")


if __name__ == "__main__":
    main()
