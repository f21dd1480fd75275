#!/usr/bin/env python3
"""Writes BENCHMARKS.md from the benchmark JSON of skyloom_bench and the
markdown printed by bench/window_cpu.sh, bench/terminal_bytes.sh and
bench/web_cpu.sh."""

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


def tables(markdown):
    """Every markdown table's rows, one list of dicts a table (tables with a
    header only left out)."""
    found, block = [], []
    for line in markdown.splitlines() + [""]:
        if line.strip().startswith("|"):
            block.append(line)
        elif block:
            found.append(table_rows("\n".join(block)))
            block = []
    return [t for t in found if t]


def number(text):
    match = re.search(r"-?\d+(\.\d+)?", text or "")
    return float(match.group()) if match else None


class Summary:
    def __init__(self):
        self.rows = []

    def add(self, area, measure, ours, peer, goal, unit, digits=1):
        if ours is None or peer is None or peer == 0:
            self.rows.append((area, measure, "—", "—", "—", goal[0], "not measured"))
            return
        ratio = ours / peer
        # A goal is on the ratio, or with a third element on our own figure.
        judged = ours if len(goal) > 2 else ratio
        met = "yes" if goal[1](judged) else "**no**"
        shown = f"{ratio:.2f}" if ratio >= 0.1 else f"{ratio:.2g}"
        self.rows.append((area, measure, f"{ours:.{digits}f} {unit}", f"{peer:.{digits}f} {unit}",
                          shown, goal[0], met))

    def markdown(self):
        out = ["| Area | Measure | Ours | Peer | Ratio (ours / peer) | Goal | Met |",
               "|---|---|---:|---:|---:|---|---|"]
        out += ["| " + " | ".join(row) + " |" for row in self.rows]
        return "\n".join(out)


# What each row measures, as its first column and the host sections' titles.
CLIPPED_LINE = "Clipping a far-off line"
LINES = "Drawing lines, against SDL"
FRAME = "One frame's work"
WINDOW = "Window host CPU"
TERMINAL = "Terminal host"
VIDEO = "Recording a video"
PAGE = "Browser page CPU"

