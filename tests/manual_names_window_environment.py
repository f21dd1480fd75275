#!/usr/bin/env python3
"""The manual page's ENVIRONMENT section names every environment variable
that the window host reads, and its FILES section the settings file and the
captures' folders.

Usage: manual_names_window_environment.py SOURCE_FOLDER MANUAL_PAGE"""
import pathlib
import re
import sys


def section(page, name):
    parts = page.split("\n.SH " + name + "\n", 1)
    return parts[1].split("\n.SH ", 1)[0] if len(parts) == 2 else ""


def main():
    source, manual = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    read = set()
    for path in sorted((source / "platform" / "window").glob("*.cpp")):
        read |= set(re.findall(r'(?:getenv|environment)\("([A-Z_]+)"\)', path.read_text()))
    page = manual.read_text(encoding="utf-8").replace("\\-", "-")
    environment, files = section(page, "ENVIRONMENT"), section(page, "FILES")
    # The names the section lists: the tag line after each .TP.
    lines = environment.splitlines()
    listed = set()
    for tag, line in zip(lines, lines[1:]):
        if tag == ".TP":
            listed |= set(re.findall(r"\b[A-Z][A-Z_]+\b", line))
    missing = sorted(read - listed)
    if not read or missing:
        print("read by the window but not in ENVIRONMENT:", missing or "(nothing read?)")
        return 1
    for name in ["skyloom/skyloom.conf", "user-dirs.dirs", "/Skyloom/skyloom-NNNN.png",
                 "/Skyloom/skyloom-NNNN.mp4"]:
        if name not in files:
            print("FILES does not name", name)
            return 1
    if "\n.SH SEE ALSO\n" not in page:
        print("no SEE ALSO")
        return 1
    print(f"the {len(read)} variables the window reads are in ENVIRONMENT: {sorted(read)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
