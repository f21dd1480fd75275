#!/usr/bin/env bash
# Makes docs/terminal.txt and docs/terminal.png: the terminal host in a
# 160 x 50 tmux pane, a few frames into a flight with the craft turned. The
# text is tmux's capture with its colours; the picture draws that capture
# with the program's own 8 x 16 text glyphs (as the build drew them) and the
# braille as dots.
# Usage: docs/terminal.sh [path/to/skyloom]   (default: build/release)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
skyloom=$(realpath "${1:-$here/../build/release/platform/skyloom}")
socket="skyloom-docs-$$"
trap 'tmux -L "$socket" kill-server 2> /dev/null || true' EXIT

tmux -L "$socket" -f /dev/null new-session -d -x 160 -y 50 \
    "env LANG=C.UTF-8 '$skyloom' --terminal --keys 'x @2 <up> <left> <left> @25 c'; sleep 60"
sleep 2
tmux -L "$socket" capture-pane -p -e > "$here/terminal.txt"
tmux -L "$socket" send-keys q

glyphs=$(dirname "$skyloom")/../display/glyph_data.cpp
python3 - "$here/terminal.txt" "$glyphs" "$here/terminal.png" << 'PYTHON'
import re, struct, sys, zlib

capture, glyph_source, png_path = sys.argv[1:4]
source = open(glyph_source).read()
table = source[source.index("textGlyphs[256][16]"):]
glyphs = [[int(b, 16) for b in re.findall(r"0x([0-9A-Fa-f]{2})", row)]
          for row in re.findall(r"\{([^{}]*)\}", table)[:256]]

colours = {30: (0, 0, 0), 37: (0xAA, 0xAA, 0xAA), 93: (0xFF, 0xFF, 0x55), 97: (0xFF, 0xFF, 0xFF),
           33: (0xAA, 0x55, 0x00)}
cell_w, cell_h, columns, rows = 8, 16, 160, 50
pixels = bytearray(cell_w * columns * cell_h * rows * 3)

def plot(x, y, colour):
    i = (y * cell_w * columns + x) * 3
    pixels[i:i + 3] = bytes(colour)

for row, line in enumerate(open(capture, encoding="utf-8").read().split("\n")[:rows]):
    colour, column = colours[37], 0
    for token in re.findall(r"\x1b\[[0-9;]*m|.", line):
        if token.startswith("\x1b["):
            for code in (int(c) for c in token[2:-1].split(";") if c):
                colour = colours.get(code, colour)
            continue
        x0, y0, code = column * cell_w, row * cell_h, ord(token)
        if 0x2800 <= code <= 0x28FF:  # braille: 2 x 4 square dots
            mask = code - 0x2800
            for bit, (dx, dy) in enumerate([(0, 0), (0, 1), (0, 2), (1, 0), (1, 1), (1, 2),
                                            (0, 3), (1, 3)]):
                if mask >> bit & 1:
                    for px in range(2):
                        for py in range(2):
                            plot(x0 + dx * 4 + 1 + px, y0 + dy * 4 + 1 + py, colour)
        elif code < 256:
            for gy, bits in enumerate(glyphs[code]):
                for gx in range(8):
                    if bits >> (7 - gx) & 1:
                        plot(x0 + gx, y0 + gy, colour)
        column += 1

width, height = cell_w * columns, cell_h * rows
raw = b"".join(b"\0" + bytes(pixels[y * width * 3:(y + 1) * width * 3]) for y in range(height))
chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                            struct.pack(">I", zlib.crc32(kind + data)))
with open(png_path, "wb") as png:
    png.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
              + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
PYTHON
echo "wrote $here/terminal.txt and $here/terminal.png"
