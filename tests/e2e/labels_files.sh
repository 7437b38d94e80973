#!/usr/bin/env bash
# End-to-end test of the label printer's own files in a real terminal:
#  - two label printers on one log queue labels for the sheet by turns; F8 in
#    one writes the labels of both, and neither loses a label or a mark;
#  - on a small tmpfs filled to the last page, a label for the label file and
#    one for the sheet queue fail with a box, the program goes on, and the
#    files keep their last whole label; once space is freed both go out;
#  - the label file, the queue and the remembered labels as links to a FIFO
#    and to a character device (made with mknod in the test's folder) and as
#    links into no folder, and the sheet as a link into no folder: each is
#    refused with a box, nothing is written to the FIFO or the device, and
#    the program ends only when it is quit;
#  - below 80 x 25 the label printer takes no key (Esc opens no quit box) and
#    its size message does not speak of the CW.
# The tmpfs and the device node need root: without it those parts are
# skipped (and fail with CI=true).
#   usage: labels_files.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" qslfiles "${1:-}" morlik-qsl pdftotext python3
. "$here/lib/qsolog.sh"

trials=0
trial() { trials=$((trials + 1)); }

# The window of the tmux server (:0 or :1) the shared helpers read and keys
# go to.
pane=:0

printf 'PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n' > "$work/SMITH.USR"
{
  qso 1 1201 "80 " PA3ABC
  qso 2 1203 "80 " PD0XYZ
  qso 3 1207 "40 " DL1ABC
  qso 4 1215 "40 " PE2BB
} > "$work/VARN.LOG"

# A folder with the operator file and the log.
contest() {
  mkdir -p "$1"
  cp "$work/SMITH.USR" "$work/VARN.LOG" "$1/"
}
command_in() { # folder
  printf 'cd %q && %q; echo EXIT-$?; sleep 60' "$1" "$bin"
}
# The program in window $pane, up to its main screen with VARN read (up to
# the log menu's choice only with a second argument).
start_in() { # folder [menu]
  if [ "$pane" = :0 ]; then
    start_pane "$(command_in "$1")"
  else
    tm new-window -d -t "$pane" "$(command_in "$1")" || fail "no second window"
  fi
  wait_for "OPERATOR FILE" || fail "no operator menu"
  press Enter
  wait_for "LOG FILE" || fail "no log menu"
  press Enter
  [ -n "${2:-}" ] && return 0
  wait_for " VARN.LOG " || fail "the log VARN was not read"
}
# The sheet device with its first sheet.
choose_sheet() {
  device_menu || fail "F3 opens no device menu"
  press c Enter
  wait_for "A. A4 3 x 7" || fail "no menu of sheets"
  press Enter
  wait_for "PRINT OFFSET mm" || fail "no print offset asked for"
  press Enter Enter  # the sheet's own margins
  wait_for "TARGET: VARN.PDF" || fail "the sheet device is not chosen"
}
# Enter and Y on the QSO under the cursor.
print_it() {
  press Enter
  wait_for "Print this label ? (Y/N)" || fail "Enter shows no print question"
  press y
  wait_gone "Print this label ? (Y/N)" || fail "Y does not answer the print question"
}
# Moves the cursor to QSO n: to the last one (4), then up. QSO n stands on
# row n of the log window, where the terminal's cursor shows it. End runs
# the cursor down row by row and drops the keys typed before the run is over.
to_qso() {
  local k
  press End
  wait_until 30 cursor_on 4 || fail "End does not go to QSO 4"
  wait_idle || fail "the run to the end does not end"
  for ((k = 4; k > $1; k--)); do press Up; done
  wait_until 30 cursor_on "$1" || fail "the cursor does not go to QSO $1 (row $(tm display -p -t "$pane" "#{cursor_y}"))"
}
quit_it() {
  press Escape
  wait_for "Do you really want to quit ?" || fail "Esc shows no quit question"
  press y
  wait_for "EXIT-0" || fail "Y did not end the program with exit code 0"
}
# Esc closes the error box that says $1.
close_box() {
  wait_for "$1" || fail "no box saying '$1'"
  press Escape
  wait_gone "$1" || fail "Esc does not close the box '$1'"
}
lines_are() { [ -f "$2" ] && [ "$(grep -c "$3" "$2")" = "$1" ]; } # count file pattern

