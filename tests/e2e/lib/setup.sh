# The start every end-to-end script that drives a program in tmux shares.
# Source it first, with the script's short name, the build folder, the
# program and the tools it needs:
#   . "$(dirname "$0")/lib/setup.sh" NAME BUILD_DIR PROGRAM [TOOL...]
# It checks the tools (require.sh) and the program, and sets what folder.sh
# sets (here, build, work: the script's own folder, also its HOME and XDG
# folders) and:
#   bin   the program's absolute path;
#   sock  the name of the private tmux server (pane.sh's tm), whose socket
#         is in work.
# At exit, also on failure: the steps given to at_exit run (last first), every
# process of the server's panes gets SIGHUP with the server's end, and is
# ended by PID with SIGKILL when it is still there after a grace period
# (E2E_GRACE seconds, default 20); then work is removed.

e2e_name=${1:?setup.sh: NAME BUILD_DIR PROGRAM [TOOL...]}
program=${3:?setup.sh: no program}
e2e_build=${2:?usage: $(basename "$0") BUILD_DIR}
shift 3
# shellcheck source=folder.sh
. "$(dirname "${BASH_SOURCE[0]}")/folder.sh" "$e2e_build" tmux "$@"
[ -x "$build/$program" ] || { echo "FAIL: $build/$program is missing"; exit 1; }
bin=$build/$program

sock="morlik-$e2e_name-$$-$RANDOM"
# The server's socket in the script's own folder: tmux leaves its socket file
# behind when the server ends, and would fill the system's tmux folder.
export TMUX_TMPDIR="$work/tmux"
mkdir -p "$TMUX_TMPDIR"
# shellcheck source=pane.sh
. "$here/lib/pane.sh"

# The process and every process below it.
process_tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do process_tree "$child"; done
}

# Sets reachable_bin to a copy of the program in a folder every user can
# reach, for a run as an ordinary user: the build folder may sit in a folder
# only its owner enters. The copy goes at exit. (Not in a command
# substitution: its exit step would be lost with the subshell.)
reachable_copy() {
  local dir
  dir=$(mktemp -d /tmp/morlik-bin-XXXXXX)
  at_exit "rm -rf $(printf '%q' "$dir")"
  chmod 755 "$dir"
  cp "$bin" "$dir/" && chmod 755 "$dir/$program"
  reachable_bin=$dir/$program
}

# The process is there and not a zombie (one has ended; its parent, often
# the tmux server on its way out, has not reaped it yet). A zombie whose
# other threads are still on their way out (one in a disk flush ends only
# when the flush is done) still runs: they hold the process's files and its
# locks until the last of them ends, so a new start in its folder is refused.
running() {
  local stat tasks
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ -n "$stat" ] || return 1
  [ "${stat%% *}" != Z ] && return 0
  tasks=("/proc/$1/task/"*)
  [ "${#tasks[@]}" -gt 1 ]
}

none_running() {
  local p
  for p in "$@"; do running "$p" && return 1; done
  return 0
}

# Ends the tmux server and waits for every process of its panes to end:
# SIGHUP with the server's end, SIGKILL by PID after the grace period.
end_server() {
  local pids=() pane
  for pane in $(tm list-panes -a -F '#{pane_pid}' 2>/dev/null); do
    mapfile -t -O "${#pids[@]}" pids < <(process_tree "$pane")
  done
  tm kill-server >/dev/null 2>&1
  poll "${E2E_GRACE:-20}" none_running "${pids[@]}"
  for pane in "${pids[@]}"; do
    if running "$pane"; then
      echo "e2e: process $pane ($(ps -o args= -p "$pane" 2>/dev/null)) did not end; killed"
      kill -KILL "$pane" 2>/dev/null
    fi
  done
}

e2e_end_terminal() { end_server; }
