#!/usr/bin/env python3
"""Fails when debian/copyright no longer says what the licence files say.

Each licence in LICENSE and LICENSES/ must stand in debian/copyright as a
License paragraph with the same text (Debian's form: each line indented by
one space, an empty line written as " ."), and each of their copyright
notices must be in a Copyright field (or, for what the package is built
using, the header's Comment).

Usage: debian_copyright.py [SOURCE_ROOT]. Prints what is missing."""
import pathlib
import re
import sys


def paragraphs(text):
    """The copyright file's paragraphs, each a dict of field: value."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")) and name:
                fields[name] += "\n" + line
            else:
                name, _, value = line.partition(":")
                fields[name] = value.strip()
        result.append(fields)
    return result


def licence_body(value):
    """A License field's text below its name line, unindented."""
    lines = value.split("\n")[1:]
    return "\n".join("" if line.strip() == "." else line[1:].rstrip() for line in lines).strip("\n")


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    stanzas = paragraphs((root / "debian/copyright").read_text(encoding="utf-8"))
    bodies = {licence_body(s["License"]) for s in stanzas if "License" in s}
    # A notice stands in a Copyright field, or, for what the package is built
    # using (the font its glyphs are drawn from), in the header's Comment.
    holders = " ".join(s.get("Copyright", "") + " " + s.get("Comment", "") for s in stanzas)
    holders = " ".join(holders.split())
    problems = []
    files = [root / "LICENSE"] + sorted((root / "LICENSES").glob("*"))
    for path in files:
        text = path.read_text(encoding="utf-8")
        notices = re.findall(r"^Copyright \(c\) (.*?),?$", text, re.MULTILINE)
        for notice in notices:
            if notice not in holders:
                problems.append(f"{path.name}: the notice '{notice}' is in no Copyright field")
        # The MIT licence's text proper starts after its title and notice.
        if path.name == "LICENSE":
            text = text[text.index("Permission is hereby"):]
        body = "\n".join(line.rstrip() for line in text.strip("\n").split("\n"))
        if body not in bodies:
            problems.append(f"{path.name}: its text is in no License paragraph")
        if not notices:
            problems.append(f"{path.name}: no 'Copyright (c)' notice found")
    for problem in problems:
        print(f"debian/copyright: {problem}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
