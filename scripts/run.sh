#!/usr/bin/env bash
# Sets up the machine, builds, and runs Skyloom; arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
"$top/scripts/build.sh" release >&2
exec "$top/build/release/platform/skyloom" "$@"
