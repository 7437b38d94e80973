#!/usr/bin/env bash
# Kill -9 trials of the real logger in a real terminal: each trial starts the
# logger on one contest, logs a QSO, re-edits the last one (Up, a new call,
# Down) or quits, and kills it with SIGKILL at a random moment, sometimes
# only once the screen shows the step done. Before every start the log is
# checked: a whole number of records, each one a QSO (no torn record), every
# QSO whose step the screen had shown done is there with its call, the QSO of
# a step cut short is there in its old or its new state, and after a start
# no temporary file of an interrupted rewrite is left.
#   usage: logger_kill9.sh BUILD_DIR      (KILL_TRIALS=n trials, default 20)
set -u

trials=${KILL_TRIALS:-20}
. "$(dirname "$0")/lib/setup.sh" kill "${1:-}" morlik python3
cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
# The parameter file as the set-up form writes it, so every start goes to the clock dialog.
for l in PA0ABC SSB JAN "" "" SOSB 1020 "CQ TEST" "" TU "" "" "" "" "" "" "" "" "" 0 0 FALSE; do
  printf '%s\r\n' "$l"
done > KILL.PAR
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") kill; echo EXIT-\$?; sleep 600"

# The model of the log: one call per QSO number, and the one step that may be
# cut short (new N CALL, edit N OLD NEW, or none).
model="$work/model"
: > "$model"
pending="none"

# Checks the log against the model and takes the state of a step cut short.
check_log() {
  python3 - "$work/KILL.LOG" "$model" "$pending" <<'PY'
import os, sys
log, model_file, pending = sys.argv[1], sys.argv[2], sys.argv[3].split()
data = open(log, 'rb').read() if os.path.exists(log) else b''
model = [l.strip() for l in open(model_file) if l.strip()]
sizes = [4, 6, 4, 3, 14, 3, 3, 2, 3, 2]
def fail(msg):
    print('TORN' if msg.startswith('torn') else 'LOST', msg); sys.exit(1)
if len(data) % 55: fail('torn: %d bytes is no whole number of records' % len(data))
calls = []
for k in range(len(data) // 55):
    rec, at = data[k * 55:(k + 1) * 55], 0
    for size in sizes:
        if rec[at] > size: fail('torn: record %d has a length byte %d beyond %d' % (k + 1, rec[at], size))
        at += size + 1
    if rec[54] > 1: fail('torn: record %d has points %d' % (k + 1, rec[54]))
    calls.append(rec[22:22 + rec[21]].decode('latin-1'))
if pending[0] == 'new':
    n, call = int(pending[1]), pending[2]
    if len(calls) == n and calls[n - 1] == call: model.append(call)
if pending[0] == 'edit':
    n, old, new = int(pending[1]), pending[2], pending[3]
    if n <= len(calls) and calls[n - 1] == new: model[n - 1] = new
    elif n <= len(calls) and calls[n - 1] != old: fail('lost: QSO %d is %s, not %s' % (n, calls[n - 1], new))
if calls[:len(model)] != model or len(calls) != len(model):
    fail('lost: the log holds %s, the screen had shown %s' % (calls, model))
open(model_file, 'w').write(''.join(c + '\n' for c in model))
PY
}

start_pane "sleep 600"

# The re-edit is done: the cursor is back on the entry row, the new call shows.
edited() { cursor_on "$1" && screen | grep -qF "$2"; }

qsos=0 edits=0 quits=0 cut=0
for t in $(seq 1 "$trials"); do
  out=$(check_log) || {
    echo "FAIL (trial $t): $out"
    exit 1
  }
  tm respawn-pane -k "$run"
  close_start
  leftover=$(find "$work" -maxdepth 1 -name '.~KILL.*' | head -n 1)
  [ -z "$leftover" ] || fail "trial $t: the start left $leftover of an interrupted rewrite"
  n=$(($(wc -l < "$model") + 1))
  wait_entry_line "$n" || fail "trial $t: no entry line for QSO $n"
  pid=$(pgrep -P "$(tm display -p '#{pane_pid}')" -x morlik) || fail "trial $t: no logger process"
  choice=$((RANDOM % 10))
  wait_done=$((RANDOM % 2))
  if [ "$n" -gt 1 ] && [ "$choice" -lt 3 ]; then
    old=$(sed -n "$((n - 1))p" "$model")
    new="PA${t}R"
    pending="edit $((n - 1)) $old $new"
    row=$(tm display -p '#{cursor_y}')
    tm send-keys Up
    for _ in $(seq 1 ${#old}); do tm send-keys BSpace; done
    tm send-keys "$new" Down
    edits=$((edits + 1))
    if [ "$wait_done" = 1 ]; then
      # Done once the cursor is back on the entry row below the re-edited line.
      wait_until 30 edited "$row" "$new"
      cursor_on "$row" || fail "trial $t: Down did not come back to the entry row"
      pending="edit $((n - 1)) $new $new"
    fi
  elif [ "$choice" -lt 9 ]; then
    call="PA${t}K"
    pending="new $n $call"
    tm send-keys "$call" Space nh Enter
    qsos=$((qsos + 1))
    if [ "$wait_done" = 1 ]; then
      wait_entry_line "$((n + 1))" || fail "trial $t: QSO $n was not completed"
      echo "$call" >> "$model"
      pending="none"
    fi
  else
    pending="none"
    tm send-keys M-x
    wait_for "Are you sure ?" || fail "trial $t: no quit dialog"
    tm send-keys y
    quits=$((quits + 1))
  fi
  [ "$wait_done" = 1 ] || cut=$((cut + 1))
  sleep "0.$(printf '%03d' $((RANDOM % 400)))"
  kill -KILL "$pid" 2>/dev/null
  wait_until 30 none_running "$pid"
done
out=$(check_log) || { echo "FAIL (after the last trial): $out"; exit 1; }
echo "PASS: $trials trials ($qsos QSOs, $edits re-edits, $quits quits; $cut killed before the screen showed the step done), 0 lost, 0 torn, $(wc -l < "$model") QSOs in the log"
