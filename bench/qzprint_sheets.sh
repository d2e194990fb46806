#!/usr/bin/env bash
# Prints N sheets of 66 lines from one directory with qzprint and reports
# the whole-process time per sheet. Usage: bench/qzprint_sheets.sh [N] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qzprint="$root/build/bin/qzprint"
[ -x "$qzprint" ] || { echo "build first: bash scripts/build.sh build" >&2; exit 1; }
n=${1:-1000}
runs=${2:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/c"
python3 - "$work/c" "$n" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
for i in range(n):
    lines = [f"Blatt {i:04d} Kostenrechnung"]
    for k in range(1, 67):
        lines.append(f"Position {k:02d}  [{k * 12.5:8.2f}]".replace(".", ","))
    open(f"{d}/B{i:04d}.KLK", "wb").write(("\r\n".join(lines) + "\r\n").encode("cp437"))
open(f"{d}/QZ.PDF", "wb").write(b"INIT1 27 64\r\nREINIT 27 64\r\n")
PY
best=""
for ((r = 1; r <= runs; r++)); do
  start=$(date +%s%N)
  (cd "$work/c" && QZ_DRIVE_C="$work/c" QZ_LPT1="$work/out.prn" "$qzprint" '*' </dev/null >/dev/null)
  end=$(date +%s%N)
  ns=$((end - start))
  [ -z "$best" ] || [ "$ns" -lt "$best" ] && best=$ns
done
bytes=$(stat -c %s "$work/out.prn")
pages=$(tr -cd '\f' <"$work/out.prn" | wc -c)
echo "sheets: $n  pages printed: $pages  printer bytes: $bytes"
awk -v ns="$best" -v n="$n" 'BEGIN { printf "best of runs: %.1f ms in all, %.1f us per sheet\n", ns / 1e6, ns / 1e3 / n }'
