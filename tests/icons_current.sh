#!/usr/bin/env bash
# The committed icons are the icon tool's drawing of the current wireframe:
# draws them afresh and compares every file. (The window's icon is drawn at
# every build and kept in no file of the tree.)
# Usage: icons_current.sh SKYLOOM_ICONS SOURCE_ROOT
set -euo pipefail
tool=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" --hicolor "$work/hicolor"
status=0
diff -r "$work/hicolor" "$root/data/icons/hicolor" || status=1
if [[ $status -ne 0 ]]; then
    echo "the committed icons differ from the tool's; remake them with" \
        "cmake --build build/release --target icons" >&2
fi
exit $status
