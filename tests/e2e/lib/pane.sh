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

# Waits up to about 5 s for a fixed string on the screen.
wait_for() {
  local i
  for i in $(seq 1 50); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to about 5 s for a fixed string to leave the screen.
wait_gone() {
  local i
  for i in $(seq 1 50); do
    screen | grep -qF -- "$1" || return 0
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

# The logger: one QSO; waits until its number is on the entry line, then types the keys.
qso() {
  local nr=$1
  shift
  wait_for "$(printf '%4d' "$nr")" || fail "no entry line for QSO $nr"
  tm send-keys "$@"
}
