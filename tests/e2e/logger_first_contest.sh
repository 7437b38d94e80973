#!/usr/bin/env bash
# End-to-end test of the logger in a real terminal: in an empty folder with
# simulated ports, a new contest is set up through the form, three QSOs are
# typed (one through Space to the province), the program is quit with Alt-X
# and Y and started again; the restart must show the three QSOs with the
# entry line on row 4, and the log file must hold exactly the three records,
# stamped with the machine's UTC date and time.
#   usage: logger_first_contest.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" first "${1:-}" morlik

cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") first; echo EXIT-\$?; sleep 60"

start_pane "$run"

# --- the set-up form -----------------------------------------------------------
set_up_new_contest FIRST 2  # an SSB contest

# --- three QSOs ------------------------------------------------------------------
before=$(date -u +%s)
qso 1 pa1aa Enter Enter Enter nh Enter
qso 2 pa2bb Space gr Enter
qso 3 pa3cc Tab 7 Enter ut Enter
wait_entry_line 4 || fail "the entry line did not move on to QSO 4"
after=$(date -u +%s)
# The keyer thread writes the clock beside "TIME -" while the program waits for keys.
clock_shown() { screen | head -n 1 | grep -qE 'TIME - +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]'; }
wait_until 30 clock_shown
screen | head -n 1 | grep -qE 'TIME - +[0-2][0-9]:[0-5][0-9]:[0-5][0-9]' || fail "no running clock in row 1"
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"

# --- the log file, byte for byte -------------------------------------------------
# record: Nr, Date, Utc, Band, Call, Rs, Rr, Prov, Mode, Mult as length byte
# and characters (zeros behind the text), Points as one byte.
field() { # text width
  printf '%02x' "${#1}"
  printf '%s' "$1" | od -An -tx1 | tr -d ' \n'
  local pad=$(($2 - ${#1}))
  while [ "$pad" -gt 0 ]; do printf '00'; pad=$((pad - 1)); done
}
record() { # nr date utc call rr prov
  field "$(printf '%4d' "$1")" 4
  field "$2" 6
  field "$3" 4
  field "20 " 3
  field "$4" 14
  field "59 " 3
  field "$5" 3
  field "$6" 2
  field "SSB" 3
  field "$6" 2
  printf '01'
}
actual=$(od -An -tx1 -v FIRST.LOG | tr -d ' \n')
ok=""
for t in $(seq "$before" 60 "$after") "$after"; do
  d=$(date -u -d "@$t" +%d%m%y)
  u=$(date -u -d "@$t" +%H%M)
  expected="$(record 1 "$d" "$u" PA1AA "59 " NH)$(record 2 "$d" "$u" PA2BB "59 " GR)$(record 3 "$d" "$u" PA3CC "57 " UT)"
  [ "$actual" = "$expected" ] && ok=1
done
if [ -z "$ok" ]; then
  # a minute boundary may fall between two QSOs: compare each record alone
  for n in 1 2 3; do
    rec=${actual:$(((n - 1) * 110)):110}
    found=""
    for t in $(seq "$before" 60 "$after") "$after"; do
      d=$(date -u -d "@$t" +%d%m%y)
      u=$(date -u -d "@$t" +%H%M)
      case $n in
        1) e=$(record 1 "$d" "$u" PA1AA "59 " NH) ;;
        2) e=$(record 2 "$d" "$u" PA2BB "59 " GR) ;;
        3) e=$(record 3 "$d" "$u" PA3CC "57 " UT) ;;
      esac
      [ "$rec" = "$e" ] && found=1
    done
    [ -n "$found" ] || fail "record $n of FIRST.LOG is wrong: $rec"
  done
  [ ${#actual} -eq 330 ] || fail "FIRST.LOG is ${#actual} hex digits long, not 3 records"
fi
[ -f FIRST.PAR ] || fail "no parameter file written"

# --- the restart -----------------------------------------------------------------
tm respawn-pane -k "$run"
close_start
wait_for "PA3CC" || fail "the restart does not show the logged QSOs"
pic=$(screen)
for n in 1 2 3; do
  line=$(sed -n "$((9 + n))p" <<<"$pic")
  [[ $line == "║"*"$(printf '%4d' "$n") "* ]] || fail "row $n of the log window does not show QSO $n: '$line'"
done
grep -qF "PA1AA" <<<"$(sed -n 10p <<<"$pic")" || fail "QSO 1 is not PA1AA on row 1"
grep -qF "PA2BB          20  59  59   GR  SSB   1   GR" <<<"$pic" || fail "QSO 2 is not shown whole"
line4=$(sed -n 13p <<<"$pic")
[[ $line4 == "║      4 "*"20  59  59       SSB"* ]] || fail "the entry line of QSO 4 is not on row 4: '$line4'"
tm send-keys M-x
wait_for "Are you sure ?" || fail "no quit dialog after the restart"
tm send-keys y
wait_for "EXIT-0" || fail "the second quit did not end with exit code 0"
echo "PASS"
