# The start every end-to-end script shares, for one that needs no terminal
# (setup.sh adds the terminal). Source it first, with the build folder and
# the tools the script needs:
#   . "$(dirname "$0")/lib/folder.sh" BUILD_DIR [TOOL...]
# It checks the tools (require.sh) and sets:
#   here   the e2e folder;  build  the build folder's absolute path;
#   work   the script's own temporary folder, also its HOME and XDG folders,
#          so no test reads or writes the user's files.
# At exit, also on failure: the steps given to at_exit run (last first), then
# the terminal's end when setup.sh set one (e2e_end_terminal), then work is
# removed.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=require.sh
. "$here/lib/require.sh"

e2e_build_dir=${1:?usage: $(basename "$0") BUILD_DIR}
shift
require_tools "$@"
build=$(cd "$e2e_build_dir" 2>/dev/null && pwd) || { echo "FAIL: no build folder $e2e_build_dir"; exit 1; }

export LANG=C.UTF-8
export MORLIK_SOUND=off
work=$(mktemp -d)
mkdir -p "$work/home" "$work/xdg/config" "$work/xdg/state" "$work/xdg/cache" "$work/xdg/data"
export HOME="$work/home"
export XDG_CONFIG_HOME="$work/xdg/config" XDG_STATE_HOME="$work/xdg/state"
export XDG_CACHE_HOME="$work/xdg/cache" XDG_DATA_HOME="$work/xdg/data"

e2e_exit_steps=()
at_exit() { e2e_exit_steps+=("$1"); }

e2e_cleanup() {
  local i
  for ((i = ${#e2e_exit_steps[@]} - 1; i >= 0; i--)); do eval "${e2e_exit_steps[i]}"; done
  if declare -F e2e_end_terminal >/dev/null; then e2e_end_terminal; fi
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap e2e_cleanup EXIT
