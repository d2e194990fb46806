#!/usr/bin/env bash
# Idle cost of the screen library's waits: the CPU time the test program
# with windows, a menu and an edit field uses while it waits for a key in
# an 80 x 25 tmux pane, on its bare screen, in the menu and in the edit
# field, with menus of 10 and 40 items; beside whiptail's menu and input
# box of the same sizes (skipped where whiptail is missing).
# Usage: bench/screen_idle.sh [BUILD_DIR] [SECONDS]   (default: build, 10)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${2:-10}
demo="$build/tests/screen_demo"
[ -x "$demo" ] || { echo "build first: $demo is missing" >&2; exit 1; }
demo=$(realpath "$demo")

source bench/tmux_panes.sh
# CPU time of the pane's process over SECONDS, as a share of one core
# (the scheduler's count in nanoseconds, finer than clock ticks).
measure() {
  local what=$1 pid before after t0 t1
  pid=$(tmux -S "$sock" display-message -p -t t '#{pane_pid}')
  sleep 1  # past drawing
  before=$(awk '{print $1}' "/proc/$pid/schedstat")
  t0=$(date +%s.%N)
  sleep "$seconds"
  after=$(awk '{print $1}' "/proc/$pid/schedstat")
  t1=$(date +%s.%N)
  awk -v w="$what" -v b="$before" -v a="$after" -v s="$t0" -v e="$t1" 'BEGIN {
    cpu = (a - b) / 1e9; wall = e - s;
    printf "%-44s %6.1f ms CPU in %4.1f s: %.3f%% of one core\n", w, cpu * 1000, wall, 100 * cpu / wall
  }'
}

for items in 10 40; do
  start "Enter: Fenster" "$demo" /dev/null "$items"
  [ "$items" = 10 ] && measure "screen_demo, waiting on its bare screen"
  tmux -S "$sock" send-keys -t t Enter
  wait_for "Ziel w"
  measure "screen_demo, in the menu ($items items)"
  tmux -S "$sock" send-keys -t t Enter
  wait_for "Verzeichnis:"
  measure "screen_demo, in the edit field ($items items)"
done

if command -v whiptail >/dev/null; then
  for items in 10 40; do
    args=()
    for i in $(seq "$items"); do args+=("$i" "Laufwerk $i"); done
    start "Laufwerk 1" whiptail --menu Ziel 20 40 5 "${args[@]}"
    measure "whiptail --menu ($items items)"
  done
  start "Verzeichnis" whiptail --inputbox Verzeichnis 10 50 'C:\KALKULO'
  measure "whiptail --inputbox"
else
  echo "whiptail not found: no comparison"
fi
