#!/usr/bin/env bash
# The real logger in a real terminal when the disk fails under it: a small
# tmpfs filled while a QSO is typed (the QSO waits in memory, the log keeps
# whole records only, it lands once space is freed), the folder remounted
# read-only and back, a quit and a signal with a QSO not on disk, a damaged
# log whose copy cannot be made on a full disk, a file size limit (ulimit -f),
# outputs and set-up files whose names link to a FIFO, a character device
# (made here with mknod) or nowhere, and two folders whose logs are one file
# (symbolic or hard links). Every check that the log is whole reads it record
# by record.
#   usage: logger_disk_faults.sh BUILD_DIR      (FAULT_TRIALS=n disk-full trials, default 3)
set -u

trials=${FAULT_TRIALS:-3}
. "$(dirname "$0")/lib/setup.sh" faults "${1:-}" morlik python3 mount umount mknod mkfifo dd

# A small file system of our own: mounting needs root (CI runs as root).
disk="$work/disk"
mkdir -p "$disk"
if ! mount -t tmpfs -o size=64k,mode=0777 morlik-faults "$disk" 2>/dev/null; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: cannot mount a tmpfs (the test needs root)"
    exit 1
  fi
  echo "SKIP: cannot mount a tmpfs (the test needs root)"
  exit 77
fi
# Lazily, since a logger may still have its folder there when the script ends.
at_exit "umount -l $(printf '%q' "$disk")"

par() {
  for l in PA0ABC SSB JAN "" "" SOSB 1020 "CQ TEST" "" TU "" "" "" "" "" "" "" "" "" 0 0 FALSE; do
    printf '%s\r\n' "$l"
  done
}

# A log of $2 whole QSOs (calls PA<n>OLD) in file $1.
make_log() {
  python3 - "$1" "$2" <<'PY'
import sys
def s(t, n): return bytes([len(t)]) + t.encode() + b'\0' * (n - len(t))
out = b''
for k in range(1, int(sys.argv[2]) + 1):
    out += (s('%4d' % k, 4) + s('060626', 6) + s('1200', 4) + s('20 ', 3) + s('PA%dOLD' % k, 14) +
            s('59 ', 3) + s('59 ', 3) + s('NH', 2) + s('SSB', 3) + s('', 2) + b'\1')
open(sys.argv[1], 'wb').write(out)
PY
}

