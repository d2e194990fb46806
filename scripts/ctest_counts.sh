#!/usr/bin/env bash
# Counts what a ctest output reports: prints "PASSED FAILED SKIPPED".
# Every test that ctest ran has one result line ("3/7 Test #3: name ...
# Passed 0.01 sec"); ***Skipped is a skip, and every result other than
# Passed (***Failed, ***Timeout, ***Exception, ***Not Run) a failure.
# Usage: scripts/ctest_counts.sh CTEST_OUTPUT_FILE
set -euo pipefail
awk '/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
       if ($0 ~ /\*\*\*Skipped +[0-9.]+ sec$/) skipped++
       else if ($0 ~ / Passed +[0-9.]+ sec$/) passed++
       else failed++
     }
     END { printf "%d %d %d\n", passed, failed, skipped }' "$1"
