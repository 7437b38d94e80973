#!/usr/bin/env bash
# End-to-end test of the terminal check at start: a terminal that cannot
# place the cursor (TERM=dumb) is refused by both programs with one clear
# message (broken between words to fit 80 columns) and exit code 1, before
# anything is drawn or any file is touched; a terminal that can place the
# cursor but has no colours (vt100) runs in monochrome: the logger asks for
# the contest name, and Esc there ends it
# with exit code 1, leaving the folder empty.
#   usage: terminal_refused.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" refused "${1:-}" morlik
qsl=$(dirname "$bin")/morlik-qsl
[ -x "$qsl" ] || fail "$qsl is missing"

cd "$work" || exit 1
mkdir run
start_pane "sleep 60"

for prog in "$bin" "$qsl"; do
  tm respawn-pane -k "cd $(printf '%q' "$work/run") && env TERM=dumb $(printf '%q' "$prog") TEST; echo EXIT-\$?; sleep 60"
  wait_for "EXIT-" || fail "$(basename "$prog") did not end under TERM=dumb"
  pic=$(screen)
  grep -qF "EXIT-1" <<<"$pic" || fail "$(basename "$prog") under TERM=dumb did not end with exit code 1"
  grep -qF "cannot use this terminal: TERM=dumb cannot place the cursor" <<<"$pic" ||
    fail "$(basename "$prog") does not say what the terminal lacks"
  grep -qF "tmux" <<<"$pic" || fail "$(basename "$prog") does not say what to use instead"
  # Longer than the 80 columns: broken between words, never inside one.
  said=$(grep -v "EXIT-" <<<"$pic" | grep . | paste -sd' ')
  [ "$said" = "$(basename "$prog") cannot use this terminal: TERM=dumb cannot place the cursor; run it in a terminal emulator (xterm, tmux, screen) or the Linux console" ] ||
    fail "$(basename "$prog") broke its message inside a word: $pic"
  [ "$(grep -c . <<<"$pic")" -le 3 ] || fail "$(basename "$prog") printed more than its message"
  [ -z "$(ls -A run)" ] || fail "$(basename "$prog") under TERM=dumb left files: $(ls -A run)"
done

tm respawn-pane -k "cd $(printf '%q' "$work/run") && env TERM=vt100 $(printf '%q' "$bin"); echo EXIT-\$?; sleep 60"
wait_for "Enter file name (max. 8 char) :" || fail "the logger does not run on a terminal without colours"
tm send-keys abc
wait_for "Enter file name (max. 8 char) : abc" || fail "the typed name does not show"
tm send-keys Escape
wait_for "EXIT-1" || fail "Esc at the contest name did not end the logger with exit code 1"
[ -z "$(ls -A run)" ] || fail "Esc at the contest name left files: $(ls -A run)"
echo "PASS"
