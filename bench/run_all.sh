#!/bin/bash
# Builds Skyloom in Release, runs every benchmark with its peers in the same
# run (the line and frame benchmarks, the window host's CPU, the terminal
# host's bytes, the browser page's CPU) and writes BENCHMARKS.md at the top
# of the repository.
# Usage: bench/run_all.sh
#   SKYLOOM_BUILD_DIR  the build folder (default: build/release)
#   SKYLOOM_BENCH_OUT  where the report goes (default: BENCHMARKS.md at the top)
#   SKYLOOM_BEFORE     a program built from an earlier commit, which the
#                      terminal's benchmarks measure beside this one
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SKYLOOM_BUILD_DIR:-$root/build/release}
out=${SKYLOOM_BENCH_OUT:-$root/BENCHMARKS.md}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

configure="cmake -S . -B ${build#"$root/"} -G Ninja -DCMAKE_BUILD_TYPE=Release"
compile="cmake --build ${build#"$root/"} --target skyloom skyloom_bench"
bench_args="--benchmark_repetitions=5 --benchmark_report_aggregates_only=true"
echo "== $configure" >&2
(cd "$root" && cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$work/configure.log") ||
    { cat "$work/configure.log" >&2; exit 1; }
echo "== $compile" >&2
(cd "$root" && cmake --build "$build" --target skyloom skyloom_bench)

echo "== skyloom_bench $bench_args" >&2
# shellcheck disable=SC2086
"$build/bench/skyloom_bench" $bench_args --benchmark_out="$work/bench.json" \
    --benchmark_out_format=json >&2

# The host scripts print markdown; a script that is missing or fails leaves
# a line saying so in its place. Further arguments go to the script.
host_script() {
    local name=$1 script="$root/bench/$1.sh"
    shift
    if [ ! -x "$script" ]; then
        echo "(bench/$name.sh is not there)" > "$work/$name.md"
        return
    fi
    echo "== bench/$name.sh" >&2
    if ! "$script" "$build/platform/skyloom" "$@" > "$work/$name.md" 2> "$work/$name.err"; then
        cat "$work/$name.err" >&2
        { echo "(bench/$name.sh failed: $(tail -n1 "$work/$name.err"))"; } > "$work/$name.md"
    fi
}
host_script window_cpu
host_script terminal_bytes ${SKYLOOM_BEFORE:+"$SKYLOOM_BEFORE"}
host_script terminal_link ${SKYLOOM_BEFORE:+"$SKYLOOM_BEFORE"}
host_script video_speed
host_script web_cpu

python3 "$root/bench/report.py" --bench "$work/bench.json" \
    --window "$work/window_cpu.md" --terminal "$work/terminal_bytes.md" --web "$work/web_cpu.md" \
    --terminal-link "$work/terminal_link.md" \
    --video "$work/video_speed.md" \
    --command "bench/run_all.sh" \
    --command "  $configure" \
    --command "  $compile" \
    --command "  ${build#"$root/"}/bench/skyloom_bench $bench_args" \
    --command "  bench/window_cpu.sh ${build#"$root/"}/platform/skyloom" \
    --command "  bench/terminal_bytes.sh ${build#"$root/"}/platform/skyloom${SKYLOOM_BEFORE:+ BEFORE}" \
    --command "  bench/terminal_link.sh ${build#"$root/"}/platform/skyloom${SKYLOOM_BEFORE:+ BEFORE}" \
    --command "  bench/video_speed.sh ${build#"$root/"}/platform/skyloom" \
    --command "  bench/web_cpu.sh" \
    > "$out"
echo "== wrote $out" >&2
cat "$out"
