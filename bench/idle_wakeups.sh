#!/usr/bin/env bash
# Wake-ups of an idle full-screen program: the viewer showing a text and
# the installer in its drive menu, each in its own 80 x 25 tmux pane,
# waiting SECONDS for a key that does not come, for two builds in one run
# (for instance main's and this tree's), beside less -S on the same text.
# Counted: the context switches of the process (voluntary and not, from
# /proc/PID/status) and its CPU time (/proc/PID/schedstat) over the wait.
# Usage: bench/idle_wakeups.sh BEFORE_BUILD AFTER_BUILD [SECONDS]   (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { sed -n '2,8p' "$0"; exit 2; }
declare -A builds=([before]=$1 [after]=$2)
seconds=${3:-10}
for b in before after; do
  for p in zeigtext qzinstall; do
    [ -x "${builds[$b]}/bin/$p" ] || { echo "build first: ${builds[$b]}/bin/$p is missing" >&2; exit 1; }
  done
done

source bench/tmux_panes.sh
mkdir -p "$work/a" "$work/text"
cp -r examples/diskette/. "$work/a"
for i in $(seq 1 200); do printf 'Zeile %d des Textes\r\n' "$i"; done > "$work/text/TEXT.TXT"
drives=("QZ_DRIVE_A=$work/a" "QZ_DRIVE_C=$work/text")

switches() { awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n }' "/proc/$1/status"; }
measure() {
  local what=$1 pid b0 b1 c0 c1
  pid=$(tmux -S "$sock" display-message -p -t t '#{pane_pid}')
  sleep 1  # past drawing
  b0=$(switches "$pid"); c0=$(awk '{print $1}' "/proc/$pid/schedstat")
  sleep "$seconds"
  b1=$(switches "$pid"); c1=$(awk '{print $1}' "/proc/$pid/schedstat")
  awk -v w="$what" -v b="$((b1 - b0))" -v c0="$c0" -v c1="$c1" -v s="$seconds" 'BEGIN {
    printf "%-38s %6d wake-ups in %2d s (%6.1f per 10 s), %7.2f ms CPU\n", w, b, s, b * 10 / s, (c1 - c0) / 1e6
  }'
}

for b in before after; do
  bin=$(realpath "${builds[$b]}/bin")
  pane_dir=$work/text
  start "Zeile 20 des" env "${drives[@]}" "$bin/zeigtext" 'C:\TEXT.TXT'
  measure "zeigtext ($b), showing a text"
  pane_dir=$work/a
  start "Festplatte C:" env "${drives[@]}" "$bin/qzinstall"
  measure "qzinstall ($b), in the drive menu"
done
pane_dir=$work/text
start "Zeile 20 des" env LESSHISTFILE=- less -S TEXT.TXT
measure "less -S, showing the same text"
