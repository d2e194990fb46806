#!/usr/bin/env bash
# Sets up, builds, and prints the example product's sheets as forms.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
QZ_BUILD_TARGETS="qzprint" bash scripts/build.sh build -DQZ_TESTS=ON
mkdir -p out
out="$PWD/out/forms.prn"
(cd examples/kalkulo && QZ_DRIVE_C="$PWD" QZ_LPT1="$out" ../../build/bin/qzprint '*')
echo
echo "Printer output (LPT1): $out"
# The same sheets through the virtual PDF printer, as a laser printer would get them.
pdf="$PWD/out/forms.pdf"
(cd examples/kalkulo && QZ_DRIVE_C="$PWD" QZ_LPT1="pdf:$pdf" ../../build/bin/qzprint '*' >/dev/null)
echo "The same as PDF:       $pdf"
