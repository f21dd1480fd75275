#!/bin/bash
# The terminal host over slow links, beside the program before it paced its
# screens when given: see bench/terminal_link.py.
# Usage: bench/terminal_link.sh [path/to/skyloom [path/to/the-program-before]]
here=$(cd "$(dirname "$0")" && pwd)
exec python3 "$here/terminal_link.py" "${1:-$here/../build/release/platform/skyloom}" ${2:+"$2"}
