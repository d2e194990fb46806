#!/usr/bin/env bash
# Sets up, builds, and runs every test: in a normal build, then again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes
# every parser of outside input for a few seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# Layers look down; only the printer library links cairo.
python3 scripts/check_layers.py

bash scripts/build.sh build -DQZ_TESTS=ON
(cd build && ctest --output-on-failure -j "$jobs")
# Only the virtual printer loads the PDF stack.
for program in qzprint zeigtext; do
  if ldd "build/bin/$program" | grep -i cairo; then
    echo "$program loads cairo" >&2
    exit 1
  fi
done

bash scripts/build.sh build-asan -DQZ_TESTS=ON -DQZ_SANITIZE=ON
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

# Every parser of outside input, fuzzed briefly under the sanitizers.
bash scripts/fuzz.sh 10

# Any failure above has ended the script already.
count() { (cd "$1" && ctest -N | sed -n 's/^Total Tests: //p'); }
echo "tests: $(($(count build) + $(count build-asan))) passed, 0 failed"
