#!/bin/bash
# CPU use of the browser page at 70 Hz in Debian's headless Chromium, with its
# touch controls shown and hidden, beside the page drawing whole pixels at
# the screen's own size (?scaling=nearest) as the peer. Builds the page with
# emscripten and installs playwright-core from tests/web's lock file beside
# it. Prints a markdown table on standard output.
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