AT_MOST_HALF = ("≤ 0.5", lambda r: r <= 0.5)
AT_MOST_ONE = ("≤ 1", lambda r: r <= 1.0)
BELOW_ONE = ("< 1", lambda r: r < 1.0)
AT_MOST_TWO = ("≤ 2", lambda r: r <= 2.0)
AT_MOST_ONE_AND_A_HALF = ("≤ 1.5", lambda r: r <= 1.5)
# Recording shows its cost beside the window's own: no goal on the ratio, the
# goal is that no frame is dropped (the next row).
SHOWN_BESIDE = ("shown beside", lambda r: True)
RECORDED_FRAMES = 982
AT_LEAST_MOST = ("≥ 0.98", lambda r: r >= 0.98)
AT_MOST_SIX_TENTHS = ("≤ 0.6", lambda r: r <= 0.6)
# The link's figures are the host's own, set beside the program before.
FAREWELL_WITHIN_A_SECOND = ("ours ≤ 1 s", lambda s: s <= 1.0, "ours")
KEEPS_ITS_PACE = ("ours ≥ 69.5", lambda f: f >= 69.5, "ours")
WINDOW_CPU = {"1x": ("ours ≤ 4 %", lambda cpu: cpu <= 4.0, "ours"),
              "2x": ("ours ≤ 8 %", lambda cpu: cpu <= 8.0, "ours")}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bench", required=True)
    parser.add_argument("--window", required=True)
    parser.add_argument("--terminal", required=True)
    parser.add_argument("--terminal-link")
    parser.add_argument("--video", required=True)
    parser.add_argument("--web")
    parser.add_argument("--command", action="append", default=[])
    args = parser.parse_args()

    runs, context = medians(args.bench)
    window = open(args.window).read()
    terminal = open(args.terminal).read()
    terminal_link = open(args.terminal_link).read() if args.terminal_link else ""
    video = open(args.video).read()
    web = open(args.web).read() if args.web else ""

    def counter(name, key, scale=1.0):
        entry = runs.get(name)
        return entry[key] * scale if entry and key in entry else None

    ns = 1e9
    s = Summary()
    s.add(CLIPPED_LINE, "A row from (-32000, 100) to (32000, 100) against the same row drawn from "
          "(0, 100) to (639, 100): ns a line", counter("BM_SkyloomFarOffRow", "line_time", ns),
          counter("BM_SkyloomPageRow", "line_time", ns), AT_MOST_TWO, "ns")
    s.add(CLIPPED_LINE, "The same far-off row against a plain Bresenham over the whole unclipped "
          "line: ns a line", counter("BM_SkyloomFarOffRow", "line_time", ns),
          counter("BM_PlainBresenhamFarOffRow", "line_time", ns), BELOW_ONE, "ns")
    s.add(LINES, "4,096 random lines on the page, against SDL_RenderDrawLine: ns a pixel",
          counter("BM_SkyloomLines/set:0", "pixel_time", ns),
          counter("BM_SdlLines/set:0", "pixel_time", ns), AT_MOST_HALF, "ns", 3)
    s.add(LINES, "4,096 lines with far-off end points through the page, against SDL: ns a line",
          counter("BM_SkyloomLines/set:1", "line_time", ns),
          counter("BM_SdlLines/set:1", "line_time", ns), AT_MOST_ONE, "ns")
    s.add(LINES, "4,096 lines with far-off end points passing by the page, against SDL: ns a line",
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
        s.add(FRAME, f"Frame work (page flip, craft and viewer motion, erasing the old lines, the rate text, projection, drawing the lines, the key and the rate meter; no retrace wait), flight {kind}{drawn}: median "
              "µs, erase lists against clearing the page with memset",
              counter(erase, "frame_median_us"), counter(clear, "frame_median_us"), AT_MOST_ONE,
              "µs", 2)
        s.add(FRAME, f"The real frame loop on a host that never waits, the same flight: median µs, "
              "against the memset variant",
              counter(f"BM_FrameLoop/flight:{flight}/iterations:1", "frame_median_us"),
              counter(clear, "frame_median_us"), AT_MOST_ONE, "µs", 2)

    for row in table_rows(window):
        ours, peer = number(row.get("ours: CPU")), number(row.get("SDL default: CPU"))
        if ours is not None and peer is not None:
            size = row.get("window", "")
            goal = WINDOW_CPU.get(size.split()[0] if size else "", BELOW_ONE)
            s.add(WINDOW, f"Window host, {size}: CPU % of one core, against SDL's "
                  "default presentation", ours, peer, goal, "%")
        recording = number(row.get("recording: CPU"))
        if ours is not None and recording is not None:
            s.add(WINDOW, f"Window host recording a 1280 x 960 video, {size}: CPU % of one core "
                  "(all its threads, the encoder's included), against the same window not "
                  "recording", recording, ours, SHOWN_BESIDE, "%")
        frames = number(row.get("recording: video frames"))
        if frames is not None:
            s.add(WINDOW, f"Window host recording, {size}: frames in the video, against the "
                  "702 retraces of the flight and 140 each for the start prompt and the "
                  "farewell, held two seconds",
                  frames, RECORDED_FRAMES, AT_LEAST_MOST, "frames", 0)
        gap, own_gap = number(row.get("recording: longest gap")), number(row.get("ours: longest gap"))
        if gap is not None and own_gap is not None:
            s.add(WINDOW, f"Window host recording, {size}: the longest gap between two frames of "
                  "the flight shown, against the same window not recording: ms", gap, own_gap,
                  AT_MOST_ONE_AND_A_HALF, "ms", 1)
    if not any(r[0] == WINDOW for r in s.rows):
        s.rows.append((WINDOW, "Window host CPU", "—", "—", "—", "< 1", "see below"))

    term = [row for table in tables(terminal) for row in table]
    for flight in ("steady", "still"):
        rows = {kind: [r for r in term if r.get("flight") == flight and
                       r.get("redraw", "").startswith(kind)]
                for kind in ("terminal host", "before", "peer")}
        mine = rows["terminal host"]
        if mine and rows["peer"]:
            s.add(TERMINAL, f"Terminal host, {flight} flight, 160 x 50: bytes a frame, against "
                  "ncurses' full redraw", number(mine[0].get("bytes per frame")),
                  number(rows["peer"][0].get("bytes per frame")), BELOW_ONE, "B")
        if mine and rows["before"] and flight == "steady":
            s.add(TERMINAL, f"Terminal host, {flight} flight, 160 x 50: bytes a frame, against "
                  "the program before it painted and paced its own screens",
                  number(mine[0].get("bytes per frame")),
                  number(rows["before"][0].get("bytes per frame")), AT_MOST_SIX_TENTHS, "B")
    for row in term:
        if row.get("terminal") == "300x100" and number(row.get("before: CPU")) is not None:
            s.add(TERMINAL, "Terminal host, steady flight, 300 x 100: CPU % of one core, against "
                  "the program before", number(row.get("ours: CPU")),
                  number(row.get("before: CPU")), AT_MOST_HALF, "%")
    for row in table_rows(terminal_link):
        if not (row.get("link", "").startswith("9.6 KB/s, buffered") and
                row.get("program") == "after"):
            continue
        before = [r for r in table_rows(terminal_link) if r.get("link") == row.get("link") and
                  r.get("size") == row.get("size") and r.get("program") == "before"]
        then = before[0] if before else {}
        waited = then.get("farewell after q", "").startswith(">")
        s.add(TERMINAL, f"Terminal host over a 9.6 KB/s link buffered as ssh does, 50 ms each "
              f"way, {row.get('size')}: the farewell after q, s, against the program before"
              + (" (not shown within the time waited)" if waited else ""),
              number(row.get("farewell after q")),
              number(then.get("farewell after q")), FAREWELL_WITHIN_A_SECOND, "s", 2)
        s.add(TERMINAL, f"The same link: frames a second of the flight, against the program "
              "before", number(row.get("frames a second")), number(then.get("frames a second")),
              KEEPS_ITS_PACE, "")
    if not any(r[0] == TERMINAL for r in s.rows):
        s.rows.append((TERMINAL, "Terminal host bytes", "—", "—", "—", "< 1", "see below"))

    recorded, largest = (tables(video) + [[], []])[:2]
    by_cores = {}
    for r in recorded:
        way = "ours" if r.get("way", "").startswith("ours") else "peer"
        by_cores.setdefault(r.get("cores", ""), {})[way] = r
    for cores, ways in by_cores.items():
        ours, peer = ways.get("ours"), ways.get("peer")
        if not (ours and peer):
            continue
        ours_s = number(ours.get("wall time"))
        on_two = cores.startswith("2 cores")
        s.add(VIDEO, f"A 60-second flight as a 1280 x 960 H.264 MP4 by headless --video on "
              f"{cores}, against a PNG a frame by --screenshot then the ffmpeg command line at "
              "the same settings: wall-clock s", ours_s, number(peer.get("wall time")),
              ("≤ 0.5 (2x faster)", lambda r: r <= 0.5) if on_two
              else ("≤ 0.2 (5x faster)", lambda r: r <= 0.2), "s", 2)
        s.add(VIDEO, f"The same on {cores}: CPU time, against the peer's", number(ours.get("CPU time")),
              number(peer.get("CPU time")), ("< 1", lambda r: r < 1), "s", 1)
        if not on_two:
            s.add(VIDEO, "The same headless --video run against the length of the video it wrote: "
                  "wall-clock s", ours_s, number(ours.get("video length")),
                  ("≤ 0.05 (20x real time)", lambda r: r <= 0.05), "s", 2)
    for r in largest:
        s.add(VIDEO, f"A video at 4096 x 3072, {r.get('format')}: peak memory MiB, against 1 GiB",
              number(r.get("peak memory")), 1024.0, ("≤ 1", lambda ratio: ratio <= 1), "MiB", 0)
    if not by_cores:
        s.rows.append((VIDEO, "Headless --video against PNGs and ffmpeg", "—", "—", "—",
                       "≤ 0.2", "see below"))
    # The page: drawn on the GPU against the 2D canvas at the same canvas in the same
    # run, in flight and where nothing changes, and its pacing.
    page = {(r.get("drawing", ""), r.get("state", "")): r for r in table_rows(web)}
    states = {"flight": ("in flight", ("ours ≤ 4 %", lambda cpu: cpu <= 4.0, "ours")),
              "prompt": ("at the start prompt", ("ours ≤ 0.5 %", lambda cpu: cpu <= 0.5, "ours")),
              "paused": ("paused", ("ours ≤ 0.5 %", lambda cpu: cpu <= 0.5, "ours")),
              "ended": ("after the end", ("ours ≤ 0.5 %", lambda cpu: cpu <= 0.5, "ours"))}
    flying = page.get(("webgl", "flight"))
    for state, (words, goal) in states.items():
        gpu, flat = page.get(("webgl", state)), page.get(("2d", state))
        if not gpu or not flat:
            continue
        canvas = gpu.get("canvas (device pixels)")
        if state == "flight":
            s.add(PAGE, f"Browser page, {canvas} canvas, in flight: main-thread CPU % drawing on "
                  "the GPU, against the 2D canvas", number(gpu.get("main thread: CPU")),
                  number(flat.get("main thread: CPU")), goal, "%")
        elif flying:
            # Where nothing changes both ways do next to nothing: beside the flight.
            s.add(PAGE, f"Browser page, {canvas} canvas, {words}: main-thread CPU % drawing on "
                  "the GPU, against the same page in flight", number(gpu.get("main thread: CPU")),
                  number(flying.get("main thread: CPU")), goal, "%")
    if flying:
        s.add(PAGE, "Browser page drawing on the GPU: pictures a second in flight, against the "
              "70 Hz retrace", number(flying.get("pictures a second")), 70.0,
              ("≥ 0.98", lambda r: r >= 0.98), "", 1)
    if web and not any(r[0] == PAGE for r in s.rows):
        s.rows.append((PAGE, "Browser page CPU", "—", "—", "—", "", "see below"))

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
    print(f"\n## {WINDOW}\n")
    print(window.strip())
    print(f"\n## {TERMINAL}\n")
    print(terminal.strip())
    if terminal_link:
        print()
        print(terminal_link.strip())
    print(f"\n## {VIDEO}\n")
    print(video.strip())
    print("\nBoth ways use libx264 with the preset ultrafast at CRF 20, a key frame a second, "
          "yuv420p; the peer scales with nearest neighbour, ours with the sharp scaler. Ours "
          "encodes one-second chunks on every core (`bench/video_speed.sh`).")
    if web:
        print(f"\n## {PAGE}\n")
        print(web.strip())


if __name__ == "__main__":
    main()
