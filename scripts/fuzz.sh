#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each of them for SECONDS, seeded
# with the example product's files. Skipped where clang is missing.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found, fuzz targets skipped"
  exit 0
fi
CXX=clang++ bash scripts/build.sh build-fuzz -DQZ_FUZZ=ON -DQZ_TESTS=OFF
seeds=$(mktemp -d)
trap 'rm -rf "$seeds"' EXIT
cp examples/kalkulo/* "$seeds"/
pids=()
names=()
for f in build-fuzz/bin/fuzz_*; do
  name=$(basename "$f")
  mkdir -p "$seeds/$name"
  cp "$seeds"/*.* "$seeds/$name"/ 2>/dev/null || true
  len=20000
  if [ "$name" = fuzz_pcl_interpreter ]; then
    # A laser printer job: reset, symbol set, spacing, styles, positions,
    # data, then a sheet's text.
    printf '\0\033E\033(10U\033&l6D\033&l2E\033&a2L\033(s3BKALKULO\033(s0B\r\n\033&d0DText\033&d@\r\n\033(s16.67H\033&a5C\033*b3WABC\033&p2XZZ\033%%-12345X@PJL\r\nMiete  ________\r\n\f' \
      >"$seeds/$name/seed.pcl"
  fi
  if [ "$name" = fuzz_fat_image ]; then
    # Images: a small FAT disk with files and a subdirectory, made by
    # mkfs.fat and mtools where they are installed.
    len=65536
    img="$seeds/$name/seed.img"
    if command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null &&
      mkfs.fat -C -r 16 -s 1 -f 1 "$img" 40 >/dev/null 2>&1; then
      export MTOOLS_SKIP_CHECK=1
      mcopy -i "$img" examples/kalkulo/QZ.HDF ::/QZ.HDF && mmd -i "$img" ::/DATEN &&
        mcopy -i "$img" examples/kalkulo/BERICHT.KLK ::/DATEN/BERICHT.KLK || true
    fi
  fi
  if [ "$name" = fuzz_archive ]; then
    # Archives: a ZIP and a TAR of the example product made by bsdtar, and
    # inputs from which the target builds LHA and 7-Zip headers ("Q" first).
    len=65536
    if command -v bsdtar >/dev/null; then
      (cd examples/kalkulo && bsdtar -a -cf "$seeds/$name/seed.zip" QZ.HDF BERICHT.KLK &&
        bsdtar -cf "$seeds/$name/seed.tar" QZ.HDF) || true
    fi
    printf 'Q\001\002\001\010Hallo\r\nWelt\000\000\003' >"$seeds/$name/crafted-lha"
    printf 'Q\000\001\002abcdefgh\000' >"$seeds/$name/crafted-7z"
  fi
  "$f" -max_total_time="$seconds" -max_len="$len" "$seeds/$name" >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
  names+=("$name")
done
failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${names[$i]}: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "build-fuzz/${names[$i]}.log" | tail -1)s, clean"
  else
    echo "fuzz: ${names[$i]} FAILED, see build-fuzz/${names[$i]}.log"
    failed=1
  fi
done
exit "$failed"
