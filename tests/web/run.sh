#!/usr/bin/env bash
# Builds the browser page and drives it in Debian's headless Chromium: every
# tests/web/*_test.cjs, with the site and the native build to compare with.
# Usage: tests/web/run.sh BUILD_DIR NATIVE_SKYLOOM SHARP_PICTURE [SCREENSHOT_PNG]
#   SHARP_PICTURE: the native sharp scaler at any size (tests/web/sharp_picture.cpp)
# Without emcc, chromium, node, npm or ffprobe it fails under CI and skips
# (77) elsewhere.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
if [[ $# -lt 3 ]]; then
    echo "usage: $0 BUILD_DIR NATIVE_SKYLOOM SHARP_PICTURE [SCREENSHOT_PNG]" >&2
    exit 2
fi
build=$1
native=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
sharp=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
screenshot=${4:-}

missing=()
command -v emcc > /dev/null || missing+=("emcc (Debian package emscripten)")
command -v chromium > /dev/null || command -v chromium-browser > /dev/null ||
    missing+=("chromium (Debian package chromium)")
command -v node > /dev/null || missing+=("node (Debian package nodejs)")
command -v npm > /dev/null || missing+=("npm (Debian package npm)")
command -v ffprobe > /dev/null || missing+=("ffprobe (Debian package ffmpeg)")
if [[ ${#missing[@]} -gt 0 ]]; then
    for tool in "${missing[@]}"; do echo "web test: missing $tool" >&2; done
    if [[ -n "${CI:-}" ]]; then exit 1; fi
    echo "web test: skipped" >&2
    exit 77
fi

"$top/platform/web/build.sh" "$build"

# playwright-core from the lock file, installed beside the build, never a
# browser download: the test drives the chromium found on PATH.
modules="$build/test-modules"
mkdir -p "$modules"
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" ||
    [[ ! -d "$modules/node_modules/playwright-core" ]]; then
    cp "$here/package.json" "$here/package-lock.json" "$modules/"
    (cd "$modules" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
fi
export PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1
export SKYLOOM_WEB_MODULES="$modules" SKYLOOM_WEB_SITE="$build/site" SKYLOOM_NATIVE="$native"
export SKYLOOM_WEB_SCREENSHOT="$screenshot" SKYLOOM_SHARP_PICTURE="$sharp"
# Two files at a time: each drives its own Chromium on a shared machine.
exec node --test --test-concurrency=2 --test-reporter=spec "$here"/*_test.cjs
