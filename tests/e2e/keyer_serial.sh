#!/usr/bin/env bash
# End-to-end test of the keyer on a serial device path, in a real terminal.
# The port file maps COM1 to the slave of a pseudo-terminal; modemshim.so
# (LD_PRELOAD) makes that pty a serial line with DTR and RTS and logs every
# modem-control request with its CLOCK_MONOTONIC time, so the keying is
# measured from outside the program. In a ready contest keyed on COM1:
# F4 sends the station call, a typed call and Ins send F10 "%1 %2 %3", F1
# starts the CQ and Esc stops it in the middle, Alt-X and Y quit. The log
# must decode to the memory texts, no key-down may follow Esc, and the line
# must be down (DTR and RTS clear, RTS never raised) when the program has
# ended. Each kind of element and gap must have its length in keyer ticks
# as the median of its occurrences (a late tick on a busy machine moves one
# length, an element one tick too long moves them all). The exact timing is
# measured and printed: every element, gap and blank of its exact length in
# keyer ticks, every change on the 200.30 Hz tick grid and none two in one
# tick, the line up within a tick of Esc being decided. On a shared machine
# those are reported, not asserted; KEYER_SERIAL_STRICT=1 makes them fail the
# test (for a quiet machine, by hand).
#   usage: keyer_serial.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" keyser "${1:-}" morlik cc python3
pty_pid=""
at_exit '[ -n "$pty_pid" ] && kill "$pty_pid" 2>/dev/null && wait "$pty_pid" 2>/dev/null'

# The shared fail, with the last modem-line requests added.
fail() {
  echo "FAIL: $*"
  echo "--- the pane shows:"
  screen
  if [ -n "${KEYER_SERIAL_KEEP:-}" ]; then cp "$work/modem.log" "$KEYER_SERIAL_KEEP"; fi
  if [ -s "$work/modem.log" ]; then
    echo "--- the last modem-line requests:"
    tail -n 20 "$work/modem.log"
  fi
  exit 1
}
keylog() { python3 "$here/keylog.py" "$@"; }
mark() { keylog mark "$work/modem.log" "$1"; }

cd "$work" || exit 1

# --- the serial device: a pty, and the shim that gives it modem lines --------------
cc -shared -fPIC -O2 -o modemshim.so "$here/modemshim.c" -ldl -lpthread ||
  fail "the modem-line shim does not compile"
python3 -c '
import os, pty, signal, sys
master, slave = pty.openpty()
name = os.ttyname(slave)
os.close(slave)
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(name)
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
signal.signal(signal.SIGTERM, lambda *a: sys.exit(0))
while True:
    signal.pause()
' "$work/pty.name" &
pty_pid=$!
wait_until 30 test -s pty.name
[ -s pty.name ] || fail "no pseudo-terminal"
device=$(cat pty.name)
[ -c "$device" ] || fail "$device is not a character device"

# A sanitizer's runtime must come first in the preload list; the shim after it.
preload=$work/modemshim.so
runtime=$(ldd "$bin" 2>/dev/null | awk '/lib(asan|tsan)\.so/ { print $3; exit }')
[ -n "$runtime" ] && preload=$runtime:$preload

# --- a ready contest keyed on COM1 -------------------------------------------------
printf 'COM1=%s\n' "$device" > PORTS.CFG
# The parameter file as the set-up writes it: station, mode, operator, two
# addresses, class, keying port (COM1: 3F8h + 4 = 1020), the twelve CW
# memories, contest time, acceleration and the database switch.
station=PA0MOR
cq="CQ TEST  $station  $station"
lines=(
  "$station" "CW" "TEST OPERATOR" "" "" "SOSB" "1020"
  "$cq" "" "TU  $station" "$station" "" "QRZ ? $station" "RST?" "?" "SRI QSO B4 " "%1 %2 %3" "" ""
  "0" "0" "FALSE"
)
printf '%s\r\n' "${lines[@]}" > KEYS.PAR

run="cd $(printf '%q' "$work") && env LD_PRELOAD=$(printf '%q' "$preload") \
MODEMSHIM_DEVICE=$(printf '%q' "$device") MODEMSHIM_LOG=$(printf '%q' "$work/modem.log") \
$(printf '%q' "$bin") keys; echo EXIT-\$?; sleep 60"
: > modem.log
start_pane "$run"

close_start
wait_for "$(printf '%4d' 1)" || fail "no entry line for QSO 1"
grep -q OPEN modem.log || fail "the logger did not open $device as COM1"

# A message is over once the TX mark has come and gone; by then the key line
# has keyed and is quiet.
sent() { # what was sent
  wait_for " TX " || fail "$1 shows no TX mark"
  wait_gone " TX " || fail "$1 never stopped sending"
  keylog quiet modem.log "$1" 0.2 30 || fail "$1 keyed nothing, or the key line is not quiet"
}

# --- F4: the station call -----------------------------------------------------------
mark F4
tm send-keys F4
sent F4

# --- a call, then Ins: F10 "%1 %2 %3" -------------------------------------------------
tm send-keys pa1abc
wait_for "PA1ABC" || fail "the call does not show on the entry line"
mark INS
tm send-keys IC
sent INS

# --- F1 (the CQ), stopped by Esc in its middle, while the key is down if possible -----
mark F1
tm send-keys F1
# The first dash from the tenth character on: in the P after "CQ TEST  ".
keylog esc modem.log F1 "$cq" 9 15 tmux -u -L "$sock" -f /dev/null send-keys Escape
wait_gone " TX " || fail "Esc does not stop the CQ"
# No key-down may follow: a keyer that went on would change the line within
# an element or a gap of the CQ's rest (at most three dots, 0.16 s at 22 WPM).
sleep 0.5

# --- quit ---------------------------------------------------------------------------
mark QUIT
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"

# F10's macros on QSO 1 of a new CW contest (which opens in CW): %1 the
# call, %2 the report field "599" with cut numbers ("5NN"), %3 the QSO
# number right-aligned in four with blanks in the 2nd and 3rd place as T
# (" TT1"); so "PA1ABC 5NN  TT1", two blanks before TT1.
macros="PA1ABC|5NN| TT1"
if ! result=$(keylog check modem.log 22 "$station" "$macros" "$cq"); then
  echo "$result"
  echo "expected: F4 \"$station\", Ins \"${macros//|/ }\", F1 a cut-off start of \"$cq\""
  fail "the key line measured at the modem-control requests is wrong"
fi
echo "$result"
echo "PASS"