# --- two label printers on one log ------------------------------------------------
dir=$work/shared
contest "$dir"
pane=:0 && start_in "$dir" && choose_sheet
pane=:1 && start_in "$dir" && choose_sheet
# By turns: QSO 4 in the first, 3 in the second, 2 in the first, 1 in the second.
pane=:0 && print_it && trial
pane=:1 && to_qso 3 && print_it && trial
pane=:0 && to_qso 2 && print_it && trial
pane=:1 && to_qso 1 && print_it && trial
wait_until 30 lines_are 4 "$dir/VARN.QSQ" '^LABEL ' || fail "VARN.QSQ does not hold the four labels"
wait_until 30 lines_are 4 "$dir/VARN.QSM" SHEET || fail "VARN.QSM does not hold four lines"
# F8 in the second writes the labels of both.
pane=:1
press F8
wait_for "4 labels" || fail "F8 does not count the four labels of both label printers"
press Enter
wait_for "VARN.PDF: 4 labels on 1 page" || fail "no report of four labels"
press Escape
wait_gone "VARN.PDF: 4 labels" || fail "Esc does not close the report"
text=$(pdftotext -layout "$dir/VARN.PDF" - | tr -s ' ')
for call in PE2BB DL1ABC PD0XYZ PA3ABC; do
  grep -qF "To radio : $call" <<<"$text" || fail "the sheet lacks the label of $call"
done
grep -q '^LABEL ' "$dir/VARN.QSQ" && fail "VARN.QSQ still holds labels after F8"
trial
# The first goes on with the emptied queue: its next F8 writes only the new one.
pane=:0 && to_qso 3 && print_it
press F8
wait_for "1 label" || fail "the first label printer's F8 does not count one label"
press Enter
wait_for "VARN.PDF: 1 label on 1 page" || fail "no report of one label"
press Escape
text=$(pdftotext -layout "$dir/VARN.PDF" - | tr -s ' ')
grep -qF "To radio : DL1ABC" <<<"$text" || fail "the second sheet lacks QSO 3's label"
grep -qF "To radio : PE2BB" <<<"$text" && fail "a label was written twice"
wait_until 30 lines_are 5 "$dir/VARN.QSM" SHEET || fail "VARN.QSM does not hold five lines"
trial
pane=:0 && quit_it
pane=:1 && quit_it
end_server

# --- below 80 x 25 ------------------------------------------------------------------
dir=$work/small
contest "$dir"
pane=:0 && start_in "$dir"
tm resize-window -t :0 -x 60 -y 20
wait_for "MORLIK-QSL needs a terminal of at least 80 x 25" || fail "60 x 20 shows no size message"
screen | grep -qF "CW" && fail "the label printer's size message speaks of the CW"
# Read while small, the Esc decided once its timeout (30 ms) has passed.
press Escape
wait_read || fail "the keys typed while small are not read"
sleep 0.03
press y
wait_read || fail "the keys typed while small are not read"
tm resize-window -t :0 -x 80 -y 25
wait_for " VARN.LOG " || fail "back at 80 x 25 the main screen does not come back"
screen | grep -qF "Do you really want to quit" && fail "Esc while too small opened the quit box"
screen | grep -qF "EXIT-" && fail "keys while too small ended the program"
trial
quit_it
end_server

# --- links to a FIFO, a device and into no folder ----------------------------------
refuse_run() { # folder, what to do (a function)
  pane=:0 && start_in "$1" menu
  "$2"
  trial
  quit_it
  end_server
}
if [ "$(id -u)" = 0 ]; then
  devices=$work/devices
  mkdir -p "$devices"
  mkfifo "$devices/fifo"
  mknod "$devices/full" c 1 7
  # The label file a link to the device: refused at the start, and at a label.
  dir=$work/device && contest "$dir" && ln -s ../devices/full "$dir/VARN.QSL"
  qsl_device() {
    close_box "VARN.QSL: it is no regular file (a device)"
    wait_for " VARN.LOG " || fail "the log VARN was not read"
    print_it
    close_box "The label is not filed."
    screen | grep -qF "<--QSL" && fail "a label not filed is marked"
  }
  refuse_run "$dir" qsl_device
  # The queue a link to the device, the remembered labels a link to the FIFO.
  dir=$work/fifo && contest "$dir"
  ln -s ../devices/full "$dir/VARN.QSQ"
  ln -s ../devices/fifo "$dir/VARN.QSM"
  queue_device() {
    wait_for " VARN.LOG " || fail "the log VARN was not read"
    choose_sheet
    print_it
    close_box "VARN.QSQ: it is no regular file (a device)"
    screen | grep -qF "<--QSL" && fail "a label not queued is marked"
    device_menu || fail "F3 opens no device menu"
    press b Enter
    wait_for "TARGET: VARN.QSL" || fail "the file device is not chosen"
    print_it
    close_box "VARN.QSM: it is no regular file (a FIFO)"
    wait_for "<--QSL" || fail "a label filed is not marked"
  }
  refuse_run "$dir" queue_device
  [ -c "$devices/full" ] || fail "the device node was replaced"
  [ -p "$devices/fifo" ] || fail "the FIFO was replaced"
  [ -L "$dir/VARN.QSQ" ] && [ -L "$dir/VARN.QSM" ] || fail "a link was replaced"
