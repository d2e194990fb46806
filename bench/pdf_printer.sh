#!/usr/bin/env bash
# Prints N copies of the example sheets with qzprint, once into a file of
# raw printer bytes and once through the virtual PDF printer, and reports
# the time per sheet and the PDF's size.
# Usage: bench/pdf_printer.sh [N] [BUILD_DIR]   (default: 300 sheets, build)
#
# Two builds side by side, in one run:
#   bench/pdf_printer.sh --compare BEFORE_BUILD AFTER_BUILD [--pairs K] [N...]
# prints N sheets (default: 1000 and 3000) through each build's PDF printer
# in K interleaved pairs (default 9, the order turned round every pair) and
# reports the medians, the ratio after/before, whether the PDFs' text layers
# (pdftotext -layout) are the same, and the system calls of the whole run
# per page (strace -f -c), the writes into the PDF file among them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# make_sheets DIR N: DIR gets the example's QZ.PDF and N sheets.
make_sheets() {
  local dir=$1 count=$2 sheets=0 f
  cp "$root/examples/kalkulo/QZ.PDF" "$dir/"
  while ((sheets < count)); do
    for f in "$root"/examples/kalkulo/*.KLK; do
      ((sheets < count)) || break
      cp "$f" "$dir/S$(printf %05d $sheets).KLK"
      sheets=$((sheets + 1))
    done
  done
}

# run_us QZPRINT DIR PORT: microseconds of one qzprint run of all sheets.
run_us() {
  local start end
  start=$(date +%s%N)
  (cd "$2" && QZ_DRIVE_C="$2" QZ_LPT1="$3" "$1" '*' </dev/null >/dev/null)
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}

median() { printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2)}'; }

compare() {
  local before after pairs=9 sizes=()
  before=$(cd "$1" && pwd)/bin/qzprint
  after=$(cd "$2" && pwd)/bin/qzprint
  shift 2
  while (($#)); do
    case $1 in
      --pairs) pairs=$2; shift 2 ;;
      *) sizes+=("$1"); shift ;;
    esac
  done
  ((${#sizes[@]})) || sizes=(1000 3000)
  for q in "$before" "$after"; do
    [ -x "$q" ] || { echo "build first: $q is missing" >&2; exit 1; }
  done
  command -v strace >/dev/null || { echo "strace is missing (apt-get install strace)" >&2; exit 1; }
  local status=0 n work i b a tb ta
  for n in "${sizes[@]}"; do
    work=$(mktemp -d)
    make_sheets "$work" "$n"
    local times_b=() times_a=()
    for ((i = 0; i < pairs; i++)); do
      if ((i % 2 == 0)); then
        tb=$(run_us "$before" "$work" "pdf:$work/before.pdf")
        ta=$(run_us "$after" "$work" "pdf:$work/after.pdf")
      else
        ta=$(run_us "$after" "$work" "pdf:$work/after.pdf")
        tb=$(run_us "$before" "$work" "pdf:$work/before.pdf")
      fi
      times_b+=("$tb")
      times_a+=("$ta")
    done
    b=$(median "${times_b[@]}")
    a=$(median "${times_a[@]}")
    local pages text
    pages=$(pdfinfo "$work/after.pdf" | awk '/^Pages:/ {print $2}')
    pdftotext -layout "$work/before.pdf" "$work/before.txt"
    pdftotext -layout "$work/after.pdf" "$work/after.txt"
    if cmp -s "$work/before.txt" "$work/after.txt"; then text=same; else text=DIFFERENT; status=1; fi
    echo "$n sheets, $pages pages, $pairs pairs: before $((b / 1000)).$(((b % 1000) / 100)) ms," \
      "after $((a / 1000)).$(((a % 1000) / 100)) ms (medians), after/before" \
      "$(awk -v a="$a" -v b="$b" 'BEGIN {printf "%.3f", a / b}'); text layer: $text"
    for q in before after; do
      local bin=$before
      [ $q = after ] && bin=$after
      # Every system call of qzprint and its printer process, and the
      # writes whose descriptor is the PDF file (strace -y names it).
      (cd "$work" && QZ_DRIVE_C="$work" QZ_LPT1="pdf:$work/traced.pdf" \
        strace -f -c -o "$work/count.txt" "$bin" '*' </dev/null >/dev/null)
      (cd "$work" && QZ_DRIVE_C="$work" QZ_LPT1="pdf:$work/traced.pdf" \
        strace -f -y -e trace=write -o "$work/writes.txt" "$bin" '*' </dev/null >/dev/null)
      local all writes pdf_writes
      all=$(awk '$NF == "total" {print $4}' "$work/count.txt")
      writes=$(awk '$NF == "write" {print $4}' "$work/count.txt")
      pdf_writes=$(grep -c "write([0-9]*<$work/traced.pdf>" "$work/writes.txt" || true)
      echo "  $q: system calls per page $(awk -v c="$all" -v p="$pages" 'BEGIN {printf "%.1f", c / p}')," \
        "writes per page $(awk -v c="$writes" -v p="$pages" 'BEGIN {printf "%.1f", c / p}')," \
        "into the PDF file $(awk -v c="$pdf_writes" -v p="$pages" 'BEGIN {printf "%.2f", c / p}') ($pdf_writes in all)"
    done
    rm -rf "$work"
  done
  return $status
}

if [ "${1:-}" = --compare ]; then
  shift
  (($# >= 2)) || { echo "usage: $0 --compare BEFORE_BUILD AFTER_BUILD [--pairs K] [N...]" >&2; exit 2; }
  compare "$@"
  exit
fi

n=300
build="$root/build"
for arg in "$@"; do
  if [[ $arg =~ ^[0-9]+$ ]]; then n=$arg; else build=$(cd "$arg" && pwd); fi
done
qzprint="$build/bin/qzprint"
[ -x "$qzprint" ] || { echo "build first: $qzprint is missing (bash scripts/build.sh build)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
make_sheets "$work" "$n"
raw_us=$(run_us "$qzprint" "$work" "$work/out.prn")
pdf_us=$(run_us "$qzprint" "$work" "pdf:$work/out.pdf")
pages=$(pdfinfo "$work/out.pdf" | awk '/^Pages:/ {print $2}')
size=$(stat -c %s "$work/out.pdf")
echo "sheets: $n, PDF pages: $pages, PDF size: $((size / 1024)) KiB ($((size / n)) bytes a sheet)"
echo "raw file: $((raw_us / 1000)) ms in all, $((raw_us / n)) us a sheet"
echo "PDF:      $((pdf_us / 1000)) ms in all, $((pdf_us / n)) us a sheet"
