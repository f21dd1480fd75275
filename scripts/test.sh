#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite: the release
# build with warnings as errors, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded libFuzzer run of the parsers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/setup.sh" test

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== release build and tests"
"$top/scripts/build.sh" release
ctest --test-dir "$top/build/release" --output-on-failure -j "$jobs" | tee "$logs/release"

echo "== sanitizer build and tests"
"$top/scripts/build.sh" asan
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$top/build/asan" --output-on-failure -j "$jobs" -LE no-sanitizer |
    tee "$logs/asan"

echo "== fuzzing the key-script and option parsers and the terminal's and browser's keys"
"$top/scripts/build.sh" fuzz
seconds=${SKYLOOM_FUZZ_SECONDS:-30}
for target in key_script_fuzz options_fuzz terminal_keys_fuzz browser_keys_fuzz; do
    corpus="$top/build/fuzz/corpus-$target"
    mkdir -p "$corpus"
    cp "$top"/tests/fuzz/seeds/"$target"/* "$corpus"/ 2> /dev/null || true
    "$top/build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        "$corpus" 2>&1 | tail -n 3
done
echo "fuzzing: no crash and no sanitizer report"

# Both suites passed to get here; the total of the tests they ran.
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$logs"/* |
    awk '{ sum += $1 } END { print sum + 0 }')
echo "tests: $total passed, 0 failed"
