#!/usr/bin/env python3
"""Fails on any #include that points against the program's stack.

The system is a stack, lowest first: base, model, motion, display, lines,
controls, shell. A layer includes only itself and the layers below it; the
display (the emulated machine) sees no flight logic at all, only the base.
Beside it the platform: platform/common may use the whole system; a host
(platform/<host>/) uses platform/common, the display's host interface and the
base, and never the program's own layers or another host.

Usage: include_arrows.py [SOURCE_ROOT]. Prints FILE:LINE: why, per arrow."""
import os
import re
import sys

SYSTEM = ["base", "model", "motion", "display", "lines", "controls", "shell"]
HOST_ALLOWED = {"base", "display", "platform/common"}
# Which lower layers each layer may see. display is the machine only.
ALLOWED = {
    "base": {"base"},
    "model": {"base", "model"},
    "motion": {"base", "model", "motion"},
    "display": {"base", "display"},
    "lines": {"base", "model", "motion", "display", "lines"},
    "controls": {"base", "model", "motion", "controls"},
    "shell": set(SYSTEM),
    "platform/common": set(SYSTEM) | {"platform/common"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path):
    parts = path.split("/")
    if parts[0] in SYSTEM:
        return parts[0]
    if parts[0] == "platform":
        if len(parts) == 2:
            return "platform"  # main.cpp and the host table
        return "platform/" + parts[1]
    return None


def allowed(source, target):
    if source in ALLOWED:
        return target in ALLOWED[source]
    if source == "platform":
        return target in HOST_ALLOWED or target.startswith("platform")
    if source.startswith("platform/"):
        return target in HOST_ALLOWED or target == source
    return True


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
