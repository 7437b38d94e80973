# The real logger for the benches that measure it whole: in the bench's
# private tmux (tests/e2e/lib/pane.sh, sourced first), on a ready contest in
# the folder $work, with $bin the program.
#   start_ready_logger NAME [VAR=VALUE...]
# writes NAME.PAR (NAME in upper case) with the bench station's data, starts
# the logger on it with those variables set, closes the start's help page
# (when it shows) and clock dialog, waits for the entry line of QSO 1 and
# sets pid to the logger's process.
start_ready_logger() {
  local name=$1
  shift
  local lines=(PA0MOR CW "TEST OPERATOR" "" "" SOSB 1020 "CQ TEST PA0MOR" "" "TU PA0MOR" PA0MOR "" "QRZ?" "RST?" "?"
    "SRI" "%1 %2 %3" "" "" 0 0 FALSE)
  printf '%s\r\n' "${lines[@]}" > "$work/${name^^}.PAR"
  start_pane "cd $(printf '%q' "$work") && $* LANG=C.UTF-8 $(printf '%q' "$bin") $name; sleep 30"
  if ! wait_for "GMT OK?"; then  # the help page first, when the start shows it
    screen | grep -qF "H E L P" && tm send-keys Escape
    wait_for "GMT OK?" || fail "no clock dialog"
  fi
  close_clock
  wait_entry_line 1 || fail "no entry line"
  pid=$(pgrep -n -f "$bin $name") || fail "morlik is not running"
}
