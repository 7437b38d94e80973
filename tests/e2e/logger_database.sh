#!/usr/bin/env bash
# End-to-end test of the call database, the notebook and the set-up files in
# a real terminal. A new contest starts beside a call database with a comment
# line; the word DBASE switches the database on and shows its size; a known
# call gets its province filled in, a new call is logged and learned; a note
# is typed in the notebook and copied into the entry line with Ctrl-Enter;
# the speed is raised and saved with Ctrl-D, an operator set-up with Ctrl-S.
# After the quit the database file holds its comment line, the old entries
# and the two learned calls. A second run starts with the saved speed,
# lowers it, and loads the operator set-up with Ctrl-L from its list; quitting
# it without a new call leaves the database file byte for byte.
#   usage: logger_database.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" database "${1:-}" morlik

cd "$work" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
printf '; calls worked last year\r\nPA0ZZZ        GR\r\npa1yy         nh\r\n' > PA_CALL.DAT
run="cd $(printf '%q' "$work") && $(printf '%q' "$bin") dbt; echo EXIT-\$?; sleep 60"

start_pane "$run"
set_up_new_contest DBT 2  # an SSB contest

# --- DBASE, the province filled in, a new call learned ------------------------------
wait_for "DB SIZE     OFF" || fail "the database is not off in a new contest"
qso 1 dbase Enter
wait_for "DB SIZE       2" || fail "DBASE does not show the two entries of the file"
qso 1 pa0zzz Enter
wait_for "PA0ZZZ         20  59  59   GR" || fail "the database does not fill in GR for PA0ZZZ"
tm send-keys Enter Enter Enter
qso 2 pa1new Space nh Enter
wait_entry_line 3 || fail "QSO 2 was not logged"

# --- a note, copied into the entry line ---------------------------------------------
tm send-keys M-n
wait_for "NOTEBOOK HELP" || fail "Alt-N opens no notebook"
tm send-keys pa3not Tab ut Tab "heard on 40" Enter
wait_for "PA3NOT          UT   HEARD ON 40" || fail "the note is not in the notebook window"
tm send-keys Up C-j
wait_gone "NOTEBOOK HELP" || fail "Ctrl-Enter does not close the notebook"
wait_for "   3      PA3NOT" || fail "the note's call is not on the entry line"
tm send-keys Enter Enter Enter
wait_for "PA3NOT         20  59  59   UT" || fail "the note's province is not in the province field"
tm send-keys Enter
wait_entry_line 4 || fail "QSO 3 was not logged"
tm send-keys C-n
wait_for "NOTE-BOOK SAVED -> DBT.NOT" || fail "Ctrl-N shows no note"

# --- set-up files -------------------------------------------------------------------
tm send-keys C-Right
wait_for "SPEED     :  24 WPM" || fail "Ctrl-Right does not raise the speed to 24"
tm send-keys C-d
wait_for "START SETUP SAVED -> DEFAULT.SET" || fail "Ctrl-D shows no note"
tm send-keys C-s
wait_for "SAVE SETUP" || fail "Ctrl-S asks for no operator"
tm send-keys jan Enter
wait_gone "SAVE SETUP" || fail "the operator dialog stays open"

tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"

want=$(printf '; calls worked last year\r\nPA0ZZZ        GR\r\npa1yy         nh\r\nPA1NEW        NH\r\nPA3NOT        UT\r\n' | od -An -tx1)
got=$(od -An -tx1 PA_CALL.DAT)
[ "$want" = "$got" ] || fail "PA_CALL.DAT does not hold the comment, the old lines as they were and the learned ones: $(cat -A PA_CALL.DAT)"
[ "$(od -An -tx1 PA_CALL.OLD)" = "$(printf '; calls worked last year\r\nPA0ZZZ        GR\r\npa1yy         nh\r\n' | od -An -tx1)" ] ||
  fail "PA_CALL.OLD does not keep the file as it was before the rewrite"
[ "$(tr -d '\r' < DEFAULT.SET | sed -n 1p)" = 24 ] || fail "DEFAULT.SET does not keep the speed 24"
[ "$(tr -d '\r' < DEFAULT.SET | sed -n 10p)" = TRUE ] || fail "DEFAULT.SET does not keep the database on"
[ -f JAN.SET ] || fail "Ctrl-S wrote no JAN.SET"
[ "$(wc -c < DBT.NOT)" -eq 38 ] || fail "DBT.NOT does not hold one note"
database=$(od -An -tx1 PA_CALL.DAT)

# --- a second run: the start set-up, then the operator set-up from the list ----------
end_server
start_pane "$run"
close_start
wait_for "SPEED     :  24 WPM" || fail "DEFAULT.SET was not loaded at start"
wait_for "DB SIZE       4" || fail "the database is not on with its four entries"
tm send-keys C-Left
wait_for "SPEED     :  22 WPM" || fail "Ctrl-Left does not lower the speed"
tm send-keys C-l
wait_for "LOAD SETUP" || fail "Ctrl-L shows no list of set-up files"
wait_for "A.  DEFAULT" || fail "DEFAULT.SET is not offered"
wait_for "B.  JAN" || fail "JAN.SET is not offered"
tm send-keys b Enter
wait_for "SETUP     :   JAN.SET" || fail "the status panel does not name JAN.SET"
wait_for "SPEED     :  24 WPM" || fail "JAN.SET's speed was not loaded"
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the second run did not end with exit code 0"
[ "$(od -An -tx1 PA_CALL.DAT)" = "$database" ] || fail "a run without a learned call changed PA_CALL.DAT"

# --- a third run: the file edited in an editor while the logger runs -----------------
end_server
start_pane "$run"
close_start
wait_for "DB SIZE       4" || fail "the third run does not load the four entries"
printf 'PA7ED         FR  added in an editor meanwhile\r\n' >> PA_CALL.DAT
{ cat PA_CALL.DAT; printf 'PA2NW         UT\r\n'; } > "$work/expected.dat"
qso 4 pa2nw Space ut Enter
wait_entry_line 5 || fail "QSO 4 of the third run was not logged"
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog in the third run"
tm send-keys y
wait_for "EXIT-0" || fail "the third run did not end with exit code 0"
cmp -s PA_CALL.DAT "$work/expected.dat" ||
  fail "the edit made while the logger ran is not kept with the learned call: $(cat -A PA_CALL.DAT)"
echo "PASS"
