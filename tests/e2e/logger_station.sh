#!/usr/bin/env bash
# End-to-end test of the station network: three loggers (A, B, C), each in
# its own folder and tmux window of one private tmux server, on a private
# mosquitto (127.0.0.1, a free port, its own config and persistence folder).
# C reaches the broker through a TCP proxy this test starts and stops. A QSO
# on A is a dupe on B; a province A worked is no new multiplier for C; then
# the faults: C cut off while all three log, the broker killed with kill -9
# and restarted, B killed with kill -9 right after a QSO and started again,
# C started while the broker is down. After each fault all three show the
# same QSO count and score, and each log holds its own QSOs only.
#   usage: logger_station.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/setup.sh" station "${1:-}" morlik python3
mosquitto=$(command -v mosquitto || echo /usr/sbin/mosquitto)
[ -x "$mosquitto" ] || mosquitto=mosquitto
require_tools "$mosquitto"
broker_pid=
proxy_pid=
stop_broker() { [ -n "$broker_pid" ] && kill -9 "$broker_pid" 2>/dev/null && wait "$broker_pid" 2>/dev/null; broker_pid=; }
stop_proxy() { [ -n "$proxy_pid" ] && kill -9 "$proxy_pid" 2>/dev/null && wait "$proxy_pid" 2>/dev/null; proxy_pid=; }
# At exit the proxy and the broker stop; then the loggers end with the tmux
# server (they save their files when their terminal goes), before the
# folder goes.
at_exit stop_broker
at_exit stop_proxy

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port=$(free_port)
proxy_port=$(free_port)
mkdir -p "$work/broker"
cat > "$work/broker/mosquitto.conf" <<EOF
listener $port 127.0.0.1
allow_anonymous true
persistence true
persistence_location $work/broker/
autosave_interval 60
log_dest none
user $(id -un)
EOF
accepts() { python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', $1), 0.2)" 2>/dev/null; }
start_broker() {
  "$mosquitto" -c "$work/broker/mosquitto.conf" >/dev/null 2>&1 &
  broker_pid=$!
  local i
  poll 30 accepts "$port" && return 0
  echo "FAIL: mosquitto does not listen on $port"
  exit 1
}
# A TCP proxy for C: killing it cuts C off, as a broken link would.
start_proxy() {
  python3 - "$proxy_port" "$port" <<'PY' &
import socket, sys, threading
listen = socket.socket()
listen.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listen.bind(("127.0.0.1", int(sys.argv[1])))
listen.listen(8)
def pipe(a, b):
    try:
        while True:
            data = a.recv(65536)
            if not data:
                break
            b.sendall(data)
    except OSError:
        pass
    for s in (a, b):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
while True:
    client, _ = listen.accept()
    try:
        server = socket.create_connection(("127.0.0.1", int(sys.argv[2])))
    except OSError:
        client.close()
        continue
    threading.Thread(target=pipe, args=(client, server), daemon=True).start()
    threading.Thread(target=pipe, args=(server, client), daemon=True).start()
PY
  proxy_pid=$!
  local i
  poll 30 accepts "$proxy_port" && return 0
  echo "FAIL: the proxy does not listen"
  exit 1
}

# One folder per computer; C's broker is the proxy.
for s in A B C; do
  mkdir -p "$work/$s"
  p=$port
  [ "$s" = C ] && p=$proxy_port
  printf 'COM1=sim\nNET=127.0.0.1:%s\nSTATION=%s\n' "$p" "$s" > "$work/$s/PORTS.CFG"
  lines=("PA6MOR" "CW" "OP $s" "" "" "MOMB" "1020" "CQ TEST" "" "TU" "" "" "" "" "" "" "" "" "" "0" "0" "FALSE")
  printf '%s\r\n' "${lines[@]}" > "$work/$s/VARN.PAR"
done
run() { echo "cd $(printf '%q' "$work/$1") && exec $(printf '%q' "$bin") VARN"; }

# Screen and keys of one computer (its window of the session st).
scr() { pane=st:$1 screen; }
keys() { local s=$1; shift; pane=st:$s press "$@"; }
fail_at() { echo "FAIL: $2"; echo "--- $1 shows:"; scr "$1"; exit 1; }
wait_on() { pane=st:$1 poll "${3:-30}" on_screen -F -- "$2"; } # computer text [seconds]
wait_re() { pane=st:$1 wait_match "$2"; } # computer regex
start_on() { pane=st:$1 close_start; } # computer: through the help pages and the clock dialog
log_on() { # computer nr call prov: a new QSO on the default band and mode
  wait_re "$1" "^. +$2 +[0-9 ]+ +20 " || fail_at "$1" "no entry line for QSO $2"
  keys "$1" "$3" Enter
  pane=st:$1 wait_idle || fail_at "$1" "the call is not taken"
  keys "$1" Enter Enter "$4" Enter
  wait_re "$1" "^. +$2 [0-9]{4} " || fail_at "$1" "QSO $2 was not logged"
}
# The statistics panel's QSO count and score.
tally() { scr "$1" | sed -n -e 's/.*#QSO  *\([0-9]*\) *$/Q\1/p' -e 's/.*SCORE  *\([0-9]*\) *$/S\1/p' | tr '\n' ' '; }
trials=0
agree() {
  local a
  a=$(tally A)
  [ "$a" = "$(tally B)" ] && [ "$a" = "$(tally C)" ] && [[ "$a" == "Q$1 "* ]]
}
converged() { # expected QSO count: all three agree on it and on the score
  trials=$((trials + 1))
  poll 45 agree "$1" && return 0
  echo "FAIL: the computers disagree after $2: A '$(tally A)' B '$(tally B)' C '$(tally C)' (want $1 QSOs)"
  scr A; scr B; scr C
  exit 1
}

cd "$work" || exit 1
start_broker
start_proxy
tm new-session -d -s st -n A -x 80 -y 25 "$(run A)" \; \
  set -g default-terminal tmux-256color \; set -g status off \; set -g remain-on-exit on \; \
  set -s escape-time 10 || { echo "FAIL: could not start tmux"; exit 1; }
tm new-window -d -t st -n B "$(run B)"
tm new-window -d -t st -n C "$(run C)"
for s in A B C; do start_on "$s"; done
for s in A B C; do wait_on "$s" "NET UP: STATION $s" || fail_at "$s" "the network did not come up"; done

# --- a QSO on A is a dupe on B; A's province is no new multiplier on C ---------------
log_on A 1 pa1aa nh
wait_on B "#QSO           1" || fail_at B "A's QSO is not counted on B"
keys B pa1aa Enter
wait_on B "DUPE:A" || fail_at B "A's QSO is no dupe on B"
keys B Enter Enter nh Enter
wait_re B "^. +1 [0-9]{4} PA1AA " || fail_at B "B's dupe was not logged"
log_on C 1 pa2bb nh
scr C | grep -qE 'PA2BB +20 +[0-9]+ +[0-9]+ +NH +(CW|SSB) +1 +║' || fail_at C "C's QSO should show no new multiplier"
converged 3 "the first QSOs"
scr A | grep -q "SCORE  *2 *$" || fail_at A "one multiplier, two points (B's dupe has none): the score is 2"

# --- C cut off while all three log ----------------------------------------------------
stop_proxy
wait_on C "NET DOWN" || fail_at C "no note when the link was cut"
log_on A 2 pa3cc ut
log_on C 2 pa4dd gr
log_on B 2 pa5ee dr
start_proxy
wait_on C "NET UP: STATION C" 45 || fail_at C "C did not come back"
converged 6 "C was cut off"

# --- the broker killed with kill -9 and restarted --------------------------------------
stop_broker
wait_on A "NET DOWN" || fail_at A "no note when the broker died"
log_on A 3 pa6ff fr
start_broker
converged 7 "the broker was killed"

# --- B killed with kill -9 right after a QSO, started again -----------------------------
# Killed once the QSO shows as logged: keys still on their way to B would be no QSO at all.
log_on B 3 pa7gg zh
b_pid=$(tm display-message -p -t st:B '#{pane_pid}')
kill -9 "$b_pid"
poll 30 none_running "$b_pid" || fail_at B "B does not end on kill -9"
tm respawn-pane -k -t st:B "$(run B)"
start_on B
converged 8 "B was killed"

# --- C started while the broker is down -------------------------------------------------
# C counts a received QSO first and appends it to VARN.NET on a thread of its
# own: killed once the file holds the other computers' six, as the start
# without broker is to count them from there.
net_holds() { [ "$(cut -d'|' -f2,3 "$work/$1/VARN.NET" 2>/dev/null | sort -u | wc -l)" -eq "$2" ]; }
poll 30 net_holds C 6 || fail_at C "VARN.NET of C does not hold the 6 QSOs of A and B"
c_pid=$(tm display-message -p -t st:C '#{pane_pid}')
kill -9 "$c_pid"
stop_broker
poll 30 none_running "$c_pid" || fail_at C "C does not end on kill -9"
tm respawn-pane -k -t st:C "$(run C)"
start_on C
wait_on C "#QSO           8" || fail_at C "C does not count the station's QSOs from VARN.NET with the broker down"
start_broker
converged 8 "C started with the broker down"
log_on C 3 pa8hh ov
converged 9 "C's first QSO after its restart"

# Each log holds its own QSOs only: A 3, B 3, C 3.
for s in A B C; do
  size=$(stat -c %s "$work/$s/VARN.LOG")
  [ "$size" -eq $((3 * 55)) ] || fail_at "$s" "VARN.LOG of $s holds $size bytes, not 3 QSOs"
done
echo "PASS: three computers agree on the QSOs and the score after a cut, a broker kill, a station kill and a start without broker ($trials convergence trials)"
