#!/usr/bin/env bash
# The header check passes on headers that include what they use and fails,
# naming it, on one that does not.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/toolkit" "$work/logger/log"
printf '#pragma once\n#include <string>\ninline std::string Name() { return "A"; }\n' > "$work/toolkit/good.h"
printf '#pragma once\n#include "toolkit/good.h"\ninline int Size() { return static_cast<int>(Name().size()); }\n' \
  > "$work/logger/log/alsogood.h"
if ! bash "$here/scripts/check-headers.sh" "$work" > "$work/out"; then
  echo "FAIL: good headers refused: $(cat "$work/out")"
  exit 1
fi
printf '#pragma once\ninline std::vector<int> Empty() { return {}; }\n' > "$work/logger/log/bad.h"
if bash "$here/scripts/check-headers.sh" "$work" > "$work/out"; then
  echo "FAIL: a header without <vector> passed"
  exit 1
fi
grep -qx "logger/log/bad.h" "$work/out" || { echo "FAIL: the report does not name it: $(cat "$work/out")"; exit 1; }
grep -q "good.h" "$work/out" && { echo "FAIL: a good header named: $(cat "$work/out")"; exit 1; }
echo "header check: as expected"
