#!/usr/bin/env bash
# Runs the text library benchmark and times `wc -l` on the same 4 MB file
# for comparison. The benchmark program is built in BUILD_DIR (with
# -DQZ_BENCH=ON added to what that tree has).
# Usage: bench/tex_bench.sh [BUILD_DIR]   (default: build-bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
QZ_BUILD_TARGETS=tex_bench bash "$root/scripts/build.sh" "$build" -DQZ_BENCH=ON
export TMPDIR=${TMPDIR:-/tmp}
"$build/bin/tex_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
file="$TMPDIR/qz_tex_bench/BIG.TEX"
best=""
for ((r = 1; r <= 20; r++)); do
  start=$(date +%s%N)
  wc -l "$file" >/dev/null
  end=$(date +%s%N)
  ns=$((end - start))
  [ -z "$best" ] || [ "$ns" -lt "$best" ] && best=$ns
done
echo "wc -l $(wc -l <"$file") lines, $(stat -c %s "$file") bytes: best of 20 runs $((best / 1000)) us (whole process)"
