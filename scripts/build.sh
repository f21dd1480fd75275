#!/usr/bin/env bash
# Configures and builds one CMake preset, from any folder: release (default),
# play, debug, asan or fuzz. Says nothing when the tree is up to date;
# errors always show.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
# Build presets are looked up in the working folder.
cd "$top"
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset" | {
    grep -v -e '^ninja: no work to do\.$' -e '^\[0/[0-9]*\] Re-checking globbed directories\.\.\.$' ||
        true
}
