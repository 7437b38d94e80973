#!/usr/bin/env bash
# End-to-end test of the command words in a real terminal, as a new user
# meets them: a new contest keyed on COM1 (both serial ports simulated, each
# recording its register changes in a file). The help pages open at start and
# Esc closes them; the status panel names the contest and the port. MULT shows
# the multiplier table, LIST the province names until a key, MEM the free
# slots, DBASE switches the database on the statistics panel. COM2 moves the
# keying: F4 then keys the station call on COM2 and nothing on COM1. The
# cursor is an underline in overwrite mode and a block after Alt-I, and the
# terminal's own cursor shape is given back at the end.
#   usage: logger_commands.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" words "${1:-}" morlik python3

cd "$work" || exit 1
printf 'COM1=sim:COM1.KEY\nCOM2=sim:COM2.KEY\n' > PORTS.CFG
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") words; echo EXIT-\$?; sleep 60"

# Key-down changes (DTR, bit 0, from clear to set) in a port's record.
key_downs() {
  python3 - "$1" <<'PY'
import sys
down, n = False, 0
for line in open(sys.argv[1]):
    parts = line.split()
    if len(parts) != 2:
        continue
    now = int(parts[1]) & 1 == 1
    n += now and not down
    down = now
print(n)
PY
}

start_pane "$run"
tm pipe-pane -o "cat >> $(printf '%q' "$work/pane.out")"

# --- a new contest on COM1; the help pages at start ---------------------------------
wait_for "FILE NAME  :  WORDS.LOG  &  WORDS.PAR" || fail "the set-up form of a new contest is not shown"
tm send-keys pa0abc Enter
wait_for "3. MIX" || fail "no mode menu"
tm send-keys Enter
tm send-keys jan Enter Enter Enter
wait_for "3. MOMB" || fail "no class menu"
tm send-keys Enter
wait_for "2. COM2" || fail "no port menu with both serial ports"
tm send-keys Up Enter
wait_for "Ctrl/Enter to accept..." || fail "no accept prompt"
tm send-keys C-j
wait_for " H E L P " || fail "the help pages do not open at start"
wait_for "C O M M A N D S" || fail "the help pages do not start with the commands"
wait_for "FIXPA           -  PA prefix fixed ON / OFF" || fail "the FIXPA line does not name the PA prefix"
tm send-keys PageDown PageDown
wait_for "docs/keys.md" || fail "the last help page does not point to docs/keys.md"
close_start

wait_for "F I L E   :   WORDS" || fail "the status panel does not name the contest"
wait_for "PORT CW   :   COM1" || fail "the status panel does not show COM1"
wait_for "SPEED     :  22 WPM" || fail "the status panel does not show the speed"
wait_for "$(printf '%4d' 1)" || fail "no entry line for QSO 1"

# --- MULT, LIST, MEM, DBASE ------------------------------------------------------------
tm send-keys mult Enter
wait_for "MULTIPLIERS WKD/REMAINING" || fail "MULT shows no multiplier table"
wait_for "20   GR  FR  DR  OV  GD  UT  FL  NH  ZH  NB  ZL  LB  <0/12>" || fail "MULT shows no 20 m line"
tm send-keys list Enter
wait_for "LIST OF MULT." || fail "LIST opens no window"
wait_for "NH - NORD-HOLLAND" || fail "LIST does not name the provinces"
tm send-keys x
wait_gone "LIST OF MULT." || fail "a key does not close the province list"
tm send-keys mem Enter
wait_for "Memory available for 3000 QSO\`s" || fail "MEM does not show 3000 free slots"
tm send-keys dbase Enter
wait_match 'DB SIZE +[0-9]+' || fail "DBASE does not show the database size"
tm send-keys dbase Enter
wait_match 'DB SIZE +OFF' || fail "DBASE again does not switch the database off"

# --- COM2, then F4 keys the station call on COM2 ---------------------------------------
tm send-keys com2 Enter
wait_for "PORT CW   :   COM2" || fail "COM2 does not show in the status panel"
tm send-keys F4
# PA0ABC: 4 + 2 + 5 + 2 + 4 + 4 elements, in the port's file when all are sent.
all_keyed() { [ "$(key_downs COM2.KEY)" -ge 21 ]; }
wait_until 20 all_keyed || fail "F4 after COM2 did not key PA0ABC on COM2"

# --- the cursor shape: underline, Alt-I block ------------------------------------------
tm send-keys M-i
wait_until 5 grep -qF $'\e[2 q' pane.out || fail "Alt-I did not make the cursor a block (DECSCUSR 2)"

tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"
wait_until 5 grep -qF $'\e[0 q' pane.out || fail "the terminal's own cursor shape is not given back at the end"

# PA0ABC: 4 + 2 + 5 + 2 + 4 + 4 elements.
com2=$(key_downs COM2.KEY)
[ "$com2" = 21 ] || fail "F4 after COM2 keyed $com2 elements on COM2, not the 21 of PA0ABC"
com1=$(key_downs COM1.KEY)
[ "$com1" = 0 ] || fail "COM1 was keyed $com1 times after the switch"

out=$(cat pane.out)
grep -qF $'\e[4 q' <<<"$out" || fail "the overwrite cursor was never an underline (DECSCUSR 4)"
grep -qF $'\e[2 q' <<<"$out" || fail "Alt-I did not make the cursor a block (DECSCUSR 2)"
last=$(grep -oE $'\e\\[[0-9] q' <<<"$out" | tail -1)
[ "$last" = $'\e[0 q' ] || fail "the terminal's own cursor shape is not given back at the end"
echo "PASS"
