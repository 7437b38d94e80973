#!/usr/bin/env bash
# Installs what building and running needs, if missing, builds the two
# programs, and starts the logger in a ready demo contest folder (demo/) whose
# port file uses simulated ports, so nothing real is keyed. The folder has its own contest, DEMO, ready to log in; an
# existing demo log or parameter file is never overwritten. Arguments, when
# given, are passed to the logger instead of the contest name DEMO.
#
# scripts/demo.sh --labels starts the QSL label printer in the same folder
# instead; a demo folder without a log, or with the empty log of a demo run
# that logged nothing, first gets a DEMO.LOG of a few QSOs.
#
# scripts/demo.sh --station starts a private MQTT broker (mosquitto, on
# 127.0.0.1 and a free port) and two computers of one station, A and B, in
# the folders demo/station/A and demo/station/B, as two windows of a tmux
# session: a QSO logged on A is a dupe on B. The broker ends with the session.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh --build
# Only the two programs: the tests need what scripts/test.sh installs.
cmake -S "$root" -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLIK_TESTS=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target morlik morlik-qsl

for program in morlik morlik-qsl; do
  if [ ! -x "build/release/$program" ]; then
    echo "The build did not produce build/release/$program." >&2
    exit 1
  fi
done

mkdir -p demo
cd demo
if [ "${1:-}" = "--station" ]; then
  mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
  mkdir -p station/broker
  port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  {
    echo "listener $port 127.0.0.1"
    echo "allow_anonymous true"
    echo "persistence true"
    echo "persistence_location $(pwd)/station/broker/"
    echo "log_dest file $(pwd)/station/broker/mosquitto.log"
    echo "user $(id -un)"
  } > station/broker/mosquitto.conf
  "$mosquitto" -c station/broker/mosquitto.conf &
  broker=$!
  trap 'kill "$broker" 2>/dev/null' EXIT
  for letter in A B; do
    mkdir -p "station/$letter"
    printf 'COM1=sim\nNET=127.0.0.1:%s\nSTATION=%s\n' "$port" "$letter" > "station/$letter/PORTS.CFG"
    printf '%s\r\n' PA6MOR CW "OPERATOR $letter" "" "" MOMB 1020 "CQ TEST PA6MOR" "" "TU PA6MOR" PA6MOR "" \
      "" "" "" "" "" "" "" 0 0 FALSE > "station/$letter/DEMO.PAR"
  done
  session=morlik-station-$$
  socket=$(pwd)/station/tmux.sock
  tmux -S "$socket" -f /dev/null new-session -d -s "$session" -n A -x 80 -y 25 -c "$(pwd)/station/A" \
    "$root/build/release/morlik DEMO" \; set -g status off \; set -s escape-time 10
  tmux -S "$socket" set -g default-terminal tmux-256color
  tmux -S "$socket" new-window -t "$session" -n B -c "$(pwd)/station/B" "$root/build/release/morlik DEMO"
  tmux -S "$socket" select-window -t "$session:A"
  echo "Two stations of one contest on a private broker (port $port). Log a QSO on A,"
  echo "then type the same call on B: it is a dupe there. Ctrl-b n / Ctrl-b p switch"
  echo "between A and B (inside a tmux of your own: Ctrl-b Ctrl-b n); quit both"
  echo "loggers (Alt-X) to end."
  sleep 2
  tmux -S "$socket" attach -t "$session"
  exit 0
fi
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
# One field of a QSO record: its length byte, the text, zeros up to the size.
field() {
  local text=$1 size=$2
  printf "\\$(printf '%03o' "${#text}")"
  printf '%s' "$text"
  head -c $((size - ${#text})) /dev/zero
}
# A logged QSO as the logger writes it: Nr, date, time, band, call, reports,
# province, mode, the multiplier mark and the point.
qso() {
  local nr=$1 time=$2 band=$3 call=$4 prov=$5 mult=$6
  field "$(printf '%4d' "$nr")" 4
  field 060626 6
  field "$time" 4
  field "$band" 3
  field "$call" 14
  field 599 3
  field 599 3
  field "$prov" 2
  field "CW " 3
  field "$mult" 2
  printf '\001'
}
if [ "${1:-}" = "--labels" ]; then
  if [ ! -s DEMO.LOG ]; then
    {
      qso 1 1201 "80 " PA3ABC NH NH
      qso 2 1203 "80 " PD0XYZ UT UT
      qso 3 1207 "80 " PA1AA NH ""
      qso 4 1215 "40 " PE2BB GR GR
      qso 5 1222 "40 " PI4TUE NB NB
      qso 6 1230 "40 " PA0QRP LB LB
      qso 7 1241 "20 " PB7MN ZH ZH
      qso 8 1250 "20 " PA9XX FR FR
      qso 9 1302 "20 " PG3KL DR DR
      qso 10 1310 "15 " PA5TT OV OV
      qso 11 1318 "15 " PH2AB GD GD
      qso 12 1325 "10 " PA4ZL ZL ZL
    } > DEMO.LOG.tmp && mv DEMO.LOG.tmp DEMO.LOG
  fi
  exec "$root/build/release/morlik-qsl"
fi
if [ "$#" -eq 0 ]; then
  set -- DEMO
fi
exec "$root/build/release/morlik" "$@"
