#!/usr/bin/env bash
# Checks that every C and C++ file of the repository is formatted by the
# repository's .clang-format; lists the files that are not. To fix them:
#   git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format -i
set -uo pipefail
cd "$(dirname "$0")/.."
# The files to check come from git; without a repository there is nothing to
# vouch for, so that is a failure rather than an empty pass.
files=$(git ls-files '*.cpp' '*.h' '*.c') || { echo "check-format: not a git checkout"; exit 1; }
[ -n "$files" ] || { echo "check-format: no C or C++ files found"; exit 1; }
unformatted=$(printf '%s\n' "$files" |
  xargs -P "$(nproc)" -n 20 clang-format --dry-run --Werror 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  echo "Not formatted with .clang-format:"
  echo "$unformatted"
  exit 1
fi
echo "Every file is formatted."
