#!/bin/bash
# CPU use of the browser page at 70 Hz in Debian's headless Chromium (WebGL2
# by SwiftShader): the GPU drawing against the 2D canvas (?renderer=2d) as the
# peer, in flight and where nothing changes, and a table per device (picture
# size, exact share on the screen, CPU in flight and paused). Builds the page
# with emscripten and installs playwright-core from tests/web's lock file
# beside it. Prints markdown on standard output (see bench/web_cpu.cjs).
# Usage: bench/web_cpu.sh [path/to/skyloom]   (the native build is not used;
#        the page is built into SKYLOOM_WEB_BENCH_DIR, default build/web-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
build=${SKYLOOM_WEB_BENCH_DIR:-$top/build/web-bench}
for tool in emcc node npm chromium; do
    command -v "$tool" > /dev/null || { echo "web_cpu: $tool is not installed" >&2; exit 2; }
done
"$top/platform/web/build.sh" "$build" >&2
modules="$build/test-modules"
mkdir -p "$modules"
if ! cmp -s "$top/tests/web/package-lock.json" "$modules/package-lock.json" ||
    [[ ! -d "$modules/node_modules/playwright-core" ]]; then
    cp "$top/tests/web/package.json" "$top/tests/web/package-lock.json" "$modules/"
    (cd "$modules" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) >&2
fi
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 SKYLOOM_WEB_MODULES="$modules" SKYLOOM_CHROMIUM=$(command -v chromium) \
    node "$here/web_cpu.cjs" "$build/site"
