#!/usr/bin/env bash
# Sets up what running needs, builds the three programs (tests off),
# prints the example product's sheets as forms, and installs the product
# from its example medium onto a folder mapped as C:.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh run
bash scripts/build.sh build -DQZ_TESTS=OFF
mkdir -p out
out="$PWD/out/forms.prn"
(cd examples/kalkulo && QZ_DRIVE_C="$PWD" QZ_LPT1="$out" ../../build/bin/qzprint '*')
echo
echo "Printer output (LPT1): $out"
# The same sheets through the virtual PDF printer, as a laser printer would get them.
pdf="$PWD/out/forms.pdf"
(cd examples/kalkulo && QZ_DRIVE_C="$PWD" QZ_LPT1="pdf:$pdf" ../../build/bin/qzprint '*' >/dev/null)
echo "The same as PDF:       $pdf"

# The installer, driven as a user would in a terminal of its own (tmux):
# the medium examples/diskette is A:, out/c is C:; Enter on "Festplatte C:",
# Enter on the proposed C:\KALKULO, Enter in the end dialog.
rm -rf out/c && mkdir -p out/c
medium="$PWD/examples/diskette"
disk="$PWD/out/c"
sock="$PWD/out/tmux-install.sock"
tmux -S "$sock" -f /dev/null new-session -d -x 80 -y 25 -c "$medium" \
  "QZ_DRIVE_A='$medium' QZ_DRIVE_C='$disk' '$PWD/build/bin/qzinstall'; tmux -S '$sock' wait-for -S done"
wait_for() {  # polls the screen until it shows $1
  for _ in $(seq 500); do
    tmux -S "$sock" capture-pane -p | grep -qF -- "$1" && return 0
    sleep 0.02
  done
  echo "qzinstall did not show: $1" >&2
  tmux -S "$sock" kill-server
  exit 1
}
wait_for "Festplatte wählen"
tmux -S "$sock" send-keys Enter
wait_for "Pfad wählen"
tmux -S "$sock" send-keys Enter
wait_for "Ende der Installation"
echo
echo "The installer's last screen:"
tmux -S "$sock" capture-pane -p
tmux -S "$sock" send-keys Enter
tmux -S "$sock" wait-for done
tmux -S "$sock" kill-server 2>/dev/null || true
echo "Installed into C: = $disk:"
(cd "$disk" && find . -type f | sort)
echo "Its KALKULO.BAT:"
cat "$disk/KALKULO.BAT"
root="$PWD"
installed="$PWD/out/installed.prn"
echo
echo "Printing the installed VORLAGEN sheets from C:\KALKULO, with its QZ.PDF and QZ.HDF:"
(cd "$disk/KALKULO" && QZ_DRIVE_C="$disk" QZ_LPT1="$installed" "$root/build/bin/qzprint" 'VORLAGEN\*')
echo "Printer output (LPT1): $installed"
echo "View the installed help text: cd $disk/KALKULO && QZ_DRIVE_C=$disk $PWD/build/bin/zeigtext"
