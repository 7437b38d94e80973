#!/usr/bin/env bash
# Compiles every header of the programs on its own, so that each includes
# what it uses. Fails naming the headers that do not compile alone.
#   check-headers.sh [ROOT]
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
cxx=${CXX:-c++}
failed=$(find platform toolkit contest logger labels -name '*.h' 2>/dev/null | sort |
  xargs -P "$(nproc)" -I{} sh -c \
    'printf "#include \"%s\"\n" "$1" | '"$cxx"' -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I. -x c++ - 2>/dev/null || echo "$1"' _ {})
if [ -n "$failed" ]; then
  echo "Headers that do not compile on their own:"
  echo "$failed"
  exit 1
fi
echo "Every header compiles on its own."
