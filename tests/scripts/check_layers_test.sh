#!/usr/bin/env bash
# The layer check passes on this checkout and on a small tree of allowed
# includes, and fails, naming the file, on each kind of wrong include.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
check=$here/scripts/check-layers.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A tree with one file per layer, each including the one below it.
make_tree() {  # dir
  mkdir -p "$1"/{platform,toolkit,contest,labels} "$1"/logger/{log,keyer,rules,outputs,rig,commands,app}
  echo '#pragma once' > "$1/platform/p.h"
  printf '#include "platform/p.h"\n#include <vector>\n' > "$1/toolkit/t.h"
  echo '#include "toolkit/t.h"' > "$1/contest/c.h"
  echo '#include "contest/c.h"' > "$1/labels/l.cpp"
  echo '#include "contest/c.h"' > "$1/logger/log/g.h"
  echo '#include "logger/log/g.h"' > "$1/logger/keyer/k.h"
  echo '#include "logger/keyer/k.h"' > "$1/logger/rules/r.h"
  echo '#include "logger/rules/r.h"' > "$1/logger/outputs/o.h"
  echo '#include "logger/rules/r.h"' > "$1/logger/rig/g.h"
  printf '#include "logger/outputs/o.h"\n#include "logger/rig/g.h"\n' > "$1/logger/commands/m.h"
  printf '#include "logger/commands/m.h"\n#include "m2.h"\n' > "$1/logger/app/a.cpp"
}

make_tree "$work/good"
bash "$check" "$work/good" > "$work/out" || fail "allowed includes refused: $(cat "$work/out")"
bash "$check" "$here" > "$work/out" || fail "this checkout: $(cat "$work/out")"

# Each row: the file, the line added to it, why it is wrong.
rows=(
  'logger/log/g.h|#include "logger/keyer/k.h"|a module includes a layer above it'
  'contest/c.h|#include "logger/log/g.h"|the contest library includes the logger'
  'logger/outputs/o.h|#include "logger/rig/g.h"|sideways between outputs and rig'
  'labels/l.cpp|#include "logger/log/g.h"|the label printer includes the logger'
  'logger/keyer/k.h|  #  include "logger/app/a.h"|an include written with blanks'
  'platform/p.h|#include "tests/logger/app/scenario.h"|a test header in the program'
  'logger/core/x.cpp|int x;|a source outside the layer folders'
)
n=0
for row in "${rows[@]}"; do
  IFS='|' read -r file line why <<< "$row"
  n=$((n + 1))
  tree=$work/bad$n
  make_tree "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  echo "$line" >> "$tree/$file"
  if bash "$check" "$tree" > "$work/out"; then
    fail "$why: passed"
  elif ! grep -q "^$file" "$work/out"; then
    fail "$why: the report does not name $file: $(cat "$work/out")"
  fi
done

[ "$failures" -eq 0 ] && echo "layer check: all cases as expected"
exit $((failures > 0))
