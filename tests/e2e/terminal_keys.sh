#!/usr/bin/env bash
# End-to-end test of the terminal backend: runs tools/keytest in a private
# tmux server (80 x 25, tmux-256color, extended keys on) and checks that keys
# arrive as their DOS codes, that the code page 437 picture is drawn as
# Unicode with blink, that a too small window shows the size message and the
# picture comes back, and that the terminal is given back after SIGTERM, a
# crash (SIGSEGV), Esc Esc Esc and Alt-X, that it ends when its terminal
# goes away, and that video memory another
# thread writes is drawn while the program waits for a key.
#   usage: terminal_keys.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" keys "${1:-}" keytest python3

# The pane runs keytest, then reports its exit code and the tty's canonical
# mode, then stays open so the result can be read.
start_keytest() {  # [environment assignments for keytest]
  local cmd
  cmd="env $* $(printf '%q' "$bin"); echo RESTORED-\$?; stty -a | grep -o -- '-icanon\\|icanon'; sleep 60"
  tm respawn-pane -k "$cmd"
  wait_for "CP437 demo" || fail "keytest did not draw its screen"
}

start_pane "sleep 60"

# --- keys -------------------------------------------------------------------
start_keytest

# tmux key (send-keys arguments) | DOS code as keytest shows it
keys=(
  "F1|0;59"        "F12|0;134"      "S-F1|0;84"      "C-F1|0;94"
  "M-F8|0;111"     "Home|0;71"      "C-Home|0;119"   "End|0;79"
  "PPage|0;73"     "C-PPage|0;132"  "NPage|0;81"     "IC|0;82"
  "DC|0;83"        "Up|0;72"        "Left|0;75"      "C-Right|0;116"
  "BTab|0;15"      "M-a|0;30"       "M-1|0;120"      "a|97"
  "-l ß|225"       "Enter|13"       "Tab|9"          "BSpace|8"
  "Escape|27"      "C-j|10"         "C-Enter|10"     "C-s|19"
  "C-q|17"         "C-c|3"          "Z|90"
)
n=0
for entry in "${keys[@]}"; do
  tmux_key=${entry%%|*}
  code=${entry#*|}
  n=$((n + 1))
  # shellcheck disable=SC2086  # "-l ß" is two arguments
  tm send-keys $tmux_key
  wait_for "key $code (#$n)" || fail "tmux key '$tmux_key' should show as 'key $code (#$n)'"
done

# --- the picture ------------------------------------------------------------
pic=$(screen)
line1=$(sed -n 1p <<<"$pic")
line5=$(sed -n 5p <<<"$pic")
[[ $line1 == "╔══ CP437 demo ═"*"═╗" ]] || fail "top of the double frame is not drawn with box lines: '$line1'"
[[ $line5 == "╚═"*"═╝" ]] || fail "bottom of the double frame is wrong: '$line5'"
grep -qF "║ blocks ░▒▓█▄▌▐▀  arrows ↑↓→←  sharp s ß  lines ┌─┬┐│" <<<"$pic" \
  || fail "blocks, arrows, sharp s or single lines are not drawn as their Unicode characters"

esc=$'\e'
blink_line=$(tm capture-pane -p -e | grep -F BLINK) || fail "no BLINK on the screen"
sgr_run="((${esc}\\[[0-9;]*m)+)BLINK"
[[ $blink_line =~ $sgr_run ]] || fail "no SGR before BLINK"
run=${BASH_REMATCH[1]}
[[ $run =~ \[(.*\;)?5(\;.*)?m ]] || fail "BLINK is not blinking (no SGR 5): $(cat -v <<<"$run")"
before=${blink_line%%BLINK*}
[[ ${before%"$run"} =~ ${esc}\[(.*\;)?5(\;.*)?m ]] && fail "blink starts before the blinking word"

# --- video memory written by another thread is drawn while waiting ----------
first=$(screen | grep -o 'counter [0-9]*') || fail "no counter on row 25"
counted_on() { [ "$(screen | grep -o 'counter [0-9]*')" != "$first" ]; }
poll 30 counted_on || fail "the counter written by keytest's second thread is not redrawn while it waits"

# --- a too small window -------------------------------------------------------
tm resize-window -x 60 -y 20
wait_for "MORLIK needs a terminal of at least 80 x 25" || fail "60 x 20 does not show the size message"
wait_for "(now 60 x 20)" || fail "the size message does not give the current size"
screen | grep -qF "CP437 demo" && fail "60 x 20 still shows a clipped picture"
wait_for "Keys are ignored until then" || fail "the size message does not say that keys are ignored"
# Keys typed while the picture cannot be seen are dropped; Esc alone passes.
# Read while small; the Esc is decided once its timeout (30 ms) has passed.
tm send-keys a F2 Enter Escape
wait_read || fail "keytest does not read the keys typed while the window is small"
sleep 0.03
tm resize-window -x 80 -y 25
wait_for "CP437 demo" || fail "back at 80 x 25 the picture does not come back"
wait_gone "needs a terminal" || fail "back at 80 x 25 the size message stays"
n=$((n + 1))
wait_for "key 27 (#$n)" || fail "while small, Esc was not the one key read (expected key 27 as #$n)"
tm send-keys F2
n=$((n + 1))
wait_for "key 0;60 (#$n)" || fail "keys are not read after the resize"

# The pane's stty line (icanon or -icanon) follows the exit code; the screen
# is judged only once it is there.
tty_mode_shown() { poll 30 on_screen -xE -- '-?icanon'; }

# --- SIGTERM gives the terminal back -----------------------------------------
pane_pid=$(tm display -p '#{pane_pid}')
pid=$(pgrep -P "$pane_pid" -x "$(basename "$bin")") || fail "keytest's pid not found under the pane's shell"
kill -TERM "$pid"
wait_for "RESTORED-143" || fail "SIGTERM did not end keytest with 143"
tty_mode_shown || fail "stty did not report the tty's mode"
screen | grep -qx "icanon" || fail "the tty was not given back (canonical mode still off)"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left"

# --- a crash gives the terminal back too ------------------------------------
start_keytest
pane_pid=$(tm display -p '#{pane_pid}')
pid=$(pgrep -P "$pane_pid" -x "$(basename "$bin")") || fail "keytest's pid not found under the pane's shell"
kill -SEGV "$pid"
wait_for "RESTORED-139" || fail "SIGSEGV did not end keytest as a crash (139)"
tty_mode_shown || fail "stty did not report the tty's mode"
screen | grep -qx "icanon" || fail "the tty was not given back after a crash"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left after a crash"

# --- the terminal going away ends the program --------------------------------
# Without leak checking at exit: LeakSanitizer's stop-the-world at the end of
# a sanitizer build can stall for minutes on a machine with one or two cores.
start_keytest "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
pane_pid=$(tm display -p '#{pane_pid}')
pid=$(pgrep -P "$pane_pid" -x "$(basename "$bin")") || fail "keytest's pid not found under the pane's shell"
tm respawn-pane -k "sleep 60"  # closes the pane's terminal under keytest
# Up to 30 s: a sanitizer build on a busy machine takes a while to exit.
poll 30 none_running "$pid" || {
  where="state $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null), waiting in $(cat "/proc/$pid/wchan" 2>/dev/null)"
  kill -KILL "$pid" 2>/dev/null
  fail "keytest kept running after its terminal went away ($where)"
}

# --- Esc three times, and Alt-X, end it --------------------------------------
start_keytest
for i in 1 2 3; do
  tm send-keys Escape
  wait_match "key 27 \(#$i\)|RESTORED-" || fail "Esc number $i was not read"
done
wait_for "RESTORED-0" || fail "Esc Esc Esc did not end keytest with 0"
screen | grep -qx "icanon" || fail "the tty was not given back after Esc Esc Esc"

start_keytest
tm send-keys M-x
wait_for "RESTORED-0" || fail "Alt-X did not end keytest with 0"
[ "$(tm display -p '#{alternate_on}')" = 0 ] || fail "the alternate screen was not left after Alt-X"

echo "PASS: terminal keys, picture, size message and restore"
