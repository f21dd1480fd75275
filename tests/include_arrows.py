#!/usr/bin/env python3
"""Fails on any #include that points against the program's stack.

The system is a stack, lowest first: base, model, motion, display, lines,
controls, shell. A layer includes only itself and the layers below it; the
display (the emulated machine) sees no flight logic at all, only the base.

Beside it the platform, a stack of its own: picture and input, then outputs,
video, options and session; each may use the layers of the system it names
and the platform libraries below it. A host (platform/<host>/) uses the
platform libraries (not video: the session records), the display's host
interface and the base, never the program's own layers or another host
(but the page, whose scripted runs are the headless host's).
main.cpp and the host table (platform/ itself) choose a host.

Usage: include_arrows.py [SOURCE_ROOT]. Prints FILE:LINE: why, per arrow."""
import os
import re
import sys

SYSTEM = ["base", "model", "motion", "display", "lines", "controls", "shell"]
HOSTS = ["headless", "plain", "terminal", "window", "web"]
LIBRARIES = ["picture", "input", "outputs", "video", "options", "session"]


def platform(*names):
    return {"platform/" + name for name in names}


# Which folders each folder may include besides itself.
ALLOWED = {
    "base": set(),
    "model": {"base"},
    "motion": {"base", "model"},
    "display": {"base"},
    "lines": {"base", "model", "motion", "display"},
    "controls": {"base", "model", "motion"},
    "shell": set(SYSTEM),
    "platform/picture": {"base", "display"},
    "platform/input": {"base", "display"},
    # The trace's record of a frame is the shell's snapshot.
    "platform/outputs": {"base", "display", "shell"} | platform("picture", "input"),
    # The video's palette knows the colours the lines are drawn in.
    "platform/video": {"base", "display", "lines"} | platform("picture", "outputs"),
    "platform/options": {"base"} | platform("picture", "input", "outputs", "video"),
    "platform/session": set(SYSTEM) | platform("picture", "input", "outputs", "video", "options"),
    "platform": {"base"} | platform("options", "outputs", "session"),
}
HOST_ALLOWED = {"base", "display", "platform"} | platform(
    "picture", "input", "outputs", "options", "session")
# The page's scripted runs are the headless host's.
HOST_ALSO = {"platform/web": platform("headless")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    parts = path.split("/")
    if parts[0] in SYSTEM:
        return parts[0]
    if parts[0] == "platform":
        if len(parts) == 2:
            return "platform"  # main.cpp, the host table
        return "platform/" + parts[1]
    return None


def allowed(source, target):
    if target == source:
        return True
    if source in ALLOWED:
        return target in ALLOWED[source]
    if source.startswith("platform/") and source[len("platform/"):] in HOSTS:
        return target in HOST_ALLOWED or target in HOST_ALSO.get(source, set())
    return False


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    root = os.path.abspath(root)
    arrows = 0
    for top in SYSTEM + ["platform"]:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                source = layer_of(path)
                with open(os.path.join(root, path), encoding="utf-8") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = layer_of(match.group(1))
                        if target is None or allowed(source, target):
                            continue
                        print(f"{path}:{number}: {source} includes {match.group(1)}, "
                              f"against the stack")
                        arrows += 1
    if arrows:
        print(f"{arrows} include(s) against the stack")
        return 1
    print("every include follows the stack")
    return 0


if __name__ == "__main__":
    sys.exit(main())
