#!/usr/bin/env bash
# Page faults of the real logger's keyer thread while it keys under memory
# pressure: starts morlik in a private tmux with a ready contest keyed on a
# simulated COM1 that writes its changes to a file (LPT1 simulated too, as in
# startup_bench), the sidetone on ALSA's null device (opened at the first
# tone), switches the F1 loop on with a 1 s delay and sends CQ for a while
# beside stress-ng's memory workers, then prints the keyer thread's minor and
# major page faults over that time, the line changes written, the memory note,
# how much of its stack the keyer thread used and VmHWM/VmLck.
#   usage: logger_keying_faults.sh BUILD_DIR [SECONDS]     (default 60 s)
# MORLIK_FAULTS_STRESS=ARGS for other stress-ng arguments (default
# "--vm 4 --vm-bytes 3G"; "none" for no pressure). Run it as root to see the
# locked case (as a user only the program's own code and data are locked).
set -u
build=${1:?usage: logger_keying_faults.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
stress=${MORLIK_FAULTS_STRESS:---vm 4 --vm-bytes 3G}
bin=$(cd "$build" && pwd)/morlik
[ -x "$bin" ] || { echo "$bin is missing"; exit 1; }
[ "$stress" = none ] || command -v stress-ng >/dev/null || { echo "stress-ng is not installed"; exit 1; }
sock=morlik-faults-$$
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/lib/pane.sh"
source "$(dirname "${BASH_SOURCE[0]}")/lib/logger.sh"
work=$(mktemp -d)
# Its own HOME and XDG folders and tmux socket folder: the notes log, any
# state and the server's socket file stay in work.
export HOME="$work" XDG_STATE_HOME="$work/state" XDG_CONFIG_HOME="$work/config" TMUX_TMPDIR="$work/tmux"
mkdir -p "$TMUX_TMPDIR"
stress_pid=
stop_stress() { [ -n "$stress_pid" ] && kill "$stress_pid" 2>/dev/null && wait "$stress_pid" 2>/dev/null; stress_pid=; }
trap 'stop_stress; tm kill-server >/dev/null 2>&1; sleep 1; rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'COM1=sim:keying.txt\nLPT1=sim\n' > PORTS.CFG
start_ready_logger faults MORLIK_SOUND_DEVICE=null
keyer=$(grep -lx morlik-keyer /proc/"$pid"/task/*/comm | head -n 1)
keyer=${keyer%/comm}
[ -n "$keyer" ] || fail "no keyer thread"

# Minor and major faults of the keyer thread (fields 10 and 12 of its stat).
faults() { sed 's/.*) //' "$keyer/stat" | awk '{ print $8, $10 }'; }

tm send-keys cqcq1 Enter
wait_for "F1 LOOP   :  ON 1 sec." || fail "CQCQ1 does not switch the loop on"
if [ "$stress" != none ]; then
  # shellcheck disable=SC2086  # the arguments are words
  stress-ng $stress --timeout "$((seconds + 30))s" --quiet &
  stress_pid=$!
  sleep 5  # the workers fill their memory
fi
avail_before=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
tm send-keys F1
sleep 2  # the first CQ is on its way
read -r min0 maj0 < <(faults)
sleep "$seconds"
read -r min1 maj1 < <(faults)
stack=$(keyer_stack_use "$keyer" 2>&1)
avail=$(awk '/MemAvailable/ { print int($2 / 1024) }' /proc/meminfo)
load=$(cut -d' ' -f1-3 /proc/loadavg)
tm send-keys Escape
stop_stress
sleep 1
note=$(grep -h 'memory:' "$XDG_STATE_HOME/morlik/morlik.log" 2>/dev/null | tail -n 1 | cut -c 1-90)
echo "keying for $seconds s beside stress-ng ${stress} (load average $load; MemAvailable $avail_before MiB with the workers, $avail MiB at the end)"
echo "  ${note:-memory: (no note in the notes log)}"
echo "  keyer thread page faults: minor $((min1 - min0)), major $((maj1 - maj0))"
echo "  line changes written to keying.txt: $(wc -l < keying.txt)"
echo "  keyer thread stack: $stack"
grep -E 'VmHWM|VmLck' /proc/"$pid"/status | tr -s ' \t' ' ' | sed 's/^/  /'
