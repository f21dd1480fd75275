#!/usr/bin/env bash
# Configures and builds one CMake preset: release (default), asan or fuzz.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=${1:-release}
cmake --preset "$preset" -S "$top" > /dev/null
cmake --build --preset "$preset"
