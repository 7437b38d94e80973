#!/usr/bin/env bash
# End-to-end test of the label printer's cursor over logs of 1 to 20 QSOs, in
# a real terminal: for each length the log is read, a label of the last QSO
# (the cursor's at start) and, from two QSOs up, of the one above it is
# printed into the label file, and "<--QSL" must stand on the row of that
# QSO's call each time; the search triangle of F4 must stand behind the call
# the search found.
#   usage: labels_cursor_rows.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" rows "${1:-}" morlik-qsl
. "$here/lib/qsolog.sh"

cd "$work" || exit 1
start_pane "sleep 600"

call_of() { printf 'PA%dXA' "$1"; }
# The screen row that shows a call in the log window (rows 2..10), or nothing.
row_of() { screen | sed -n 2,10p | grep -nF " $1 " | cut -d: -f1; }
marked() { screen | sed -n 2,10p | grep -F " $1 " | grep -qF "<--QSL"; }
search_box() { screen | sed -n 15p | grep -qF " SEARCH "; }
found() { screen | sed -n 2,10p | grep -qF "$1◄"; }

for n in $(seq 1 20); do
  dir=$work/log$n
  mkdir "$dir"
  printf 'PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n' > "$dir/SMITH.USR"
  for k in $(seq 1 "$n"); do qso "$k" 1200 "20 " "$(call_of "$k")"; done > "$dir/TEST.LOG"
  tm respawn-pane -k "cd $(printf '%q' "$dir") && $(printf '%q' "$bin"); echo EXIT-\$?; sleep 60"
  wait_for "OPERATOR FILE" || fail "log of $n: no operator menu"
  tm send-keys Enter
  wait_for "LOG FILE" || fail "log of $n: no log menu"
  tm send-keys Enter
  wait_for " TEST.LOG " || fail "log of $n: the log was not read"

  for step in last above; do
    [ "$step" = above ] && { [ "$n" -ge 2 ] || continue; tm send-keys Up; }
    qso_nr=$n
    [ "$step" = above ] && qso_nr=$((n - 1))
    tm send-keys Enter
    wait_for "Print this label ? (Y/N)" || fail "log of $n: no print question"
    tm send-keys y
    wait_gone "Print this label ? (Y/N)" || fail "log of $n: the print question stays"
    wait_until 30 marked "$(call_of "$qso_nr")"
    want=$(row_of "$(call_of "$qso_nr")")
    got=$(screen | sed -n 2,10p | grep -nF "<--QSL" | grep -F " $(call_of "$qso_nr") " | cut -d: -f1)
    [ -n "$want" ] && [ "$got" = "$want" ] ||
      fail "log of $n: <--QSL of QSO $qso_nr is not on its row ($want)"
  done

  # F4 for QSO 2's call, above the cursor (on QSO n - 1): the triangle behind it.
  if [ "$n" -ge 4 ]; then
    tm send-keys F4
    wait_until 30 search_box || fail "log of $n: F4 opens no search box"
    tm send-keys "$(call_of 2)" Enter
    wait_until 30 found "$(call_of 2)" || fail "log of $n: no search triangle behind $(call_of 2)"
  fi
  tm send-keys Escape
  wait_for "(Y/N)" || fail "log of $n: Esc does not ask to quit"
  tm send-keys y
  wait_for "EXIT-0" || fail "log of $n: the quit did not end with exit code 0"
done
echo "PASS"
