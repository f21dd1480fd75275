#!/usr/bin/env bash
# Sets up the machine with what the program needs, builds it (the play preset:
# no tests, no benchmarks, no warnings as errors), and runs Skyloom; arguments
# go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" play >&2
exec "$top/build/play/platform/skyloom" "$@"
