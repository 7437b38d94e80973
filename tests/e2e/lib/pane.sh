# Helpers the end-to-end scripts share: a private tmux server, reading its
# pane and waiting for text on it. Source it after setting `sock` (the
# server's name).

tm() { tmux -u -L "$sock" -f /dev/null "$@"; }
screen() { tm capture-pane -p; }
# The pane with its colours (SGR sequences).
coloured() { tm capture-pane -p -e; }

fail() {
  echo "FAIL: $*"
  echo "--- the pane shows:"
  screen
  exit 1
}

# The waits end as soon as the screen shows the state; their deadlines of
# about 30 s are for a sanitizer build on a busy machine, which redraws slowly.

# Waits up to about 30 s for a fixed string on the screen.
wait_for() {
  local i
  for i in $(seq 1 300); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to about 30 s for a fixed string to leave the screen.
wait_gone() {
  local i
  for i in $(seq 1 300); do
    screen | grep -qF -- "$1" || return 0
    sleep 0.1
  done
  return 1
}

# Waits for an extended regular expression on the screen, up to about 30 s.
wait_match() {
  local i
  for i in $(seq 1 300); do
    screen | grep -qE -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to SECONDS until the command succeeds (a file's content, a count).
wait_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The logger: Esc alone closes the clock dialog of the start; the next key
# must come after the terminal's Esc timeout, or Esc and it would be one Alt key.
close_clock() {
  tm send-keys Escape
  wait_gone "GMT OK?" || fail "Esc does not close the clock dialog"
  sleep 0.2
}

# The logger's start: the help pages open first (Esc leaves them), then the
# clock dialog.
close_start() {
  wait_for " H E L P " || fail "the help pages are not shown at start"
  tm send-keys Escape
  wait_gone " H E L P " || fail "Esc does not close the help pages"
  wait_for "GMT OK?" || fail "the clock dialog is not shown at start"
  close_clock
}

# The logger: one QSO; waits until its number is on the entry line, then types the keys.
qso() {
  local nr=$1
  shift
  wait_for "$(printf '%4d' "$nr")" || fail "no entry line for QSO $nr"
  tm send-keys "$@"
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
  tm send-keys pa0abc Enter
  wait_for "3. MIX" || fail "no mode menu"
  [ -n "${2:-}" ] && tm send-keys "$2"
  tm send-keys Enter
  tm send-keys jan Enter Enter Enter
  wait_for "3. MOMB" || fail "no class menu"
  tm send-keys Enter
  wait_for "CW PORT" || fail "no port menu"
  tm send-keys Enter
  wait_for "Ctrl/Enter to accept..." || fail "no accept prompt"
  tm send-keys C-j
  close_start
}
