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

. "$(dirname "$0")/lib/setup.sh" qslfiles "${1:-}" morlik-qsl pdftotext
. "$here/lib/qsolog.sh"

trials=0
trial() { trials=$((trials + 1)); }

# A window of the tmux server (0 or 1) as the target of the commands below.
win=0
shot() { tm capture-pane -p -t ":$win"; }
keys() { tm send-keys -t ":$win" "$@"; }
seen() { # text, in the window, within about 30 s
  local i
  for i in $(seq 1 300); do
    shot | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
gone() {
  local i
  for i in $(seq 1 300); do
    shot | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}
bad() {
  echo "FAIL: $*"
  echo "--- window $win shows:"
  shot
  exit 1
}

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
# The program in window $win, up to its main screen with VARN read (up to
# the log menu's choice only with a second argument).
start_in() { # folder [menu]
  if [ "$win" = 0 ]; then
    start_pane "$(command_in "$1")"
  else
    tm new-window -d -t ":$win" "$(command_in "$1")" || bad "no second window"
  fi
  seen "OPERATOR FILE" || bad "no operator menu"
  keys Enter
  seen "LOG FILE" || bad "no log menu"
  keys Enter
  [ -n "${2:-}" ] && return 0
  seen " VARN.LOG " || bad "the log VARN was not read"
}
# The sheet device with its first sheet. On a loaded machine a function
# key's bytes can come apart (Esc alone, then letters): whatever they opened
# is closed with Esc and the keys are sent again, at most three times.
choose_sheet() {
  local attempt
  for attempt in 1 2 3; do
    keys F3
    sleep 0.3
    keys c Enter
    if seen "A. A4 3 x 7"; then
      keys Enter
      seen "PRINT OFFSET mm" || bad "no print offset asked for"
      keys Enter Enter  # the sheet's own margins
      seen "TARGET: VARN.PDF" || bad "the sheet device is not chosen"
      return 0
    fi
    keys Escape
    sleep 0.5
  done
  bad "no menu of sheets"
}
# Enter and Y on the QSO under the cursor.
print_it() {
  keys Enter
  seen "Print this label ? (Y/N)" || bad "Enter shows no print question"
  keys y
  gone "Print this label ? (Y/N)" || bad "Y does not answer the print question"
}
# Moves the cursor to QSO n: to the last one (4), then up.
to_qso() {
  local k
  keys End
  sleep 0.3
  for ((k = 4; k > $1; k--)); do keys Up; done
  sleep 0.2
}
quit_it() {
  keys Escape
  seen "Do you really want to quit ?" || bad "Esc shows no quit question"
  sleep 0.2
  keys y
  seen "EXIT-0" || bad "Y did not end the program with exit code 0"
}
# Esc closes the error box that says $1.
close_box() {
  seen "$1" || bad "no box saying '$1'"
  keys Escape
  gone "$1" || bad "Esc does not close the box '$1'"
  sleep 0.2
}
end_server() { tm kill-server >/dev/null 2>&1; }
# The command succeeds within about 30 s (the program writes after its screen).
eventually() {
  local i
  for i in $(seq 1 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
lines_are() { [ -f "$2" ] && [ "$(grep -c "$3" "$2")" = "$1" ]; } # count file pattern

# --- two label printers on one log ------------------------------------------------
dir=$work/shared
contest "$dir"
win=0 && start_in "$dir" && choose_sheet
win=1 && start_in "$dir" && choose_sheet
# By turns: QSO 4 in the first, 3 in the second, 2 in the first, 1 in the second.
win=0 && print_it && trial
win=1 && to_qso 3 && print_it && trial
win=0 && to_qso 2 && print_it && trial
win=1 && to_qso 1 && print_it && trial
eventually lines_are 4 "$dir/VARN.QSQ" '^LABEL ' || bad "VARN.QSQ does not hold the four labels"
eventually lines_are 4 "$dir/VARN.QSM" SHEET || bad "VARN.QSM does not hold four lines"
# F8 in the second writes the labels of both.
win=1
keys F8
seen "4 labels" || bad "F8 does not count the four labels of both label printers"
keys Enter
seen "VARN.PDF: 4 labels on 1 page" || bad "no report of four labels"
keys Escape
gone "VARN.PDF: 4 labels" || bad "Esc does not close the report"
text=$(pdftotext -layout "$dir/VARN.PDF" - | tr -s ' ')
for call in PE2BB DL1ABC PD0XYZ PA3ABC; do
  grep -qF "To radio : $call" <<<"$text" || bad "the sheet lacks the label of $call"
done
grep -q '^LABEL ' "$dir/VARN.QSQ" && bad "VARN.QSQ still holds labels after F8"
trial
# The first goes on with the emptied queue: its next F8 writes only the new one.
win=0 && to_qso 3 && print_it
keys F8
seen "1 label" || bad "the first label printer's F8 does not count one label"
keys Enter
seen "VARN.PDF: 1 label on 1 page" || bad "no report of one label"
keys Escape
text=$(pdftotext -layout "$dir/VARN.PDF" - | tr -s ' ')
grep -qF "To radio : DL1ABC" <<<"$text" || bad "the second sheet lacks QSO 3's label"
grep -qF "To radio : PE2BB" <<<"$text" && bad "a label was written twice"
eventually lines_are 5 "$dir/VARN.QSM" SHEET || bad "VARN.QSM does not hold five lines"
trial
win=0 && quit_it
win=1 && quit_it
end_server

# --- below 80 x 25 ------------------------------------------------------------------
dir=$work/small
contest "$dir"
win=0 && start_in "$dir"
tm resize-window -t :0 -x 60 -y 20
seen "MORLIK-QSL needs a terminal of at least 80 x 25" || bad "60 x 20 shows no size message"
shot | grep -qF "CW" && bad "the label printer's size message speaks of the CW"
keys Escape
sleep 0.3
keys y
sleep 0.3
tm resize-window -t :0 -x 80 -y 25
seen " VARN.LOG " || bad "back at 80 x 25 the main screen does not come back"
shot | grep -qF "Do you really want to quit" && bad "Esc while too small opened the quit box"
shot | grep -qF "EXIT-" && bad "keys while too small ended the program"
trial
quit_it
end_server

# --- links to a FIFO, a device and into no folder ----------------------------------
refuse_run() { # folder, what to do (a function)
  win=0 && start_in "$1" menu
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
    seen " VARN.LOG " || bad "the log VARN was not read"
    print_it
    close_box "The label is not filed."
    shot | grep -qF "<--QSL" && bad "a label not filed is marked"
  }
  refuse_run "$dir" qsl_device
  # The queue a link to the device, the remembered labels a link to the FIFO.
  dir=$work/fifo && contest "$dir"
  ln -s ../devices/full "$dir/VARN.QSQ"
  ln -s ../devices/fifo "$dir/VARN.QSM"
  queue_device() {
    seen " VARN.LOG " || bad "the log VARN was not read"
    choose_sheet
    print_it
    close_box "VARN.QSQ: it is no regular file (a device)"
    shot | grep -qF "<--QSL" && bad "a label not queued is marked"
    keys F3
    sleep 0.3
    keys b Enter
    seen "TARGET: VARN.QSL" || bad "the file device is not chosen"
    print_it
    close_box "VARN.QSM: it is no regular file (a FIFO)"
    seen "<--QSL" || bad "a label filed is not marked"
  }
  refuse_run "$dir" queue_device
  [ -c "$devices/full" ] || bad "the device node was replaced"
  [ -p "$devices/fifo" ] || bad "the FIFO was replaced"
  [ -L "$dir/VARN.QSQ" ] && [ -L "$dir/VARN.QSM" ] || bad "a link was replaced"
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
  seen " VARN.LOG " || bad "the log VARN was not read"
  choose_sheet
  print_it
  keys F8
  seen "Start at cell" || bad "F8 does not ask for the start cell"
  keys Enter
  close_box "VARN.PDF: it is a link to a file that does not exist"
  eventually lines_are 1 "$dir/VARN.QSQ" '^LABEL ' || bad "the queue lost its label when the sheet was refused"
  ln -sf ../nowhere/qsq "$dir/VARN.QSQ"
  to_qso 3
  print_it
  close_box "VARN.QSQ: it is a link to a file that does not exist"
}
refuse_run "$dir" dangling
[ -e "$work/nowhere" ] && bad "a folder was made for a link"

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
[ "$(stat -c %s "$disk/VARN.QSQ")" = 4096 ] || bad "the queue fixture is not one page"
cp "$disk/VARN.QSL" "$work/qsl.before"
cp "$disk/VARN.QSQ" "$work/qsq.before"
win=0 && start_in "$disk"
dd if=/dev/zero of="$disk/filler" bs=4k 2>/dev/null
print_it
close_box "VARN.QSL: the disk is full"
cmp -s "$disk/VARN.QSL" "$work/qsl.before" || bad "the label file changed on a full disk"
shot | grep -qF "<--QSL" && bad "a label not filed is marked"
trial
choose_sheet
print_it
close_box "VARN.QSQ: the disk is full"
cmp -s "$disk/VARN.QSQ" "$work/qsq.before" || bad "the queue changed on a full disk"
trial
# Space again: both go out whole.
rm -f "$disk/filler"
print_it
seen "<--QSL" || bad "the queued label is not marked once there is space"
eventually lines_are 2 "$disk/VARN.QSQ" '^LABEL ' || bad "the queue does not hold both labels"
tail -c 5 "$disk/VARN.QSQ" | grep -q '^END' || bad "the queue does not end with END"
keys F3
sleep 0.3
keys b Enter
seen "TARGET: VARN.QSL" || bad "the file device is not chosen"
to_qso 3
print_it
cmp -s <(head -c 4096 "$disk/VARN.QSL") "$work/qsl.before" || bad "the label file's old bytes changed"
filed() { tail -c +4097 "$disk/VARN.QSL" | grep -qF "To radio :      DL1ABC"; }
eventually filed || bad "the label is not filed once there is space"
trial
quit_it
end_server
echo "PASS: labels_files ($trials trials)"
