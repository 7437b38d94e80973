#!/usr/bin/env bash
# What an idle logger costs: starts morlik in a private tmux with a ready
# contest keyed on a simulated COM1 that writes its changes to a file (so the
# file writer runs too), waits at the entry line, and samples every thread of
# the process for a while: CPU in percent of one core and wake-ups per second
# (voluntary context switches) and forced switches per second, per thread
# and in all.
#   usage: logger_idle.sh BUILD_DIR [SECONDS]     (default 60 s)
# Optionally MORLIK_IDLE_TMUX=NAME for the tmux server's name, and
# MORLIK_IDLE_PORTS=LINES for more port-file lines (RIG=hamlib:1: the dummy
# rig opened directly, to see what rig control costs; NET= and STATION= with
# a broker for the station network).
set -u
build=${1:?usage: logger_idle.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
bin=$(cd "$build" && pwd)/morlik
[ -x "$bin" ] || { echo "$bin is missing"; exit 1; }
sock=${MORLIK_IDLE_TMUX:-morlik-idle-$$}
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib/pane.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/logger.sh"
work=$(mktemp -d)
trap 'tm kill-server >/dev/null 2>&1; sleep 1; rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'COM1=sim:keying.txt\n%s\n' "${MORLIK_IDLE_PORTS:-}" > PORTS.CFG
start_ready_logger idle MORLIK_SOUND=off
sleep 3

# Time on a CPU (ns, from schedstat: clock ticks are too coarse for an idle
# thread) and context switches of every thread.
sample() {
  local t
  for t in /proc/"$pid"/task/*; do
    local id=${t##*/} name cpu sw
    name=$(tr " " "_" < "$t/comm")  # one field, also for "mosquitto loop"
    cpu=$(awk '{ print $1 }' "$t/schedstat")
    sw=$(awk '/^voluntary_ctxt_switches/ { v = $2 } /^nonvoluntary_ctxt_switches/ { n = $2 }
              END { print v, n }' "$t/status")
    echo "$id $name $cpu $sw"
  done
}
sample > "$work/before"
sleep "$seconds"
sample > "$work/after"
echo "idle at the entry line for $seconds s (pid $pid; $(grep -h 'keyer timer\|memory:' "${XDG_STATE_HOME:-$HOME/.local/state}/morlik/morlik.log" 2>/dev/null | tail -n 2 | cut -c 1-80 | paste -sd ';'))"
printf '%-8s %-16s %8s %12s %12s\n' tid thread "cpu %" "wake-ups/s" "preempted/s"
# A wake-up is a voluntary switch (the thread slept and was woken); a forced
# switch is the scheduler taking the CPU from a running thread, which counts
# the machine's load more than the program's.
join <(sort "$work/before") <(sort "$work/after") | awk -v s="$seconds" '
  { cpu = ($7 - $3) / 1e9 / s * 100; w = ($8 - $4) / s; f = ($9 - $5) / s
    tc += cpu; tw += w; tf += f
    printf "%-8s %-16s %8.3f %12.1f %12.1f\n", $1, $2, cpu, w, f }
  END { printf "%-8s %-16s %8.3f %12.1f %12.1f\n", "", "all", tc, tw, tf }'
