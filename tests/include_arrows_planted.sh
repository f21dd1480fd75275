#!/usr/bin/env bash
# The include check catches a wrong-way include wherever it is planted: in a
# copy of the tree, one wrong-way include at a time, in the emulated machine
# and in each platform library and host; each must fail the check, naming the
# file and the line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
for folder in base model motion display lines controls shell platform; do
    cp -r "$top/$folder" "$copy/"
done
python3 "$top/tests/include_arrows.py" "$copy" > /dev/null

# file the include is planted in, and the header it wrongly includes
plants=(
    "display/machine.h shell/program.h"
    "platform/picture/screen_image.h platform/session/session.h"
    "platform/input/key_script.h platform/outputs/record_file.h"
    "platform/outputs/trace.h platform/options/options.h"
    "platform/video/video_recorder.h platform/session/session.h"
    "platform/options/options.h platform/session/session.h"
    "platform/session/session.h platform/headless/headless_host.h"
    "platform/headless/headless_host.h platform/video/video_recorder.h"
    "platform/terminal/braille.h platform/window/key_event_feed.h"
    "platform/window/key_event_feed.h shell/program.h"
    "platform/main.cpp platform/terminal/braille.h"
)
for plant in "${plants[@]}"; do
    read -r file header <<< "$plant"
    cp "$copy/$file" "$copy/$file.kept"
    line=$(($(wc -l < "$copy/$file") + 1))
    echo "#include \"$header\"" >> "$copy/$file"
    if report=$(python3 "$top/tests/include_arrows.py" "$copy"); then
        echo "a planted include of $header in $file passed the check" >&2
        exit 1
    fi
    grep -q "^$file:$line: .* includes $header, against the stack" <<< "$report" || {
        echo "the report does not name the include planted in $file: $report" >&2
        exit 1
    }
    mv "$copy/$file.kept" "$copy/$file"
    echo "caught: ${report%%$'\n'*}"
done
