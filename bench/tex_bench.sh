#!/usr/bin/env bash
# Runs the text library benchmark and times `wc -l` on the same 4 MB file
# for comparison. Usage: bench/tex_bench.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh" "$root/build-bench" -DQZ_BENCH=ON -DQZ_TESTS=OFF
export TMPDIR=${TMPDIR:-/tmp}
"$root/build-bench/bin/tex_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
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