# The calls of log $1, one a line; fails on a torn or damaged record.
log_calls() {
  python3 - "$1" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
if len(data) % 55: print('TORN: %d bytes' % len(data)); sys.exit(1)
sizes = [4, 6, 4, 3, 14, 3, 3, 2, 3, 2]
for k in range(len(data) // 55):
    rec, at = data[k * 55:(k + 1) * 55], 0
    for size in sizes:
        if rec[at] > size: print('TORN: record %d' % (k + 1)); sys.exit(1)
        at += size + 1
    print(rec[22:22 + rec[21]].decode('latin-1'))
PY
}

# Expects log $1 to hold exactly the calls given after it.
expect_log() {
  local file=$1 got want
  shift
  got=$(log_calls "$file") || fail "$file is torn: $got"
  want=$(printf '%s\n' "$@")
  [ "$got" = "$want" ] || fail "$file holds $(echo "$got" | tail -n 3 | tr '\n' ' ')instead of ... $(echo "$want" | tail -n 3 | tr '\n' ' ')"
}

# Each run starts on a blank screen: the terminal given back at the end
# shows no EXIT- of a run before, before this one's saving steps are done.
wipe="printf '\\033[H\\033[2J'; "
old_calls() { local k; for k in $(seq 1 "$1"); do echo "PA${k}OLD"; done; }
fill_disk() { dd if=/dev/zero of="$disk/FILL" bs=4k 2>/dev/null; sync; }
logger_pid() { pgrep -P "$(tm display -p '#{pane_pid}')" -x morlik; }

# 74 records end 26 bytes before a page of the tmpfs: QSO 75 needs a new
# page, so a full disk fails it part way, where a torn record would come from.
start_on_disk() {
  rm -f "$disk"/* "$disk"/.[!.]* 2>/dev/null
  par > "$disk/TEST.PAR"
  make_log "$disk/TEST.LOG" 74
  tm respawn-pane -k "$wipe${1:-}cd $(printf '%q' "$disk") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
  close_start
}

start_pane "sleep 600"

count=0
# --- a full disk while a QSO is typed, then space freed ------------------------------
for t in $(seq 1 "$trials"); do
  start_on_disk
  moment=$((t % 3))  # before the call, after the call, before the Enter that logs it
  qso 75
  [ "$moment" = 0 ] && fill_disk
  tm send-keys "PA${t}A"
  [ "$moment" = 1 ] && fill_disk
  tm send-keys Space nh
  [ "$moment" = 2 ] && fill_disk
  tm send-keys Enter
  wait_for "QSO 75 is not on disk: TEST.LOG cannot be written" || fail "trial $t: no box for the QSO not on disk"
  wait_for "Reason: the disk is full." || fail "trial $t: the box does not say the disk is full"
  expect_log "$disk/TEST.LOG" $(old_calls 74)
  tm send-keys Enter  # tried again: still full, the box stays
  wait_idle || fail "trial $t: the logger does not come back from trying again"
  wait_for "QSO 75 is not on disk" || fail "trial $t: Enter on a full disk closed the box"
  tm send-keys Escape
  wait_gone "QSO NOT ON DISK" || fail "trial $t: Esc does not close the box"
  qso 76 "PA${t}B" Space nh Enter
  wait_for "2 QSOs (75..76) are not on disk" || fail "trial $t: QSO 76 is not held behind QSO 75"
  tm send-keys Escape
  wait_gone "QSO NOT ON DISK" || fail "trial $t: Esc does not close the second box"
  tm send-keys M-x
  wait_for "2 QSOs (75..76) are not on disk: the disk is full." || fail "trial $t: the quit question does not say what is not on disk"
  tm send-keys n
  wait_gone "Quit all the same" || fail "trial $t: N does not leave the quit question"
  rm -f "$disk/FILL"
  qso 77 "PA${t}C" Space nh Enter
  wait_entry_line 78 || fail "trial $t: QSO 77 was not logged after space was freed"
  expect_log "$disk/TEST.LOG" $(old_calls 74) "PA${t}A" "PA${t}B" "PA${t}C"
  tm send-keys M-x
  wait_for "Are you sure ?" || fail "trial $t: no plain quit question once everything is on disk"
  tm send-keys y
  wait_for "EXIT-0" || fail "trial $t: the quit did not end with exit code 0"
  expect_log "$disk/TEST.LOG" $(old_calls 74) "PA${t}A" "PA${t}B" "PA${t}C"
  count=$((count + 1))
done
full_trials=$count

# --- the folder turned read-only and back --------------------------------------------
start_on_disk
mount -o remount,ro "$disk" || fail "could not remount the tmpfs read-only"
qso 75 PA1RO Space nh Enter
wait_for "Reason: no access (Read-only file system)." || fail "a read-only folder gives no box that says so"
mount -o remount,rw "$disk" || fail "could not remount the tmpfs read-write"
tm send-keys Enter
wait_gone "QSO NOT ON DISK" || fail "Enter after the folder is writable again does not land the QSO"
expect_log "$disk/TEST.LOG" $(old_calls 74) PA1RO
tm send-keys M-x
wait_for "Are you sure ?" || fail "no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "the quit after a read-only spell did not end with exit code 0"
count=$((count + 1))

# --- a quit with a QSO not on disk: asked, one more try, exit code 1 ------------------
start_on_disk
fill_disk
qso 75 PA1Q Space nh Enter
wait_for "QSO 75 is not on disk" || fail "quit trial: no box"
tm send-keys Escape
tm send-keys M-x
wait_for "Quit all the same (one more try as it ends) ?" || fail "quit trial: the question does not ask"
tm send-keys y
wait_for "EXIT-1" || fail "a quit that leaves a QSO off the disk does not end with exit code 1"
wait_for "MORLIK ended; QSO 75 is not on disk: TEST.LOG cannot be written" || fail "the way out does not name the QSO not on disk"
expect_log "$disk/TEST.LOG" $(old_calls 74)
rm -f "$disk/FILL"
count=$((count + 1))

# --- a signal with a QSO waiting, space freed before it: the exit path lands it -------
start_on_disk
fill_disk
qso 75 PA1S Space nh Enter
wait_for "QSO 75 is not on disk" || fail "signal trial: no box"
tm send-keys Escape
rm -f "$disk/FILL"
pid=$(logger_pid) || fail "signal trial: no logger process"
kill -TERM "$pid"
wait_for "EXIT-" || fail "signal trial: the logger did not end on SIGTERM"
expect_log "$disk/TEST.LOG" $(old_calls 74) PA1S
count=$((count + 1))

# --- kill -9 with a QSO waiting: the log is whole, the next start finds no damage -----
start_on_disk
fill_disk
qso 75 PA1K Space nh Enter
wait_for "QSO 75 is not on disk" || fail "kill trial: no box"
pid=$(logger_pid) || fail "kill trial: no logger process"
kill -KILL "$pid"
wait_for "EXIT-137" || fail "kill trial: the logger did not die"
expect_log "$disk/TEST.LOG" $(old_calls 74)
rm -f "$disk/FILL"
tm respawn-pane -k "${wipe}cd $(printf '%q' "$disk") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
close_start
[ ! -e "$disk/TEST.BAK" ] || fail "kill trial: the next start took the log for a damaged one"
[ -z "$(find "$disk" -name '.~*')" ] || fail "kill trial: a temporary file is left after the next start"
tm send-keys M-x
wait_for "Are you sure ?" || fail "kill trial: no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "kill trial: the next run did not end with exit code 0"
count=$((count + 1))

# --- a damaged log on a full disk: its copy cannot be made, the start is refused -----
rm -f "$disk"/* "$disk"/.[!.]* 2>/dev/null
par > "$disk/TEST.PAR"
make_log "$disk/TEST.LOG" 74
printf 'abc' >> "$disk/TEST.LOG"  # a cut-off last record
cp "$disk/TEST.LOG" "$work/damaged.log"
fill_disk
folder_state() { (cd "$disk" && ls -A && sha256sum TEST.LOG TEST.PAR); }
before=$(folder_state)
tm respawn-pane -k "${wipe}cd $(printf '%q' "$disk") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
wait_for "EXIT-" || fail "damaged log on a full disk: the start did not end"
screen | tr '\n' ' ' | grep -qF "Contest TEST cannot start: TEST.BAK cannot be written (the disk is full). TEST.LOG holds records that are no QSOs" ||
  fail "damaged log on a full disk: no clear message: $(screen)"
screen | grep -q "EXIT-1" || fail "damaged log on a full disk: the refused start did not end with exit code 1"
[ "$(folder_state)" = "$before" ] || fail "damaged log on a full disk: the refused start changed the folder"
rm -f "$disk/FILL"
tm respawn-pane -k "${wipe}cd $(printf '%q' "$disk") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
wait_for "kept as TEST.BAK" || fail "damaged log, space freed: no box naming the copy"
tm send-keys Escape
close_start
cmp -s "$work/damaged.log" "$disk/TEST.BAK" || fail "damaged log, space freed: TEST.BAK is not the log as it was"
tm send-keys M-x
wait_for "Are you sure ?" || fail "damaged log, space freed: no quit question"
tm send-keys y
wait_for "EXIT-0" || fail "damaged log, space freed: the run did not end with exit code 0"
expect_log "$disk/TEST.LOG" $(old_calls 74)
count=$((count + 1))

# --- a file size limit: the write fails like a full disk, no SIGXFSZ ------------------
start_on_disk "ulimit -f 4; "  # 4096 bytes (bash counts 1024-byte blocks)
qso 75 PA1U Space nh Enter
wait_for "Reason: the file size limit is reached." || fail "ulimit -f: no box naming the size limit"
expect_log "$disk/TEST.LOG" $(old_calls 74)
tm send-keys Escape
qso 76 adif Enter
wait_for "ADIF NOT WRITTEN: TOO LARGE" || fail "ulimit -f: an export too large gives no note"
[ -z "$(find "$disk" -name '.~*')" ] || fail "ulimit -f: a temporary file was left"
tm send-keys M-x
wait_for "Quit all the same" || fail "ulimit -f: no quit question"
tm send-keys y
wait_for "EXIT-1" || fail "ulimit -f: the logger did not end by its quit (exit code 1)"
count=$((count + 1))

# --- names that lead to a FIFO, a device or nowhere: refused with a note --------------
side="$work/side"
mkdir -p "$side/x"
mkfifo "$side/x/fifo"
mknod "$side/x/full" c 1 7
cd "$side" || exit 1
par > TEST.PAR
make_log TEST.LOG 3
ln -s x/full TEST.ADI
ln -s x/fifo TEST.RES
ln -s ../gone/TEST.CBR TEST.CBR
ln -s x/fifo DEFAULT.SET
ln -s x/full TEST.NOT
tm respawn-pane -k "${wipe}cd $(printf '%q' "$side") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
close_start
for word in "adif|ADIF NOT WRITTEN: NOT A FILE" "log/res|RESULT FILE NOT WRITTEN: NOT A FILE" \
  "cabrillo|CABRILLO NOT WRITTEN: BAD LINK"; do
  qso 4 "${word%%|*}" Enter
  word=${word/|/:}
  wait_for "${word#*:}" || fail "${word%%:*}: no note that the file is refused"
  count=$((count + 1))
done
tm send-keys C-d
wait_for "SETUP NOT SAVED: NOT A FILE" || fail "Ctrl-D over a FIFO gives no note"
tm send-keys C-n
wait_for "NOTE-BOOK NOT SAVED: NOT A FILE" || fail "Ctrl-N over a device gives no note"
count=$((count + 2))
tm send-keys M-x
wait_for "Are you sure ?" || fail "no quit question after the refused files"
tm send-keys y
wait_for "EXIT-0" || fail "the refused files ended the logger otherwise than by its quit"
[ -p x/fifo ] && [ -c x/full ] || fail "the FIFO or the device is no longer what it was"
[ -L TEST.ADI ] && [ -L TEST.RES ] && [ -L DEFAULT.SET ] && [ -L TEST.NOT ] || fail "a link was replaced"
[ ! -e ../gone ] || fail "a link into a missing folder made the folder"
expect_log TEST.LOG PA1OLD PA2OLD PA3OLD

# --- two folders whose logs are one file: symbolic links, then hard links -------------
# The second logger is refused whatever leads to the file; once the first one
# is killed -9, the second starts.
for kind in symbolic hard; do
  rm -rf "$work/a" "$work/b" "$work/stick"
  mkdir -p "$work/a" "$work/b" "$work/stick"
  make_log "$work/stick/VARN.LOG" 2
  for f in a b; do
    par > "$work/$f/TEST.PAR"
    if [ "$kind" = symbolic ]; then
      ln -s ../stick/VARN.LOG "$work/$f/TEST.LOG"
    else
      ln "$work/stick/VARN.LOG" "$work/$f/TEST.LOG"
    fi
  done
  tm respawn-pane -k "${wipe}cd $(printf '%q' "$work/a") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
  close_start
  pid=$(logger_pid) || fail "$kind links: no logger in folder a"
  tm new-session -d -s second -x 80 -y 25 "cd $(printf '%q' "$work/b") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600" \; \
    set -g default-terminal tmux-256color || fail "could not start the second pane"
  pane=second wait_for EXIT-
  second=$(tm capture-pane -p -t second)
  echo "$second" | grep -qF "Contest TEST is open in another MORLIK (process $pid)" ||
    fail "$kind links: the second logger on the linked log was not refused: $second"
  echo "$second" | grep -qF "EXIT-1" || fail "$kind links: the refused second logger did not end with exit code 1: $second"
  tm kill-session -t second
  folder=a
  if [ "$kind" = hard ]; then
    kill -9 "$pid"
    wait_for "EXIT-" || fail "hard links: the killed logger did not end"
    folder=b
    tm respawn-pane -k "${wipe}cd $(printf '%q' "$work/b") && $(printf '%q' "$bin") test; echo EXIT-\$?; sleep 600"
    close_start
  fi
  tm send-keys M-x
  wait_for "Are you sure ?" || fail "$kind links: no quit question in folder $folder"
  tm send-keys y
  wait_for "EXIT-0" || fail "$kind links: the logger in folder $folder did not end with exit code 0"
  expect_log "$work/$folder/TEST.LOG" PA1OLD PA2OLD
  count=$((count + 1))
done

echo "PASS: $count trials ($full_trials with the disk filled during QSO entry): no record torn; no QSO lost but the one killed -9 while its box said it was not on disk"
