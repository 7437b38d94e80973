#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted by the
# repository's .clang-format; lists the files that are not. To fix them:
#   git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
set -uo pipefail
cd "$(dirname "$0")/.."
unformatted=$(git ls-files '*.cpp' '*.h' '*.c' |
  xargs -P "$(nproc)" -n 20 clang-format --dry-run --Werror 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted with .clang-format:"
  echo "$unformatted"
  exit 1
fi
echo "Every file is formatted."
