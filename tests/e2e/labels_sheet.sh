#!/usr/bin/env bash
# End-to-end test of QSL labels on a label sheet in a real terminal: the
# device SHEET (PDF) and an A4 3 x 7 sheet are chosen from their menus,
# three QSOs are queued with Enter and Y (each gets "<--QSL"), F8 writes them
# from cell 2; the PDF is read back with poppler's pdfinfo and pdftotext, one
# label per cell; P sends it to the printer, a queue of a private CUPS started
# for the test, as a normal (not raw) job whose output is the PDF byte for
# byte; then the program is quit with Esc, Y. A second run shows the three
# labels as "(QSL)" and F9 goes to the QSO without one.
#   usage: labels_sheet.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" sheet "${1:-}" morlik-qsl pdfinfo pdftotext python3
. "$here/lib/cups.sh"
. "$here/lib/qsolog.sh"
at_exit stop_cups

cd "$work" || exit 1
start_cups "$work/cups" sheettest "$work/cups/out/job.pdf" || exit 1
mkdir contest
cd contest || exit 1
printf 'PRN1=queue:sheettest\n' > PORTS.CFG
printf 'PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n' > SMITH.USR
{
  qso 1 1201 "80 " PA3ABC
  qso 2 1203 "80 " PD0XYZ
  qso 3 1207 "40 " DL/PA0ABCDEF/P
  qso 4 1215 "40 " PE2BB
} > VARN.LOG

run="cd $(printf '%q' "$work/contest") && CUPS_SERVER=$(printf '%q' "$CUPS_SERVER") $(printf '%q' "$bin"); echo EXIT-\$?; sleep 60"
start_pane "$run"
wait_for "OPERATOR FILE" || fail "no operator menu"
tm send-keys Enter
wait_for "LOG FILE" || fail "no log menu"
tm send-keys Enter
wait_for " VARN.LOG " || fail "the log VARN was not read"
wait_for "F8  - SHEET" || fail "the help box does not name F8"
wait_for "C. SHEET (PDF)" || fail "the device box has no sheet"

# --- the device and the sheet ------------------------------------------------------
device_menu || fail "F3 opens no device menu"
tm send-keys c Enter
wait_for "A. A4 3 x 7  70 x 42.3" || fail "no menu of sheets"
tm send-keys Enter
wait_for "PRINT OFFSET mm" || fail "no print offset asked for"
tm send-keys Enter Enter  # the sheet's own margins
wait_for "TARGET: VARN.PDF" || fail "the selection box does not name VARN.PDF"

# --- three labels queued --------------------------------------------------------------
for step in first second third; do
  tm send-keys Enter
  wait_for "Print this label ? (Y/N)" || fail "Enter shows no print question ($step)"
  tm send-keys y
  wait_gone "Print this label ? (Y/N)" || fail "the question stays ($step)"
  wait_idle || fail "the label printer does not come back from the label ($step)"
  tm send-keys Up
done
[ "$(screen | grep -cF '<--QSL')" = 3 ] || fail "three QSOs should show <--QSL"
[ ! -e VARN.PDF ] || fail "the sheet was written before F8"

# --- F8 from cell 2 -------------------------------------------------------------------
tm send-keys F8
wait_for "Start at cell (1..21) :" || fail "F8 does not ask for the start cell"
tm send-keys 2 Enter
wait_for "VARN.PDF: 3 labels on 1 page" || fail "no report of the written sheet"
wait_for "P prints it on sheettest" || fail "the report offers no print on the queue"
tm send-keys p
wait_for "Sent to sheettest." || fail "P did not send the sheet to the queue"
out=$work/cups/out/job.pdf
job_whole() { [ -s "$out" ] && cmp -s "$out" VARN.PDF; }
wait_until 30 job_whole
cmp -s "$out" VARN.PDF || { cat "$work/cups/log/error_log"; fail "the queue's output is not the PDF byte for byte"; }
# The content type CUPS gave the backend: a PDF document, not a raw job.
[ "$(cat "$out.type" 2>/dev/null)" = application/pdf ] || fail "the job came as '$(cat "$out.type" 2>/dev/null)', not application/pdf"
tm send-keys Escape
wait_gone "VARN.PDF: 3 labels on 1 page" || fail "Esc does not close the report"
[ "$(pdfinfo VARN.PDF | grep '^Pages:' | tr -s ' ')" = "Pages: 1" ] || fail "VARN.PDF is not one page"
pdfinfo VARN.PDF | grep -q '^Page size: *595.276 x 841.89 pts (A4)' || fail "VARN.PDF is not A4"
# Cells of 70 x 42.3 mm from 0.45 mm: cell 2 is the top middle one, 3 the top right, 4 the second row's left.
cell() { # column row
  local x=$((($1 - 1) * 198 + 2)) y=$((($2 - 1) * 1199 / 10 + 3))
  pdftotext -r 72 -x $x -y $y -W 194 -H 114 -layout VARN.PDF - | tr -s ' '
}
cell 1 1 | grep -q '[A-Z]' && fail "cell 1 is not empty"
cell 2 1 | grep -qF "To radio : PE2BB" || fail "cell 2 does not hold QSO 4's label"
cell 3 1 | grep -qF "To radio : DL/PA0ABCDEF/P" || fail "cell 3 does not hold QSO 3's label"
cell 1 2 | grep -qF "To radio : PD0XYZ" || fail "cell 4 does not hold QSO 2's label"
cell 1 2 | grep -qF "Vy 73 & GL de Jan - PA0ABC" || fail "cell 4 lacks the label's last line"
cell 2 2 | grep -q '[A-Z]' && fail "cell 5 is not empty"

tm send-keys Escape
wait_for "Do you really want to quit ?" || fail "Esc shows no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "Y did not end the program with exit code 0"

# --- a second run: the labels are remembered ------------------------------------------
[ "$(wc -l < VARN.QSM)" = 3 ] || fail "VARN.QSM does not hold three lines"
grep -qx $'4 PE2BB 060626 1215 SHEET\r' VARN.QSM || fail "VARN.QSM lacks QSO 4's line"
end_server
sock="morlik-sheet2-$$-$RANDOM"
start_pane "$run"
wait_for "OPERATOR FILE" || fail "no operator menu at the second start"
tm send-keys Enter
wait_for "LOG FILE" || fail "no log menu at the second start"
tm send-keys Enter
wait_for " VARN.LOG " || fail "the log VARN was not read again"
[ "$(screen | grep -cF '(QSL)')" = 3 ] || fail "the three earlier labels show no (QSL)"
screen | grep -F 'PA3ABC' | grep -qF '(QSL)' && fail "QSO 1 had no label"
screen | grep -qF '<--QSL' && fail "the run's marks start empty"
tm send-keys F9
wait_idle || fail "F9 does not come back"
tm send-keys Enter
wait_for "Print this label ? (Y/N)" || fail "Enter after F9 shows no print question"
screen | grep -qF "To radio :      PA3ABC" || fail "F9 did not go to QSO 1, the one without a label"
tm send-keys Escape
wait_gone "Print this label ? (Y/N)" || fail "Esc does not answer the print question"
wait_idle || fail "the label printer does not come back from the print question"  # Esc there drops the keys after it
tm send-keys Escape
wait_for "Do you really want to quit ?" || fail "Esc shows no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "Y did not end the second run with exit code 0"
echo "PASS: labels_sheet"
