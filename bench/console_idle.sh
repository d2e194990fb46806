#!/usr/bin/env bash
# Idle cost of a full-screen program: the CPU time the console's test
# program uses while it waits 10 s for a key in an 80 x 25 tmux pane.
# Usage: bench/console_idle.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
probe="$build/tests/console_probe"
[ -x "$probe" ] || { echo "build first: $probe is missing" >&2; exit 1; }
probe=$(realpath "$probe")

work=$(mktemp -d)
sock="$work/sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -sg escape-time 0\n' > "$work/tmux.conf"
tmux -S "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s t "exec $probe $work/pid"
for _ in $(seq 100); do [ -s "$work/pid" ] && break; sleep 0.05; done
pid=$(cat "$work/pid")
sleep 1  # past start-up

# Time on a processor in nanoseconds (the scheduler's own count, finer
# than the clock ticks of /proc/PID/stat).
cpu() { awk '{print $1}' "/proc/$pid/schedstat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep 10
after=$(cpu)
end=$(date +%s.%N)
tmux -S "$sock" send-keys -t t Escape

awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" 'BEGIN {
  cpu = (a - b) / 1e9; wall = e - s;
  printf "idle wait for a key: %.1f s wall, %.1f ms CPU, %.3f%% of one core\n", wall, cpu * 1000, 100 * cpu / wall
}'
