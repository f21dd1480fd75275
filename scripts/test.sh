#!/usr/bin/env bash
# Sets up the machine, then builds and runs the whole test suite: the release
# build with warnings as errors, the Debian source and binary packages
# (lintian, their installed tree, and as root installing and purging them),
# the same suite under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# bounded libFuzzer run of the parsers.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$top/scripts/setup.sh" test

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

echo "== release build and tests"
"$top/scripts/build.sh" release
(cd "$top" && ctest --preset release -j "$jobs") | tee "$logs/release"

echo "== Debian package"
"$top/scripts/package.sh" > "$logs/package-build" 2>&1 || {
    cat "$logs/package-build" >&2
    exit 1
}
"$top/tests/package_check.sh" "$top/build/package"

echo "== sanitizer build and tests"
"$top/scripts/build.sh" asan
# The preset sets the sanitizers' options and leaves out the tests labelled
# no-sanitizer.
(cd "$top" && ctest --preset asan -j "$jobs") | tee "$logs/asan"

echo "== fuzzing the key-script and option parsers and the terminal's and browser's keys"
"$top/scripts/build.sh" fuzz
seconds=${SKYLOOM_FUZZ_SECONDS:-30}
for target in key_script_fuzz options_fuzz terminal_keys_fuzz browser_keys_fuzz; do
    corpus="$top/build/fuzz/corpus-$target"
    # crash-*, leak-* and timeout-* inputs land here, not in the working folder.
    artifacts="$top/build/fuzz/artifacts-$target"
    mkdir -p "$corpus" "$artifacts"
    cp "$top"/tests/fuzz/seeds/"$target"/* "$corpus"/ 2> /dev/null || true
    # The whole report when the fuzzer fails, its final stats when it does not.
    if ! "$top/build/fuzz/tests/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "$corpus" > "$logs/$target" 2>&1; then
        cat "$logs/$target"
        echo "fuzzing $target failed; the input is in $artifacts" >&2
        exit 1
    fi
    grep "^stat::" "$logs/$target"
done
echo "fuzzing: no crash and no sanitizer report"

# Both suites passed to get here; the total of the tests they ran.
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$logs"/* |
    awk '{ sum += $1 } END { print sum + 0 }')
echo "tests: $total passed, 0 failed"
