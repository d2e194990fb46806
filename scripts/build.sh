#!/usr/bin/env bash
# Configures and builds one build tree: build.sh DIR [cmake options...]
# Without -DCMAKE_BUILD_TYPE=... the tree is a Release build (no debug
# information). QZ_BUILD_TARGETS (space-separated) builds only those targets;
# QZ_JOBS sets the number of parallel jobs (default: one per processor).
set -euo pipefail
dir=$1; shift
jobs=${QZ_JOBS:-$(nproc)}
cmake -S "$(dirname "$0")/.." -B "$dir" "$@" >/dev/null
targets=()
for t in ${QZ_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
