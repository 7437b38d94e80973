#!/usr/bin/env bash
# Installs what is missing, builds, and starts the logger in a ready demo
# contest folder (demo/) whose port file uses simulated ports, so nothing real
# is keyed. Arguments are passed to the logger.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh
cmake -S "$root" -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)"

if [ ! -x build/release/morlik ]; then
  echo "Built the platform and toolkit; the logger itself (morlik) is not part of this version yet."
  echo "Try the terminal check instead: build/release/keytest"
  exit 0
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
exec "$root/build/release/morlik" "$@"