elif [ -n "${CI:-}" ]; then
  echo "FAIL: the FIFO and device links need root"
  exit 1
else
  echo "SKIP (part): the FIFO and device links need root"
fi
# Links into no folder: the label file at the start, the queue and the sheet.
dir=$work/dangling && contest "$dir"
ln -s ../nowhere/qsl "$dir/VARN.QSL"
ln -s ../nowhere/pdf "$dir/VARN.PDF"
dangling() {
  close_box "VARN.QSL: it is a link to a file that does not exist"
  wait_for " VARN.LOG " || fail "the log VARN was not read"
  choose_sheet
  print_it
  press F8
  wait_for "Start at cell" || fail "F8 does not ask for the start cell"
  press Enter
  close_box "VARN.PDF: it is a link to a file that does not exist"
  wait_until 30 lines_are 1 "$dir/VARN.QSQ" '^LABEL ' || fail "the queue lost its label when the sheet was refused"
  ln -sf ../nowhere/qsq "$dir/VARN.QSQ"
  to_qso 3
  print_it
  close_box "VARN.QSQ: it is a link to a file that does not exist"
}
refuse_run "$dir" dangling
[ -e "$work/nowhere" ] && fail "a folder was made for a link"

# --- a full disk ---------------------------------------------------------------------
if [ "$(id -u)" != 0 ]; then
  [ -n "${CI:-}" ] && { echo "FAIL: the full disk needs root (mount)"; exit 1; }
  echo "SKIP (part): the full disk needs root (mount)"
  echo "PASS: labels_files ($trials trials)"
  exit 0
fi
disk=$work/disk
mkdir -p "$disk"
mount -t tmpfs -o size=256k tmpfs "$disk" || {
  [ -n "${CI:-}" ] && { echo "FAIL: no tmpfs can be mounted"; exit 1; }
  echo "SKIP (part): no tmpfs can be mounted"
  echo "PASS: labels_files ($trials trials)"
  exit 0
}
at_exit "umount -l $(printf '%q' "$disk")"
contest "$disk"
# The label file and the queue end at a page's end, so a label needs a new page.
head -c 4096 /dev/zero | tr '\0' 'x' > "$disk/VARN.QSL"
{
  printf 'MORLIK-QSL SHEET QUEUE\r\nLABEL 1\r\n'
  n=$((4096 - 24 - 9 - 2 - 5 - 5))
  printf '%d %s\r\n' "$n" "$(head -c "$n" /dev/zero | tr '\0' 'q')"
  printf 'END\r\n'
} > "$disk/VARN.QSQ"
[ "$(stat -c %s "$disk/VARN.QSQ")" = 4096 ] || fail "the queue fixture is not one page"
cp "$disk/VARN.QSL" "$work/qsl.before"
cp "$disk/VARN.QSQ" "$work/qsq.before"
pane=:0 && start_in "$disk"
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
print_it
close_box "VARN.QSL: the disk is full"
cmp -s "$disk/VARN.QSL" "$work/qsl.before" || fail "the label file changed on a full disk"
screen | grep -qF "<--QSL" && fail "a label not filed is marked"
trial
choose_sheet
print_it
close_box "VARN.QSQ: the disk is full"
cmp -s "$disk/VARN.QSQ" "$work/qsq.before" || fail "the queue changed on a full disk"
trial
# Space again: both go out whole.
rm -f "$disk/filler"
print_it
wait_for "<--QSL" || fail "the queued label is not marked once there is space"
wait_until 30 lines_are 2 "$disk/VARN.QSQ" '^LABEL ' || fail "the queue does not hold both labels"
tail -c 5 "$disk/VARN.QSQ" | grep -q '^END' || fail "the queue does not end with END"
device_menu || fail "F3 opens no device menu"
press b Enter
wait_for "TARGET: VARN.QSL" || fail "the file device is not chosen"
to_qso 3
print_it
cmp -s <(head -c 4096 "$disk/VARN.QSL") "$work/qsl.before" || fail "the label file's old bytes changed"
filed() { tail -c +4097 "$disk/VARN.QSL" | grep -qF "To radio :      DL1ABC"; }
wait_until 30 filed || fail "the label is not filed once there is space"
trial
quit_it
end_server
echo "PASS: labels_files ($trials trials)"
