# Sourced by the idle benchmarks: one 80 x 25 tmux pane per program run,
# each on a tmux server and socket of its own, in the temporary folder
# $work (removed at the end).
#   start TEXT PROGRAM ARGS...   starts it (exec'd, so the pane's process
#                                is it) in folder $pane_dir (default: the
#                                current one) and waits until the pane
#                                shows TEXT
#   wait_for TEXT                waits until the pane shows TEXT
#   $sock                        the socket of the pane's server
work=$(mktemp -d)
runs=0
sock="$work/sock0"
pane_dir=$PWD
stop() { tmux -S "$sock" kill-server 2>/dev/null || true; }
trap 'stop; rm -rf "$work"' EXIT
printf 'set -g status off\nset -sg escape-time 0\n' > "$work/tmux.conf"

start() {
  local text=$1; shift
  stop
  runs=$((runs + 1))
  sock="$work/sock$runs"
  tmux -S "$sock" -f "$work/tmux.conf" new-session -d -x 80 -y 25 -s t -c "$pane_dir" "exec $(printf '%q ' "$@")"
  wait_for "$text"
}
wait_for() {
  for _ in $(seq 400); do
    tmux -S "$sock" capture-pane -p -t t 2>/dev/null | grep -qF -- "$1" && return 0
    sleep 0.05
  done
  echo "the pane never showed: $1" >&2
  exit 1
}
