#!/usr/bin/env bash
# Sets up the machine and builds the browser page into build/web/site (or the
# folder given).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" web
exec "$top/platform/web/build.sh" "$@"
