#!/usr/bin/env bash
# Prints N copies of the example sheets with qzprint, once into a file of
# raw printer bytes and once through the virtual PDF printer, and reports
# the time per sheet and the PDF's size.
# Usage: bench/pdf_printer.sh [N] [BUILD_DIR]   (default: 300 sheets, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=300
build="$root/build"
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then n=$arg; else build=$(cd "$arg" && pwd); fi
done
qzprint="$build/bin/qzprint"
[ -x "$qzprint" ] || { echo "build first: $qzprint is missing (bash scripts/build.sh build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/examples/kalkulo/QZ.PDF" "$work/"
sheets=0
for ((i = 0; sheets < n; i++)); do
  for f in "$root"/examples/kalkulo/*.KLK; do
    ((sheets < n)) || break
    cp "$f" "$work/S$(printf %05d $sheets).KLK"
    sheets=$((sheets + 1))
  done
done
run() {
  local start end
  start=$(date +%s%N)
  (cd "$work" && QZ_DRIVE_C="$work" QZ_LPT1="$1" "$qzprint" '*' </dev/null >/dev/null)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
raw_us=$(run "$work/out.prn")
pdf_us=$(run "pdf:$work/out.pdf")
pages=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ {print $2}')
size=$(stat -c %s "$work/out.pdf")
echo "sheets: $n, PDF pages: $pages, PDF size: $((size / 1024)) KiB ($((size / n)) bytes a sheet)"
echo "raw file: $((raw_us / 1000)) ms in all, $((raw_us / n)) us a sheet"
echo "PDF:      $((pdf_us / 1000)) ms in all, $((pdf_us / n)) us a sheet"
