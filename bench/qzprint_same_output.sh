#!/usr/bin/env bash
# Runs two builds of qzprint under one fixed clock (faketime) on the same
# folders and compares what each printed, wrote on the screen (standard
# output and standard error) and ended with: the example, 1,000 sheets
# with the example's header file and texts, a folder of faulty sheets, and
# a folder of sheets under header files of every kind of fault. For a
# change that must not change what qzprint does (a faster one), run it with
# the build before the change and the one after.
# Usage: bench/qzprint_same_output.sh BUILD_DIR_BEFORE BUILD_DIR_AFTER
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR_BEFORE BUILD_DIR_AFTER" >&2; exit 2; }
before=$(cd "$1" && pwd)/bin/qzprint
after=$(cd "$2" && pwd)/bin/qzprint
for p in "$before" "$after"; do [ -x "$p" ] || { echo "missing: $p" >&2; exit 2; }; done
command -v faketime >/dev/null || { echo "faketime is missing (scripts/deps.sh test)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
example="$root/examples/kalkulo"
differences=0

# compare FOLDER ARGUMENT: both programs in FOLDER (as C:), one result line.
compare() {
  local dir=$1 arg=$2 b
  for b in before after; do
    local program=$before
    [ $b = after ] && program=$after
    rm -f "$dir/../lpt1.prn"
    (cd "$dir" && QZ_DRIVE_C="$dir" QZ_LPT1="$dir/../lpt1.prn" faketime '1990-03-05 09:07:03' \
      "$program" "$arg" </dev/null >"$work/$b.out" 2>"$work/$b.err"; echo $? >"$work/$b.rc") || true
    if [ -f "$dir/../lpt1.prn" ]; then mv "$dir/../lpt1.prn" "$work/$b.prn"; else : >"$work/$b.prn"; fi
  done
  local what same=yes
  for what in prn out err rc; do
    cmp -s "$work/before.$what" "$work/after.$what" || { same=no; echo "  differs: $what"; }
  done
  [ $same = yes ] || differences=$((differences + 1))
  printf '%-4s %-40s %-8s %8d printer bytes, %5d screen lines, exit %s\n' "$same" "${dir#"$work"/}" "$arg" \
    "$(wc -c <"$work/before.prn")" "$(wc -l <"$work/before.out")" "$(cat "$work/before.rc")"
}

mkdir -p "$work/example/c" && cp "$example"/* "$work/example/c/"
compare "$work/example/c" '*'
compare "$work/example/c" BERICHT

mkdir -p "$work/many/c"
cp "$example/QZ.HDF" "$example/QZ.TEX" "$example/QZ.PDF" "$work/many/c/"
for ((i = 0; i < 1000; i++)); do
  { printf 'Blatt %05d Kostenrechnung\r\n' "$i"
    for ((k = 1; k <= 66; k++)); do printf 'Position %02d  [%5d,%02d]\r\n' "$k" $((k * 12)) $((k % 100)); done
  } >"$work/many/c/B$(printf %05d "$i").KLK"
done
compare "$work/many/c" '*'

# Faulty sheets: one good, then faults of every kind; a short sheet after
# a full one; a directory that matches the pattern.
bad="$work/faulty/c"
mkdir -p "$bad" && cp "$example/QZ.HDF" "$example/QZ.TEX" "$example/QZ.PDF" "$bad/"
cp "$work/many/c/B00001.KLK" "$bad/A.KLK"
printf 'Kurz\r\nEine [1]\r\n' >"$bad/B.KLK"
printf 'Titel\r\nSumme []\r\n' >"$bad/C.KLK"
printf 'Titel\r\n' >"$bad/D.KLK"
printf 'Titel READONLY\r\nWert [12\r\n' >"$bad/E.KLK"
printf 'T\r\n1234567890123456789[  1,5 ]\r\n' >"$bad/F.KLK"
mkdir "$bad/G.KLK"
compare "$bad" '*'
for sheet in A B C D E F G; do compare "$bad" "$sheet"; done

# Header files of every kind over three sheets, the middle one short.
hdr="$work/headers/c"
mkdir -p "$hdr" && cp "$example/QZ.TEX" "$example/QZ.PDF" "$hdr/"
cp "$work/many/c/B00001.KLK" "$hdr/A.KLK" && cp "$bad/B.KLK" "$hdr/B.KLK" && cp "$work/many/c/B00002.KLK" "$hdr/C.KLK"
long='@DD\r\n@HH\r\n'
for ((i = 1; i <= 70; i++)); do long+="Zeile $i @VAR3\\r\\n"; done
for header in '@DD.@MM.@YYYY\r\n@HH:@MM\r\n\tTab @VAR3\tx @Var4 Seite\r\n@FFett@f normal\r\n' \
  '@DD.@MM.@YYYY\r\n@HH:@MM\r\nSumme @\r\nnie\r\n' '@DD.@MM.@YYYY\r\n@HH:@MM\r\n@VAR7 x\r\n' \
  '@DD.@MM.@YYYY\r\n' '' "$long" '@DD.@MM.@YYYY\r\n@HH:@MM\r\nA @VAR1 B\x1aC\r\nD\r\n'; do
  printf "$header" >"$hdr/QZ.HDF"
  compare "$hdr" '*'
done
rm "$hdr/QZ.HDF"
compare "$hdr" '*'

if [ $differences -ne 0 ]; then
  echo "$differences runs differ"
  exit 1
fi
echo "every run the same"
