#!/usr/bin/env bash
# The demo script's folder: a fresh one gets the port file, the parameter
# file and, for the label printer, a log of twelve QSOs; a log the logger
# left empty (a demo run without QSOs) is filled too, and a log with QSOs is
# never touched; only the build set is installed. The install, the build and
# the two programs are stand-ins here: the programs only note their folder,
# their arguments and the log's size.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build/release" "$work/bin"
cp "$here/scripts/demo.sh" "$tree/scripts/demo.sh"
printf '#!/bin/sh\necho "$*" > "%s/deps"\n' "$work" > "$tree/scripts/install-deps.sh"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/cmake"
for program in morlik morlik-qsl; do
  cat > "$tree/build/release/$program" <<EOF
#!/bin/sh
size=\$(stat -c %s DEMO.LOG 2>/dev/null || echo none)
echo "$program \$(basename "\$(pwd)") log=\$size \$*" > "$work/ran"
EOF
done
chmod +x "$tree/scripts/install-deps.sh" "$work/bin/cmake" "$tree/build/release/"*

demo() {  # arguments of demo.sh; what the program noted lands in $work/ran
  rm -f "$work/ran"
  PATH="$work/bin:$PATH" bash "$tree/scripts/demo.sh" "$@" > "$work/out" 2>&1 || fail "demo.sh $* failed: $(cat "$work/out")"
}
ran() { cat "$work/ran" 2>/dev/null; }

demo_log_size=$((12 * 55))

# A fresh folder: the logger in contest DEMO, with its ports and parameters.
demo
[ "$(ran)" = "morlik demo log=none DEMO" ] || fail "a fresh demo started: $(ran)"
grep -q '^COM1=sim:COM1.key' "$tree/demo/PORTS.CFG" || fail "no simulated COM1 in the demo port file"
[ "$(sed -n 1p "$tree/demo/DEMO.PAR")" = $'PA0MOR\r' ] || fail "DEMO.PAR does not start with the demo call"
[ "$(wc -l < "$tree/demo/DEMO.PAR")" -eq 22 ] || fail "DEMO.PAR has not 22 lines"
# The demo installs only what building and running needs, not the test set.
[ "$(cat "$work/deps")" = "--build" ] || fail "demo.sh installs with: $(cat "$work/deps")"

# The labels on a folder whose logger run logged nothing (an empty log).
: > "$tree/demo/DEMO.LOG"
demo --labels
[ "$(ran)" = "morlik-qsl demo log=$demo_log_size " ] || fail "labels on an empty demo log: $(ran)"

# The labels again: the log is kept as it is.
printf 'x%.0s' $(seq 55) > "$tree/demo/DEMO.LOG"
demo --labels
[ "$(ran)" = "morlik-qsl demo log=55 " ] || fail "a demo log with a QSO was rewritten: $(ran)"

# Arguments go to the logger instead of DEMO.
demo OTHER
[ "$(ran)" = "morlik demo log=55 OTHER" ] || fail "arguments not passed on: $(ran)"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "demo script: ok"
