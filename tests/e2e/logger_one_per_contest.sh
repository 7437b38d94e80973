#!/usr/bin/env bash
# End-to-end test of the contest's claim at start, with the real logger in a
# real terminal: a second logger on a contest that is open in the same folder
# is refused with the first one's process number and changes no file; the
# first one goes on and quits normally, leaving no lock file; a read-only
# folder (entered as an ordinary user) is refused before the set-up form;
# a name longer than 8 characters is refused, not cut.
#   usage: logger_one_per_contest.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" claim "${1:-}" morlik

contest="$work/contest"
mkdir -p "$contest"
cd "$contest" || exit 1
printf 'COM1=sim\nLPT1=sim\n' > PORTS.CFG
run="cd $(printf '%q' "$contest") && $(printf '%q' "$bin") varn; echo EXIT-\$?; sleep 60"
# Every file of the folder with its checksum (the lock file included).
snapshot() { (cd "$contest" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }

# --- the first logger, with two QSOs ------------------------------------------
start_pane "$run"
set_up_new_contest VARN
qso 1 pa1aa Space nh Enter
qso 2 pa2bb Space gr Enter
wait_entry_line 3 || fail "the entry line did not move on to QSO 3"
first_pid=$(pgrep -P "$(tm display -p -t 0 '#{pane_pid}')" -x morlik) || fail "the first logger's pid not found"
[ -f .VARN.LCK ] || fail "the first logger holds no lock file"
before=$(snapshot)

# --- a second logger in the same folder ---------------------------------------
tm new-window -d "$run"
pane=1 wait_for "EXIT-"
second=$(tm capture-pane -p -t 1)
grep -qF "Contest VARN is open in another MORLIK (process $first_pid)" <<<"$second" ||
  fail "the second logger was not refused with the first one's number: $second"
grep -q "EXIT-1" <<<"$second" || fail "the refused logger did not end with exit code 1: $second"
[ "$(snapshot)" = "$before" ] || fail "the refused logger changed a file of the folder"

# --- the first one goes on -----------------------------------------------------
qso 3 pa3cc Space ut Enter
wait_entry_line 4 || fail "the first logger does not go on after the refused start"
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end with exit code 0"
[ "$(stat -c %s VARN.LOG)" = 165 ] || fail "VARN.LOG does not hold the three QSOs"
[ -e .VARN.LCK ] && fail "the quit left its lock file behind"

# --- a read-only folder ----------------------------------------------------------
as_user=()
user_bin=$bin
if [ "$(id -u)" = 0 ]; then
  # Permissions do not hold for root: the logger runs as an ordinary user.
  command -v setpriv >/dev/null || { echo "FAIL: setpriv is needed to run as an ordinary user"; exit 1; }
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  reachable_copy
  user_bin=$reachable_bin
  chmod 755 "$work"
  chmod 777 "$work/home"
  chmod 666 "$contest"/*
fi
chmod 555 "$contest"
before=$(snapshot)
user_run="cd $(printf '%q' "$contest") && ${as_user[*]} env HOME=$(printf '%q' "$work/home") $(printf '%q' "$user_bin") varn; echo EXIT-\$?; sleep 60"
tm respawn-pane -k -t 0 "$user_run"
wait_for "EXIT-1" || fail "the logger in a read-only folder did not end with exit code 1"
screen | tr '\n' ' ' | grep -qF "Contest VARN cannot start: VARN.LOG cannot be written (no file can be made in its folder (Permission denied))" ||
  fail "no clear message for a read-only folder"
[ "$(snapshot)" = "$before" ] || fail "the refused logger changed a file of the read-only folder"
chmod 755 "$contest"

# --- a name of nine characters ---------------------------------------------------
# Without leak checking at exit: LeakSanitizer's stop-the-world at the end of
# a sanitizer build can stall for minutes on a machine with one or two cores.
no_leaks="ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
tm respawn-pane -k -t 0 "cd $(printf '%q' "$contest") && env $no_leaks $(printf '%q' "$bin") contest25; echo EXIT-\$?; sleep 60"
wait_for '"contest25" is no contest name' || fail "a name of 9 characters is not refused"
wait_for "Enter file name (max. 8 char) :" || fail "no name prompt after a refused name"
# The prompt has no way out: the end of the terminal (at exit) ends the logger.
echo "PASS"
