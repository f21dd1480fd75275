#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the benchmark JSON of skyloom_bench and the
markdown printed by bench/window_cpu.sh and bench/terminal_bytes.sh."""

import argparse
import datetime
import json
import os
import platform
import re
import subprocess


def machine():
    model = platform.processor() or "unknown"
    try:
        for line in subprocess.run(["lscpu"], capture_output=True, text=True).stdout.splitlines():
            if line.startswith("Model name:"):
                model = line.split(":", 1)[1].strip()
    except OSError:
        pass
    memory = ""
    try:
        with open("/proc/meminfo") as f:
            kib = int(f.readline().split()[1])
            memory = f", {kib / 1024 / 1024:.0f} GiB memory"
    except (OSError, ValueError, IndexError):
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
    compiler = compiler.splitlines()[0] if compiler else "unknown compiler"
    return (f"{model}, {os.cpu_count()} cores{memory}; {platform.system()} {platform.release()}; "
            f"{compiler}")


def medians(path):
    """Benchmark name -> its entry: the median over repetitions where there
    were repetitions, else the single run."""
    with open(path) as f:
        data = json.load(f)
    found = {}
    for entry in data["benchmarks"]:
        name = entry.get("run_name", entry["name"])
        if entry.get("run_type") == "aggregate":
            if entry.get("aggregate_name") == "median":
                found[name] = entry
        else:
            found.setdefault(name, entry)
    return found, data.get("context", {})


def table_rows(markdown):
    """The rows of the first markdown table as dicts keyed by its header."""
    lines = [l.strip() for l in markdown.splitlines() if l.strip().startswith("|")]
    if len(lines) < 3:
        return []
    cells = lambda l: [c.strip() for c in l.strip("|").split("|")]
    header = cells(lines[0])
    return [dict(zip(header, cells(l))) for l in lines[2:]]


def number(text):
    match = re.search(r"-?\d+(\.\d+)?", text or "")
    return float(match.group()) if match else None


class Summary:
    def __init__(self):
        self.rows = []

    def add(self, target, measure, ours, peer, goal, unit, digits=1):
        if ours is None or peer is None or peer == 0:
            self.rows.append((target, measure, "—", "—", "—", goal[0], "not measured"))
            return
        ratio = ours / peer
        # A goal is on the ratio, or with a third element on our own figure.
        judged = ours if len(goal) > 2 else ratio
        met = "yes" if goal[1](judged) else "**no**"
        shown = f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.2g}"
        self.rows.append((target, measure, f"{ours:.{digits}f} {unit}", f"{peer:.{digits}f} {unit}",
                          shown, goal[0], met))

    def markdown(self):
        out = ["| Target | Measure | Ours | Peer | Ratio (ours / peer) | Goal | Met |",
               "|---|---|---:|---:|---:|---|---|"]
        out += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(out)


AT_MOST_HALF = ("≤ 0.5", lambda r: r <= 0.5)
AT_MOST_ONE = ("≤ 1", lambda r: r <= 1.0)
BELOW_ONE = ("< 1", lambda r: r < 1.0)
AT_MOST_TWO = ("≤ 2", lambda r: r <= 2.0)
WINDOW_CPU = {"1x": ("ours ≤ 4 %", lambda cpu: cpu <= 4.0, "ours"),
              "2x": ("ours ≤ 8 %", lambda cpu: cpu <= 8.0, "ours")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--window", required=True)
    parser.add_argument("--terminal", required=True)
    parser.add_argument("--command", action="append", default=[])
    args = parser.parse_args()

    runs, context = medians(args.bench)
    window = open(args.window).read()
    terminal = open(args.terminal).read()

    def counter(name, key, scale=1.0):
        entry = runs.get(name)
        return entry[key] * scale if entry and key in entry else None

    ns = 1e9
    s = Summary()
    s.add("2", "A row from (-32000, 100) to (32000, 100) against the same row drawn from "
          "(0, 100) to (639, 100): ns a line", counter("BM_SkyloomFarOffRow", "line_time", ns),
          counter("BM_SkyloomPageRow", "line_time", ns), AT_MOST_TWO, "ns")
    s.add("2", "The same far-off row against a plain Bresenham over the whole unclipped "
          "line: ns a line", counter("BM_SkyloomFarOffRow", "line_time", ns),
          counter("BM_PlainBresenhamFarOffRow", "line_time", ns), BELOW_ONE, "ns")
    s.add("3", "4,096 random lines on the page, against SDL_RenderDrawLine: ns a pixel",
          counter("BM_SkyloomLines/set:0", "pixel_time", ns),
          counter("BM_SdlLines/set:0", "pixel_time", ns), AT_MOST_HALF, "ns", 3)
    s.add("3", "4,096 lines with far-off end points through the page, against SDL: ns a line",
          counter("BM_SkyloomLines/set:1", "line_time", ns),
          counter("BM_SdlLines/set:1", "line_time", ns), AT_MOST_ONE, "ns")
    s.add("3", "4,096 lines with far-off end points passing by the page, against SDL: ns a line",
          counter("BM_SkyloomLines/set:2", "line_time", ns),
          counter("BM_SdlLines/set:2", "line_time", ns), AT_MOST_ONE, "ns")
    for size, name in (("1", "1280 x 960 (2x, the video's size)"),
                       ("3", "2880 x 2160 (3840 x 2160 full screen)")):
        s.add("scaler", f"Sharp scaling of a whole page to {name}, against SDL_SoftStretchLinear "
              "of the page already in 32-bit colours: ns an output pixel",
              counter(f"BM_SharpScale/size:{size}", "pixel_time", ns),
              counter(f"BM_SdlStretchLinear/size:{size}", "pixel_time", ns), AT_MOST_ONE, "ns", 2)
    for flight, kind in (("2", "of the README's demonstration, lap after lap (speed, pitch, "
                                "280 frames following, a turn, level and stop)"),
                         ("1", "following the craft (auto-centre on: the craft fills much of "
                                "the screen)"),
                         ("0", "in free drift (the craft flies off into the distance and turns "
                                "there)")):
        erase = f"BM_FrameStages/flight:{flight}/memset:0/iterations:1"
        clear = f"BM_FrameStages/flight:{flight}/memset:1/iterations:1"
        lines = counter(erase, "lines_drawn")
        drawn = f", {lines:.1f} lines drawn a frame" if lines is not None else ""
        s.add("4", f"Frame work (stages 1 to 10 without the wait), flight {kind}{drawn}: median "
              "µs, erase lists against clearing the page with memset",
              counter(erase, "frame_median_us"), counter(clear, "frame_median_us"), AT_MOST_ONE,
              "µs", 2)
        s.add("4", f"The real frame loop on a host that never waits, the same flight: median µs, "
              "against the memset variant",
              counter(f"BM_FrameLoop/flight:{flight}/iterations:1", "frame_median_us"),
              counter(clear, "frame_median_us"), AT_MOST_ONE, "µs", 2)

    for row in table_rows(window):
        ours, peer = number(row.get("ours: CPU")), number(row.get("SDL default: CPU"))
        if ours is not None and peer is not None:
            size = row.get("window", "")
            goal = WINDOW_CPU.get(size.split()[0] if size else "", BELOW_ONE)
            s.add("5", f"Window host, {size}: CPU % of one core, against SDL's "
                  "default presentation", ours, peer, goal, "%")
    if not any(r[0] == "5" for r in s.rows):
        s.rows.append(("5", "Window host CPU", "—", "—", "—", "< 1", "see below"))

    term = table_rows(terminal)
    for flight in ("steady", "still"):
        mine = [r for r in term if r.get("flight") == flight and
                r.get("redraw", "").startswith("terminal host")]
        peers = [r for r in term if r.get("flight") == flight and
                 r.get("redraw", "").startswith("peer")]
        if mine and peers:
            s.add("7", f"Terminal host, {flight} flight: bytes a frame, against ncurses' full "
                  "redraw", number(mine[0].get("bytes per frame")),
                  number(peers[0].get("bytes per frame")), BELOW_ONE, "B")
    if not any(r[0] == "7" for r in s.rows):
        s.rows.append(("7", "Terminal host bytes", "—", "—", "—", "< 1", "see below"))

    print("# Benchmarks\n")
    print(f"Measured {datetime.date.today().isoformat()} on {machine()}.")
    if context.get("cpu_scaling_enabled"):
        print("CPU frequency scaling was on.")
    print("\nEvery figure is set beside its peer measured in the same run; "
          "a ratio below 1 is in Skyloom's favour.\n")
    print(s.markdown())
    print("\nNotes:\n")
    print("- Line figures are medians of 5 repetitions. The SDL peer is SDL_RenderDrawLine "
          "through SDL_CreateSoftwareRenderer on a 640 x 350 8-bit (INDEX8) surface, the same "
          "lines in the same order; its clipping is not exact, ours is (see the line tests).")
    print("- Frame figures: the median frame of 49,998 frames of one seeded flight (the median "
          "of 5 such runs), each variant flying the same flight; the memset variant calls the "
          "same stages in the same order with eraseOldLines replaced by a memset of the active "
          "page. A page is 224,000 bytes; an erase redraws in black every pixel of the lines "
          "drawn two frames before.")
    print("\nCommands:\n")
    print("```")
    print("\n".join(args.command))
    print("```")
    print("\n## Target 5: window host CPU\n")
    print(window.strip())
    print("\n## Target 7: terminal host bytes\n")
    print(terminal.strip())


if __name__ == "__main__":
    main()
