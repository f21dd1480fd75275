#!/usr/bin/env python3
"""The manual page and --help agree option for option: the same options, in
the same order, each with the same argument, and the same diagnostics.

Usage: manual_matches_help.py SKYLOOM MANUAL_PAGE"""
import re
import subprocess
import sys


def from_help(text):
    options, diagnostics = [], []
    in_diagnostics = False
    for line in text.splitlines():
        match = re.match(r"^  (--[a-z-]+)(?:, -[a-z])?(?: (\S+))?(?: |$)", line)
        if match:
            options.append((match.group(1), match.group(2) or ""))
            in_diagnostics = match.group(1) == "--diagnostics"
            continue
        item = re.match(r"^ {22}([a-z=-]+): ", line)
        if in_diagnostics and item:
            diagnostics.append(item.group(1))
    return options, diagnostics


def from_manual(text):
    section = text.split("\n.SH OPTIONS\n", 1)[1].split("\n.SH ", 1)[0]
    options, diagnostics = [], []
    nested = False
    for line in section.splitlines():
        line = line.replace("\\-", "-")
        if line == ".RS":
            nested = True
        elif line == ".RE":
            nested = False
        elif nested and line.startswith(".B "):
            diagnostics.append(line[3:])
        elif line.startswith(".B --"):
            options.append((line[3:].split(",")[0], ""))
        elif line.startswith('.BI "--'):
            name, argument = re.match(r'^\.BI "(--[a-z-]+)(?:, -[a-z])? " "([^"]+)"$', line).groups()
            options.append((name, argument))
    return options, diagnostics


def main():
    skyloom, manual = sys.argv[1], sys.argv[2]
    help_text = subprocess.run([skyloom, "--help"], check=True, capture_output=True,
                               text=True).stdout
    with open(manual, encoding="utf-8") as page:
        manual_text = page.read()
    helped, manualled = from_help(help_text), from_manual(manual_text)
    if not helped[0]:
        print("no options found in --help")
        return 1
    if helped != manualled:
        print("--help:", helped)
        print("manual:", manualled)
        return 1
    print(f"{len(helped[0])} options and {len(helped[1])} diagnostics agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
