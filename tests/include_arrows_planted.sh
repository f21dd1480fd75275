#!/usr/bin/env bash
# The include check catches a wrong-way include: a copy of the tree with one
# planted in the display layer must fail, naming the file and the line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in base model motion display lines controls shell platform; do
    cp -r "$top/$folder" "$copy/"
done
python3 "$top/tests/include_arrows.py" "$copy" > /dev/null
line=$(($(wc -l < "$copy/display/machine.h") + 1))
echo '#include "shell/program.h"' >> "$copy/display/machine.h"
if report=$(python3 "$top/tests/include_arrows.py" "$copy"); then
    echo "a planted include of shell/ in display/ passed the check" >&2
    exit 1
fi
grep -q "^display/machine.h:$line: display includes shell/program.h" <<< "$report" || {
    echo "the report does not name the planted include: $report" >&2
    exit 1
}
echo "the planted include was caught: ${report%%$'\n'*}"
