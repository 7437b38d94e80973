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

# How much of the keyer thread's stack (its task folder, /proc/PID/task/TID)
# the thread has used so far: its stack mapping, found from the stack pointer
# where it sleeps, from the top down to the deepest byte that no longer holds
# the pattern (0xA5) the thread wrote over it before its first tick. Needs
# ptrace access to the process (the same user, or root).
keyer_stack_use() {
  python3 - "$1" <<'PY'
import sys
task = sys.argv[1]
pid = task.split('/')[2]
for _ in range(100):  # the stack pointer is only shown while the thread sleeps in a call
    fields = open(task + '/syscall').read().split()
    if len(fields) > 2:
        break
else:
    sys.exit('the keyer thread never slept')
sp = int(fields[-2], 16)
for line in open(f'/proc/{pid}/maps'):
    low, high = (int(x, 16) for x in line.split()[0].split('-'))
    if low <= sp < high:
        break
else:
    sys.exit('no mapping holds the stack pointer')
with open(f'/proc/{pid}/mem', 'rb') as mem:
    mem.seek(low)
    data = mem.read(high - low)
free = len(data) - len(data.lstrip(b'\xa5'))
print(f'{high - low - free} of {high - low} bytes used')
PY
}
