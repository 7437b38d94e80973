#!/usr/bin/env bash
# End-to-end test of a CW contest as a new operator meets it, in a real
# terminal: set up through the form with mode CW, the entry line opens in CW
# with 599 reports; two QSOs; Up to QSO 2 makes its row stand out (cyan) and
# the note line names it and Ctrl-End, which leads back; a duplicate is
# marked DUPE in red; with the F1 loop on (CQCQ5) F1 shows the TX mark, and a
# character typed into the call field stops the CQ and pauses the loop: no CQ
# follows for longer than the loop's delay.
#   usage: logger_cw_contest.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" cw "${1:-}" morlik

cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
start_pane "cd $(printf '%q' "$work") && $(printf '%q' "$bin") cwtest; echo EXIT-\$?; sleep 60"

row() { screen | sed -n "${1}p"; }
coloured_row() { coloured | sed -n "${1}p"; }

# --- the set-up form: mode CW (the menu's first line) ----------------------------------
set_up_new_contest CWTEST
[[ $(row 10) == "║      1 "*"20  599 599      CW "* ]] || fail "the entry line of a CW contest does not open in CW with 599: '$(row 10)'"

# --- two QSOs -------------------------------------------------------------------------
qso 1 pa1aa Enter Enter Enter nh Enter
qso 2 pa2bb Enter Enter Enter gr Enter
wait_entry_line 3 || fail "the entry line did not move on to QSO 3"
grep -qE "PA1AA +20  599 599  NH  CW " <<<"$(row 10)" || fail "QSO 1 is not logged in CW: '$(row 10)'"

# --- a re-edit: the row stands out and the note says how to get back --------------------
tm send-keys Up
wait_for "EDITING QSO 2, CTRL-END: NEW QSO" || fail "the note line does not name the QSO being edited"
coloured_row 11 | grep -qF $'\e[46m      2 ' || fail "the row of QSO 2 does not stand out in cyan"
coloured_row 10 | grep -qF $'\e[46m      1 ' && fail "the row of QSO 1 is marked too"
tm send-keys C-End
wait_gone "EDITING QSO" || fail "Ctrl-End does not take the note away"
coloured_row 11 | grep -qF $'\e[46m      2 ' && fail "QSO 2's row still stands out back on the new QSO"

# --- a duplicate ---------------------------------------------------------------------------
qso 3 pa1aa Space
wait_for " DUPE " || fail "a duplicate is not marked DUPE"
coloured_row 19 | grep -qF $'\e[41m DUPE ' || fail "DUPE is not red: $(coloured_row 19 | cat -v)"
tm send-keys nh Enter
wait_entry_line 4 || fail "the duplicate was not logged"
grep -qE "PA1AA +20  599 599  NH  CW    0" <<<"$(row 12)" || fail "the duplicate has a point: '$(row 12)'"

# --- the F1 loop, paused by typing ---------------------------------------------------------
tm send-keys cqcq5 Enter
wait_for "F1 LOOP   :  ON 5 sec." || fail "CQCQ5 does not switch the loop on"
sending() { row 1 | grep -qF " TX "; }
not_sending() { ! sending; }
tm send-keys F1
wait_until 30 sending || fail "no TX mark while the CQ is sent"
tm send-keys p
wait_until 30 not_sending || fail "typing a call does not stop the CQ"
# The loop's delay is 5 s: a loop that runs on sends its next CQ within that;
# 6 s of no TX mark show it paused.
wait_until 6 sending && fail "the F1 loop sent another CQ after a call was typed"
grep -qE "^║      4      P " <<<"$(row 13)" || fail "the typed character is not in the call field: '$(row 13)'"

tm send-keys BSpace M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"
echo "PASS"
