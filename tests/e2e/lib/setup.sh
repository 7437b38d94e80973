# The start every end-to-end script shares. Source it first, with the
# script's short name, the build folder, the program and the tools it needs:
#   . "$(dirname "$0")/lib/setup.sh" NAME BUILD_DIR PROGRAM [TOOL...]
# It checks the tools (require.sh) and the program, and sets:
#   here  the e2e folder;  bin  the program's absolute path;
#   work  the script's own temporary folder, also its HOME and XDG folders,
#         so no test reads or writes the user's files;
#   sock  the name of the private tmux server (pane.sh's tm).
# At exit, also on failure: the steps given to at_exit run (last first), every
# process of the server's panes gets SIGHUP with the server's end, and is
# ended by PID with SIGKILL when it is still there after a grace period
# (E2E_GRACE seconds, default 20); then work is removed.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=require.sh
. "$here/lib/require.sh"

e2e_name=${1:?setup.sh: NAME BUILD_DIR PROGRAM [TOOL...]}
build=${2:?usage: $(basename "$0") BUILD_DIR}
program=${3:?setup.sh: no program}
shift 3
require_tools tmux "$@"
[ -x "$build/$program" ] || { echo "FAIL: $build/$program is missing"; exit 1; }
bin=$(cd "$build" && pwd)/$program

export LANG=C.UTF-8
export MORLIK_SOUND=off
work=$(mktemp -d)
mkdir -p "$work/home" "$work/xdg/config" "$work/xdg/state" "$work/xdg/cache" "$work/xdg/data"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state"
export XDG_CACHE_HOME="$work/xdg/cache" XDG_DATA_HOME="$work/xdg/data"
sock="morlik-$e2e_name-$$-$RANDOM"
# shellcheck source=pane.sh
. "$here/lib/pane.sh"

e2e_exit_steps=()
at_exit() { e2e_exit_steps+=("$1"); }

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

# Ends the tmux server and waits for every process of its panes to end:
# SIGHUP with the server's end, SIGKILL by PID after the grace period.
end_server() {
  local i pids=() pane alive
  for pane in $(tm list-panes -a -F '#{pane_pid}' 2>/dev/null); do
    mapfile -t -O "${#pids[@]}" pids < <(process_tree "$pane")
  done
  tm kill-server >/dev/null 2>&1
  for ((i = 0; i < ${E2E_GRACE:-20} * 10; i++)); do
    alive=()
    for pane in "${pids[@]}"; do kill -0 "$pane" 2>/dev/null && alive+=("$pane"); done
    [ ${#alive[@]} -eq 0 ] && break
    sleep 0.1
  done
  for pane in "${pids[@]}"; do
    if kill -0 "$pane" 2>/dev/null; then
      echo "e2e: process $pane ($(ps -o args= -p "$pane" 2>/dev/null)) did not end; killed"
      kill -KILL "$pane" 2>/dev/null
    fi
  done
}

e2e_cleanup() {
  local i
  for ((i = ${#e2e_exit_steps[@]} - 1; i >= 0; i--)); do eval "${e2e_exit_steps[i]}"; done
  end_server
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap e2e_cleanup EXIT
