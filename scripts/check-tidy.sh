#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy (bug-prone and
# performance checks, warnings as errors) over the programs' sources, using
# the compile commands of a build.
#   check-tidy.sh BUILD_DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: check-tidy.sh BUILD_DIR}" && pwd)
command -v run-clang-tidy >/dev/null || { echo "run-clang-tidy is not installed"; exit 1; }
[ -f "$build/compile_commands.json" ] || { echo "no compile_commands.json in $build"; exit 1; }
# The build may be GCC's: clang does not know all of its warning options.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet -extra-arg=-Wno-unknown-warning-option \
  "^$root/(platform|toolkit|contest|logger|labels)/.*\\.cpp\$" > "$build/clang-tidy.txt" 2>&1 || true
if grep -q 'error:' "$build/clang-tidy.txt"; then
  grep -B1 -A3 'error:' "$build/clang-tidy.txt" | sed 's/\x1b\[[0-9;]*m//g'
  echo "clang-tidy found problems (full output in $build/clang-tidy.txt)."
  exit 1
fi
echo "clang-tidy: no problems."
