#!/usr/bin/env bash
# End-to-end test of keying through a WinKeyer, in a real terminal. The port
# file maps COM1 to winkeyer.py, a WinKeyer stand-in on a pty written from the
# keyer's public protocol, which logs what it is told and sends (its files
# are named unlike the contest's: the logger finds those in any case). In a ready
# contest: the logger opens host mode and sets its speed; F4 sends the call;
# Ctrl-Right raises the speed before F7; Esc in the middle of the CQ clears
# the keyer's buffer and nothing more of the CQ is sent; a paddle break-in
# stops the CQ as Esc does; in keyboard CW (Alt-K) Esc stops what the keyer
# still sends; Alt-X and Y clear the buffer and close host mode.
#   usage: keyer_winkeyer.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" winkeyer "${1:-}" morlik python3
emulator=""
at_exit '[ -n "$emulator" ] && kill "$emulator" 2>/dev/null && wait "$emulator" 2>/dev/null'

log_fail() {
  echo "--- the keyer's log:"
  tail -n 30 "$work/keyer-events.txt"; echo "--- the stand-in ended: $(kill -0 "$emulator" 2>&1 && echo no || echo yes)"
  fail "$@"
}
# Lines of the keyer's log after line $1.
since() { tail -n +"$(($1 + 1))" "$work/keyer-events.txt"; }
# What the keyer sent after line $1, as text.
sent_since() { since "$1" | sed -n 's/^send \(.\)$/\1/p' | tr -d '\n'; }
lines_now() { wc -l < "$work/keyer-events.txt"; }
# Waits for a line of the log after line $1.
logged() { since "$1" | grep -qx -- "$2"; }
wait_log() { wait_until 30 logged "$@"; }
# Waits until the keyer has sent the text after line $1 and gone idle.
sent_all() { [ "$(sent_since "$1")" = "$2" ] && since "$1" | grep -qx idle; }
wait_sent() { wait_until 30 sent_all "$@"; }
# The keyer has sent at least $2 characters after line $1.
sent_some() { [ "$(sent_since "$1" | wc -c)" -ge "$2" ]; }

cd "$work" || exit 1
python3 "$here/winkeyer.py" "$work/keyer-line" "$work/keyer-events.txt" &
emulator=$!
wait_until 30 test -L "$work/keyer-line"
[ -L "$work/keyer-line" ] || fail "the WinKeyer stand-in did not start"

printf 'COM1=winkeyer:%s\n' "$work/keyer-line" > PORTS.CFG
lines=("PA0ABC" "CW" "JAN" "" "" "SOSB" "1020" "CQ TEST PA0ABC PA0ABC TEST" "" "TU" "PA0ABC" "" "" "RST?" ""
  "" "" "" "" "0" "0" "FALSE")
printf '%s\r\n' "${lines[@]}" > WK.PAR
start_pane "cd $(printf '%q' "$work") && $(printf '%q' "$bin") WK; echo EXIT-\$?; sleep 60"
close_start
wait_log 0 open || log_fail "host mode is not opened"
wait_log 0 "speed 22" || log_fail "the logger's speed is not set"
wait_for "WINKEYER: CONNECTED" || fail "no note that the WinKeyer is connected"

# --- a memory, then the speed keys -----------------------------------------------
n=$(lines_now)
tm send-keys F4
wait_sent "$n" "PA0ABC " || log_fail "F4 did not send the call"
n=$(lines_now)
tm send-keys C-Right
wait_log "$n" "speed 24" || log_fail "Ctrl-Right does not reach the keyer"
wait_for "24 WPM" || fail "the panel does not show 24 WPM"
tm send-keys F7
wait_sent "$n" "RST? " || log_fail "F7 did not send RST?"

# --- Esc in the middle of the CQ -------------------------------------------------
n=$(lines_now)
tm send-keys F1
wait_until 30 sent_some "$n" 3
tm send-keys Escape
wait_log "$n" clear || log_fail "Esc does not clear the keyer's buffer"
wait_gone " TX " || fail "the TX mark stays after Esc"
# Nothing more may be sent: a logger that went on would hand the keyer the
# next character at once, sent within this (a character takes about 0.15 s).
sleep 0.5
after=$(since "$n" | sed -n '/^clear$/,$p' | sed -n 's/^send \(.\)$/\1/p' | tr -d ' \n')
[ -z "$after" ] || log_fail "after Esc the keyer still sent \"$after\""
sent=$(sent_since "$n")
[ "${#sent}" -lt 12 ] || log_fail "the CQ was not stopped: \"$sent\""
case "CQ TEST PA0ABC PA0ABC TEST" in "${sent%% }"*) ;; *) log_fail "the CQ began wrong: \"$sent\"" ;; esac

# --- a paddle break-in stops the CQ as Esc does ------------------------------------
n=$(lines_now)
tm send-keys F1
wait_until 30 sent_some "$n" 3
touch "$work/BREAKIN"
wait_log "$n" breakin || log_fail "the break-in was not played"
wait_log "$n" clear || log_fail "the logger does not clear the buffer on break-in"
sleep 0.5  # as after Esc: no more of the CQ
after=$(since "$n" | sed -n '/^breakin$/,$p' | sed -n 's/^send \(.\)$/\1/p' | tr -d ' \n')
[ -z "$after" ] || log_fail "after the break-in the keyer still sent \"$after\""
wait_gone " TX " || fail "the TX mark stays after the break-in"

# --- keyboard CW: Esc stops what the keyer still sends, a second Esc leaves ----------
n=$(lines_now)
tm send-keys M-k
wait_for "CW = KEYBOARD" || fail "Alt-K does not open keyboard CW"
# Four long characters: all of them are in the keyer at once, the buffer is empty.
tm send-keys -l "0000"
wait_until 30 sent_some "$n" 1
esc=$(lines_now)
tm send-keys Escape
wait_log "$esc" clear || log_fail "Esc in keyboard CW does not clear the keyer's buffer"
# Not stopped, the keyer would send all four within this (0.25 s each).
sleep 1
sent=$(sent_since "$n" | tr -d ' ')
[ "${#sent}" -lt 4 ] || log_fail "keyboard CW was not stopped: \"$sent\""
tm send-keys Escape
wait_gone "CW = KEYBOARD" || fail "a second Esc does not leave keyboard CW"

# --- quit ------------------------------------------------------------------------------
n=$(lines_now)
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the logger did not end with 0"
wait_log "$n" close || log_fail "host mode is not closed at quit"
since "$n" | grep -qx clear || log_fail "the buffer is not cleared at quit"
echo "PASS: keyer through a WinKeyer"
