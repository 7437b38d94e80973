# Helpers the end-to-end scripts share: a private tmux server, reading its
# pane and waiting for text on it. Source it after setting `sock` (the
# server's name).

tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
# The pane the helpers read: the server's current one, or the target in
# `pane` (pane=:1 for the second window; pane=st:B wait_for TEXT for one wait).
screen() { tm capture-pane -p ${pane:+-t "$pane"}; }
# The pane with its colours (SGR sequences).
coloured() { tm capture-pane -p -e ${pane:+-t "$pane"}; }
# Keys to that pane.
press() { tm send-keys ${pane:+-t "$pane"} "$@"; }

fail() {
  echo "FAIL: $*"
  echo "--- the pane shows:"
  screen
  exit 1
}

# Runs the command until it succeeds, for up to SECONDS (whole): true as soon as it
# does, false when the time is up. It looks often at first (a release build
# answers within milliseconds), then every 0.1 s.
poll() {
  local seconds=$1 delay=0.01 now end
  shift
  now=${EPOCHREALTIME//[!0-9]/}
  end=$((now + seconds * 1000000))
  for (( ; ; )); do
    "$@" && return 0
    now=${EPOCHREALTIME//[!0-9]/}
    ((now < end)) || return 1
    sleep "$delay"
    case $delay in 0.01) delay=0.02 ;; 0.02) delay=0.05 ;; *) delay=0.1 ;; esac
  done
}

# The screen holds a match of grep's arguments (-F TEXT, -E PATTERN).
on_screen() { screen | grep -q "$@"; }
off_screen() { ! on_screen "$@"; }
# The pane with its colours holds a fixed string (an SGR sequence and text).
in_colour() { coloured | grep -qF -- "$1"; }
# The terminal's cursor is on row N (0 the top).
cursor_on() { [ "$(tm display -p ${pane:+-t "$pane"} '#{cursor_y}')" = "$1" ]; }

# The waits end as soon as the screen shows the state; their deadlines of
# about 30 s are for a sanitizer build on a busy machine, which redraws slowly.

# Waits for a fixed string on the screen.
wait_for() { poll 30 on_screen -F -- "$1"; }

# Waits for a fixed string to leave the screen.
wait_gone() { poll 30 off_screen -F -- "$1"; }

# Waits for an extended regular expression on the screen.
wait_match() { poll 30 on_screen -E -- "$1"; }

# Waits up to SECONDS until the command succeeds (a file's content, a count).
wait_until() { poll "$@"; }

# The pane's program has read every key typed into it: its terminal holds no
# unread input (needs python3). For keys that show nothing, being dropped or
# typed while nothing can be seen; the program handles what it reads at once.
input_read() {
  python3 -c '
import fcntl, os, struct, sys, termios
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
sys.exit(struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, bytes(4)))[0] != 0)
' "$(tm display -p ${pane:+-t "$pane"} '#{pane_tty}')"
}
wait_read() { poll 30 input_read; }

# The program the pane runs (its shell's child of that name, or the pane's
# own process when the shell exec'd it).
pane_program() {
  local shell
  shell=$(tm display -p ${pane:+-t "$pane"} '#{pane_pid}')
  pgrep -P "$shell" -x "$(basename "${1:-$bin}")" || echo "$shell"
}
# The process waits for a key: it sleeps in poll (not in a pause of its own
# or at work) and its terminal holds no unread input, so every key typed so
# far is done. For a step that shows its end before it is over (a run of the
# cursor that drops the keys typed during it). The system call it sleeps in
# is read from /proc/PID/syscall (poll or ppoll); where that may not be read
# (it needs the right to trace the process), its wait channel.
case $(uname -m) in
  x86_64) e2e_poll_calls=" 7 271 " ;;
  aarch64) e2e_poll_calls=" 73 " ;;
  *) e2e_poll_calls="" ;;
esac
in_poll() {
  local call
  if call=$(cat "/proc/$1/syscall" 2>/dev/null) && [ -n "$e2e_poll_calls" ]; then
    [[ $e2e_poll_calls == *" ${call%% *} "* ]]
  else
    [ "$(cat "/proc/$1/wchan" 2>/dev/null)" = do_sys_poll ]
  fi
}
waits_for_key() { in_poll "$1" && input_read; }
wait_idle() { poll 30 waits_for_key "$(pane_program)"; }

# The logger: Esc alone closes the clock dialog of the start. A key typed
# within the terminal's Esc timeout after it would make one Alt key with it;
# the dialog closes only once the Esc is decided, so the next key may follow.
close_clock() {
  press Escape
  wait_gone "GMT OK?" || fail "Esc does not close the clock dialog"
}

# The logger's start: the help pages open first (Esc leaves them), then the
# clock dialog.
close_start() {
  wait_for " H E L P " || fail "the help pages are not shown at start"
  press Escape
  wait_gone " H E L P " || fail "Esc does not close the help pages"
  wait_for "GMT OK?" || fail "the clock dialog is not shown at start"
  close_clock
}

# The logger: waits for the entry line of QSO N, a row of the log window that
# begins with the number and no time (a logged QSO's row has its time after
# one blank). The number alone is no sign: "   2" is also the band " 20".
wait_entry_line() { wait_match "^║ +$1  "; }

# The logger: one QSO; waits until its number is on the entry line, then types the keys.
qso() {
  local nr=$1
  shift
  wait_entry_line "$nr" || fail "no entry line for QSO $nr"
  press "$@"
}

# Starts the private server with one 80 x 25 pane running the command, set
# up as the logger wants its terminal (tmux-256color, short Esc timeout,
# extended keys for Ctrl-Enter).
start_pane() {
  tm new-session -d -x 80 -y 25 "$1" \; \
    set -g default-terminal tmux-256color \; set -g status off \; \
    set -s escape-time 10 \; set -s extended-keys on \
    || fail "could not start tmux"
}

# The logger: a new contest through the set-up form (call PA0ABC, operator
# JAN, the first line of every menu unless $2 names the mode line: 1 CW,
# 2 SSB, 3 MIX), up to the entry line. $1 is the contest's name in upper case.
set_up_new_contest() {
  wait_for "FILE NAME  :  $1.LOG  &  $1.PAR" || fail "the set-up form of a new contest is not shown"
  press pa0abc Enter
  wait_for "3. MIX" || fail "no mode menu"
  [ -n "${2:-}" ] && press "$2"
  press Enter
  press jan Enter Enter Enter
  wait_for "3. MOMB" || fail "no class menu"
  press Enter
  wait_for "CW PORT" || fail "no port menu"
  press Enter
  wait_for "Ctrl/Enter to accept..." || fail "no accept prompt"
  press C-j
  close_start
}

# The label printer: F3 opens the device menu, whose bar (red) stands on the
# device in use. On a loaded machine a function key's bytes can come apart
# (Esc alone, then letters): the quit question Esc opened is answered N and
# F3 sent again, at most three times.
device_menu() {
  local attempt
  for attempt in 1 2 3; do
    press F3
    poll 30 in_colour $'\e[41m' && return 0
    on_screen -F "Do you really want to quit ?" || return 1
    press n
    wait_gone "Do you really want to quit ?" || return 1
  done
  return 1
}
