#!/usr/bin/env bash
# Sets up, builds, and runs every test: in a normal build, then again in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer, and fuzzes
# every parser of outside input for a few seconds. The last line counts
# what ctest reported, in both builds: passed, failed and skipped tests.
# The normal build is also installed and packaged as a user gets it
# (scripts/check_package.sh), and the Debian package is built from a clean
# clone of the commit, with its tests, and checked
# (scripts/check_debian_package.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=${QZ_JOBS:-$(nproc)}

passed=0 failed=0 skipped=0
summary() { echo "tests: $passed passed, $failed failed, $skipped skipped"; }

# Runs the suite of build tree $1 (with the environment settings that
# follow); a failing suite ends the script after the summary.
suite() {
  local dir=$1 rc=0 p f s
  shift
  (cd "$dir" && env "$@" ctest --output-on-failure -j "$jobs") 2>&1 | tee "$dir/ctest.log" || rc=$?
  read -r p f s < <(bash scripts/ctest_counts.sh "$dir/ctest.log")
  passed=$((passed + p)) failed=$((failed + f)) skipped=$((skipped + s))
  if [ "$rc" -ne 0 ]; then
    summary
    exit 1
  fi
}

# Layers look down; only the printer library links cairo.
python3 scripts/check_layers.py
# Every system call goes through the seam, but a short allow-list.
python3 scripts/check_direct_calls.py

bash scripts/build.sh build -DQZ_TESTS=ON
suite build
# Only the virtual printer loads the PDF stack, and no program loads
# libarchive (with its compression libraries, libxml2 and ICU) at start:
# it is opened when an archive is a drive. No program needs the maths
# library, and qzprint starts on the C library alone.
for program in qzprint zeigtext qzinstall; do
  if ldd "build/bin/$program" | grep -iE 'cairo|libarchive|libm\.so'; then
    echo "$program loads cairo, libarchive or libm at start" >&2
    exit 1
  fi
done
if ldd build/bin/qzprint | grep -vE 'linux-vdso|ld-linux|libc\.so'; then
  echo "qzprint loads more than the C library" >&2
  exit 1
fi
bash scripts/check_package.sh build
# The Debian package as a packager builds it, from a clean clone.
bash scripts/check_debian_package.sh

bash scripts/build.sh build-asan -DQZ_TESTS=ON -DQZ_SANITIZE=ON
suite build-asan ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1

# Every parser of outside input, fuzzed briefly under the sanitizers.
fuzz=0
bash scripts/fuzz.sh 10 || fuzz=$?
summary
exit "$fuzz"
