#!/usr/bin/env bash
# Runs the whole test suite RUNS times in a row with `ctest -j JOBS` while
# a busy process on every core keeps the machine loaded, and reports each
# run's counts and time. The suite is built first from a snapshot of the
# committed tree (HEAD) in build-stress/, so work in the tree may go on.
# Usage: scripts/stress_suite.sh [RUNS] [JOBS]   (defaults: 20 and 2)
# The busy processes are started here and stopped by their process ids.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-20}
jobs=${2:-2}
out=build-stress
rm -rf "$out"
mkdir -p "$out/src"
git archive HEAD | tar -x -C "$out/src"
cmake -S "$out/src" -B "$out/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_TESTS=ON >/dev/null
cmake --build "$out/build" -j 6 >"$out/build.log"
echo "stress: suite of $(git rev-parse --short HEAD) built in $out/build"

load=()
stop_load() {
  for pid in "${load[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load[@]}"; do wait "$pid" 2>/dev/null || true; done
  load=()
}
trap stop_load EXIT
cores=$(nproc)
for _ in $(seq "$cores"); do
  sh -c 'while :; do :; done' &
  load+=($!)
done
echo "stress: $cores busy processes: ${load[*]}"

failed_runs=0
for run in $(seq "$runs"); do
  log="$out/run-$run.log"
  start=$(date +%s)
  if (cd "$out/build" && ctest -j "$jobs" --output-on-failure >"../run-$run.log" 2>&1); then status=ok; else
    status=FAILED
    failed_runs=$((failed_runs + 1))
  fi
  seconds=$(($(date +%s) - start))
  read -r passed failed skipped < <(bash scripts/ctest_counts.sh "$log")
  echo "stress: run $run of $runs: $status, $passed passed, $failed failed, $skipped skipped, ${seconds} s ($(date +%H:%M:%S), load $(cut -d' ' -f1 /proc/loadavg))"
  if [ "$status" != ok ]; then grep -E '\*\*\*|Not Run' "$log" | sed 's/^/stress:   /'; fi
done
stop_load
echo "stress: $runs runs, $failed_runs with a failure"
[ "$failed_runs" -eq 0 ]
