#!/usr/bin/env bash
# End-to-end test of the QSL label printer in a real terminal: in a folder
# with two operator files and two logs, the operator and the log are chosen
# from their menus, a label is printed into the label file and checked byte
# for byte, the QSO shows "<--QSL", then a label goes to PRINTER, which is a
# raw queue of a private CUPS started for the test (its backend writes the
# job to a file, checked byte for byte), and the program is quit with Esc, Y.
#   usage: labels_print.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" qsl "${1:-}" morlik-qsl
. "$here/lib/cups.sh"
. "$here/lib/qsolog.sh"
at_exit stop_cups

cd "$work" || exit 1
mkdir contest
start_cups "$work/cups" qsltest "$work/cups/out/job.prn" || exit 1

# --- the folder: operator files, logs, the printer -------------------------------
cd contest || exit 1
printf 'PA9ZZZ\r\nIC-7300\r\nYAGI\r\nPiet\r\n' > AAA.USR
printf 'PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n' > SMITH.USR
printf 'PRN1=queue:qsltest\n' > PORTS.CFG

{ qso 1 1000 "20 " DL1AAA; } > FIELD.LOG
{
  qso 1 1201 "80 " PA3ABC
  qso 2 1203 "80 " PD0XYZ
  qso 3 1207 "1G3" PA1AA
  qso 4 1215 "40 " PE2BB
  qso 5 1222 "40 " PI4TUE
} > VARN.LOG

# The label of size A as the file and the printer get it.
label() { # call time band-text
  printf 'To radio :      %s\r\n' "$1"
  printf 'Confirming 2-way CW  contact\r\n'
  printf '06-06-26 at %sZ on %sm  RST 599\r\n' "$2" "$3"
  printf 'RIG :  FT-817\r\nANT :  DIPOLE\r\nVy 73 & GL de Jan - PA0ABC\r\n\r\n\r\n'
}

run="cd $(printf '%q' "$work/contest") && CUPS_SERVER=$(printf '%q' "$CUPS_SERVER") $(printf '%q' "$bin"); echo EXIT-\$?; sleep 60"
start_pane "$run"

# --- operator and log from their menus --------------------------------------------
wait_for "OPERATOR FILE" || fail "no operator menu"
wait_for "C.  NEW FILE..." || fail "the operator menu does not offer AAA, SMITH and NEW FILE"
tm send-keys b Enter
wait_for "LOG FILE" || fail "no log menu"
tm send-keys Down Enter
wait_for " VARN.LOG " || fail "the log VARN was not read"
wait_for "CALL :  PA0ABC" || fail "the user box does not show SMITH's call"
screen | grep -qF "   5   06-06-26  1222  PI4TUE" || fail "the last QSO is not shown"

# --- a label into the label file ----------------------------------------------------
tm send-keys Up Enter
wait_for "Print this label ? (Y/N)" || fail "Enter shows no print question"
screen | grep -qF "To radio :      PE2BB" || fail "the preview does not show QSO 4"
tm send-keys y
wait_for "<--QSL" || fail "the printed QSO shows no <--QSL"
screen | grep -F "<--QSL" | grep -qF PE2BB || fail "<--QSL is not on QSO 4's row"
want=$(printf '\033@\017\r\n'; label PE2BB 1215 "40 "; echo x)
got=$(cat VARN.QSL; echo x)
[ "$want" = "$got" ] || { echo "VARN.QSL:"; od -c VARN.QSL | head -20; fail "the label file does not hold the label byte for byte"; }

# --- a label through the CUPS queue ---------------------------------------------------
device_menu || fail "F3 opens no device menu"
tm send-keys a Enter
wait_for "TARGET: PRINTER (LPT1)" || fail "F3, A does not select the printer"
tm send-keys Up Enter
wait_for "Print this label ? (Y/N)" || fail "no print question for the printer"
tm send-keys y
out=$work/cups/out/job.prn
wait_until 30 test -s "$out"
[ -s "$out" ] || { cat "$work/cups/log/error_log"; fail "the CUPS queue wrote no job"; }
want=$(printf '\033@\017'; label PA1AA 1207 1296; echo x)
job_whole() { [ "$want" = "$(cat "$out"; echo x)" ]; }
wait_until 30 job_whole
got=$(cat "$out"; echo x)
[ "$want" = "$got" ] || { echo "job:"; od -c "$out" | head -20; fail "the queue's output is not the label byte for byte"; }
[ "$(screen | grep -cF '<--QSL')" = 2 ] || fail "two QSOs should show <--QSL"

# --- quit -----------------------------------------------------------------------------
tm send-keys Escape
wait_for "Do you really want to quit ?" || fail "Esc shows no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "Y did not end the program with exit code 0"
screen | grep -qF " MORLIK-QSL ver 1.0" || fail "no farewell line"
echo "PASS: labels_print"
