#!/usr/bin/env bash
# Installs what is missing, builds, and starts the logger in a ready demo
# contest folder (demo/) whose port file uses simulated ports, so nothing real
# is keyed. The folder has its own contest, DEMO, ready to log in; an
# existing demo log or parameter file is never overwritten. Arguments, when
# given, are passed to the logger instead of the contest name DEMO.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S "$root" -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"

if [ ! -x build/release/morlik ]; then
  echo "The build did not produce build/release/morlik." >&2
  exit 1
fi

mkdir -p demo
cd demo
if [ ! -f PORTS.CFG ]; then
  cat > PORTS.CFG <<'CFG'
# Demo ports: simulated, every key-line change is written to the .key files.
COM1=sim:COM1.key
COM2=sim:COM2.key
LPT1=sim:LPT1.key
PRN1=file:PRINTER.OUT
CFG
fi
if [ ! -f DEMO.PAR ]; then
  # The parameter file as the contest set-up writes it: station, mode,
  # operator, two addresses, class, keying port (COM1: 3F8h + 4 = 1020), the
  # twelve CW memories, contest time, acceleration and the database switch.
  call=PA0MOR
  lines=(
    "$call" "CW" "DEMO OPERATOR" "" "" "SOSB" "1020"
    "CQ TEST  $call  $call" "" "TU  $call" "$call" "" "QRZ ? $call" "RST?" "?" "SRI QSO B4 " "%1 %2 %3" "" ""
    "0" "0" "FALSE"
  )
  printf '%s\r\n' "${lines[@]}" > DEMO.PAR.tmp && mv DEMO.PAR.tmp DEMO.PAR
fi
if [ "$#" -eq 0 ]; then
  set -- DEMO
fi
exec "$root/build/release/morlik" "$@"
