#!/usr/bin/env bash
# Idle cost of a full-screen program: the CPU time the console's test
# program uses while it waits 10 s for a key in an 80 x 25 tmux pane.
# With KEYS (tmux key names) the program is given them first: `f` puts
# it into its line editor, so that it waits there.
# Usage: bench/console_idle.sh [BUILD_DIR [KEYS...]]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
keys=("$@")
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
if [ ${#keys[@]} -gt 0 ]; then
  tmux -S "$sock" send-keys -t t "${keys[@]}"
  sleep 1
fi
where="a key"
[ ${#keys[@]} -gt 0 ] && where="a key after ${keys[*]}"

# Time on a processor in nanoseconds (the scheduler's own count, finer
# than the clock ticks of /proc/PID/stat).
cpu() { awk '{print $1}' "/proc/$pid/schedstat"; }
before=$(cpu)
start=$(date +%s.%N)
sleep 10
after=$(cpu)
end=$(date +%s.%N)
awk -v b="$before" -v a="$after" -v s="$start" -v e="$end" -v w="$where" 'BEGIN {
  cpu = (a - b) / 1e9; wall = e - s;
  printf "idle wait for %s: %.1f s wall, %.1f ms CPU, %.3f%% of one core\n", w, wall, cpu * 1000, 100 * cpu / wall
}'
# Out of the line editor (if in it), then out of the program.
tmux -S "$sock" send-keys -t t Escape 2>/dev/null || true
sleep 0.2
tmux -S "$sock" send-keys -t t Escape 2>/dev/null || true
