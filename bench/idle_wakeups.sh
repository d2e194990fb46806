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

work=$(mktemp -d)
runs=0
sock="$work/sock0"
# One tmux server per program run, each on its own socket.
stop() { tmux -S "$sock" kill-server 2>/dev/null || true; }
trap 'stop; rm -rf "$work"' EXIT
printf 'set -g status off\nset -sg escape-time 0\n' > "$work/tmux.conf"
mkdir -p "$work/a" "$work/c" "$work/text"
cp -r examples/diskette/. "$work/a"
for i in $(seq 1 200); do printf 'Zeile %d des Textes\r\n' "$i"; done > "$work/text/TEXT.TXT"

# Starts a program (exec'd, so the pane's process is it) in folder DIR and
# waits until the pane shows TEXT.
start() {
  local dir=$1 text=$2; shift 2
  stop
  runs=$((runs + 1))
  sock="$work/sock$runs"
  tmux -S "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s t -c "$dir" \
    "exec env QZ_DRIVE_A=$work/a QZ_DRIVE_C=$work/text LESSHISTFILE=- $(printf '%q ' "$@")"
  for _ in $(seq 400); do
    tmux -S "$sock" capture-pane -p -t t 2>/dev/null | grep -qF -- "$text" && return 0
    sleep 0.05
  done
  echo "the pane never showed: $text" >&2
  exit 1
}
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
  start "$work/text" "Zeile 20 des" "$bin/zeigtext" 'C:\TEXT.TXT'
  measure "zeigtext ($b), showing a text"
  start "$work/a" "Festplatte C:" "$bin/qzinstall"
  measure "qzinstall ($b), in the drive menu"
done
start "$work/text" "Zeile 20 des" less -S TEXT.TXT
measure "less -S, showing the same text"
