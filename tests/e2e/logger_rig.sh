#!/usr/bin/env bash
# End-to-end test of rig control in a real terminal: hamlib's rigctld with
# its dummy rig on a free local port, the logger's port file pointing at it.
# The dial is turned with rigctl: the entry line's band and mode and the
# frequency below the statistics follow; a QSO logged on 40 m keeps its
# frequency in the side file; the daemon is killed (one note, "off line") and
# started again (the logger reconnects by itself); Alt-X and Y quit.
#   usage: logger_rig.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" rig "${1:-}" morlik rigctld rigctl python3
daemon=
stop_daemon() {
  if [ -n "$daemon" ]; then
    kill -9 "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
    daemon=
  fi
}
at_exit stop_daemon

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
start_daemon() {
  rigctld -m 1 -T 127.0.0.1 -t "$port" >/dev/null 2>&1 &
  daemon=$!
  poll 30 rig_answers && return 0
  echo "FAIL: rigctld does not answer on port $port"
  exit 1
}
rig_answers() { rigctl -m 2 -r "127.0.0.1:$port" f >/dev/null 2>&1; }
dial() { rigctl -m 2 -r "127.0.0.1:$port" "$@" || fail "rigctl $* failed"; }
# The entry line (row 10, the log window's first row) shows band and mode.
entry_line_is() { screen | sed -n 10p | grep -qE "^.  +1 +$1 +[0-9 ]+ +[0-9 ]+ +$2"; }
entry_line_shows() { wait_until 30 entry_line_is "$@"; } # band mode

cd "$work" || exit 1
start_daemon
dial F 14025000
dial M CW 0
printf 'COM1=sim\nRIG=127.0.0.1:%s\n' "$port" > PORTS.CFG
lines=("PA0ABC" "CW" "JAN" "" "" "SOSB" "1020" "CQ TEST" "" "TU" "" "" "" "" "" "" "" "" "" "0" "0" "FALSE")
printf '%s\r\n' "${lines[@]}" > RIG.PAR
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") RIG; echo EXIT-\$?; sleep 60"
start_pane "$run"
close_start

# --- the radio's band and mode on the entry line --------------------------------
wait_for "RIG  14025.00 kHz" || fail "the frequency is not shown"
entry_line_shows 20 CW || fail "the entry line is not on 20 m CW"
dial F 7020000
wait_for "RIG   7020.00 kHz" || fail "the new frequency is not shown"
entry_line_shows 40 CW || fail "the band did not follow the radio to 40 m"
dial M USB 0
entry_line_shows 40 SSB || fail "the mode did not follow the radio to USB"
dial M CW 0
entry_line_shows 40 CW || fail "the mode did not follow the radio back to CW"

# --- a QSO keeps its frequency ----------------------------------------------------
qso 1 pa1aa Enter Enter Enter nh Enter
wait_entry_line 2 || fail "the entry line did not move on to QSO 2"
[ "$(cat RIG.FRQ 2>/dev/null)" = $'1 7020000\r' ] || fail "RIG.FRQ holds '$(od -c RIG.FRQ 2>&1 | head -2)'"

# --- the daemon goes away and comes back ------------------------------------------
stop_daemon
wait_for "RIG CONTROL: CONNECTION LOST" || fail "no note when the rig went away"
wait_for "RIG  off line" || fail "the frequency cells do not say off line"
start_daemon
dial F 21030000
wait_for "RIG  21030.00 kHz" || fail "no reconnect after the daemon came back"
second_on_15() { screen | sed -n 11p | grep -qE "^.  +2 +15 "; }
wait_until 30 second_on_15
screen | sed -n 11p | grep -qE "^.  +2 +15 " || fail "the band did not follow the radio to 15 m after the reconnect"
screen | sed -n 10p | grep -qE "^.  +1 +[0-9]{4} PA1AA +40 " || fail "the logged QSO changed"

tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"
echo "PASS: band, mode and frequency follow rigctld; the QSO keeps its frequency; the link comes back"
