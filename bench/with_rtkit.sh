#!/usr/bin/env bash
# Runs COMMAND with a RealtimeKit to ask: starts a private dbus-daemon (its own
# config and socket in a temporary folder) standing in for the system bus,
# polkitd (the authority rtkit-daemon asks) and rtkit-daemon on it, runs
# COMMAND with DBUS_SYSTEM_BUS_ADDRESS pointing there, then stops the three
# daemons and removes the folder, also when COMMAND fails or on Ctrl-C.
#   usage: with_rtkit.sh COMMAND [ARGS...]
# e.g. bench/with_rtkit.sh build/release/bench/keyer_bench --ways rtkit
# Run as root: the daemons need it, and the authority grants root's requests
# without a rule (a user outside a login session would be refused).
# rtkit-daemon grants SCHED_FIFO up to MORLIK_RTKIT_MAX_PRIORITY (default 50,
# what the keyer thread asks; a desktop's rtkit grants 20), without its
# watchdog, which would act on every real-time thread of the machine.
# Prints what rtkit-daemon granted or refused after COMMAND, and exits with
# COMMAND's status.
set -u
[ $# -gt 0 ] || { echo "usage: with_rtkit.sh COMMAND [ARGS...]" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "with_rtkit.sh: run it as root (the daemons need it)" >&2; exit 2; }

dbus_daemon=/usr/bin/dbus-daemon
dbus_send=/usr/bin/dbus-send
polkitd=/usr/lib/polkit-1/polkitd
rtkit_daemon=/usr/libexec/rtkit-daemon
for tool in "$dbus_daemon" "$dbus_send" "$polkitd" "$rtkit_daemon"; do
  [ -x "$tool" ] || { echo "with_rtkit.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done
max=${MORLIK_RTKIT_MAX_PRIORITY:-50}
case $max in
  [1-9] | [1-8][0-9] | 9[0-8]) ;;
  *) echo "with_rtkit.sh: MORLIK_RTKIT_MAX_PRIORITY must be 1 to 98" >&2; exit 2 ;;
esac

work=$(mktemp -d /tmp/morlik-with-rtkit-XXXXXX) || exit 1
chmod 755 "$work"  # polkitd leaves root and must still reach the socket
log=$work/daemons.log
address=unix:path=$work/bus
pids=()
# shellcheck disable=SC2317  # run by the trap
stop() {
  # The last started first, so that the bus goes last.
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  pids=()
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

fail() {
  echo "with_rtkit.sh: $1; the daemons' output:" >&2
  cat "$log" >&2
  exit 1
}

# Whether NAME has an owner on the private bus (false while the bus does not answer).
has_owner() {
  "$dbus_send" --bus="$address" --print-reply=literal --dest=org.freedesktop.DBus \
    /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q true
}

# Polls until the daemon started last holds NAME, for at most 10 s; fails
# at once if that daemon has ended.
wait_for_name() {
  local end=$((SECONDS + 10)) pid=${pids[-1]}
  until has_owner "$1"; do
    kill -0 "$pid" 2>/dev/null || fail "$2 ended at start"
    [ "$SECONDS" -lt "$end" ] || fail "$2 did not take the name $1 within 10 s"
    sleep 0.02
  done
}

cat > "$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>$address</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
EOF

"$dbus_daemon" --nofork --nopidfile --config-file="$work/bus.conf" </dev/null >>"$log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.DBus dbus-daemon
export DBUS_SYSTEM_BUS_ADDRESS=$address

"$polkitd" --no-debug </dev/null >>"$log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.PolicyKit1 polkitd

# As root, neither chrooted nor limited, so that it can act on COMMAND's
# threads; its own priority (default 21) must lie above what it grants.
"$rtkit_daemon" --stderr --no-canary --no-drop-privileges --no-chroot --no-limit-resources \
  --scheduling-policy=FIFO --max-realtime-priority="$max" --our-realtime-priority=$((max > 20 ? max + 1 : 21)) \
  --rttime-usec-max=200000 \
  </dev/null >>"$log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.RealtimeKit1 rtkit-daemon

if [ "$max" -lt 50 ]; then
  echo "with_rtkit.sh: rtkit-daemon grants SCHED_FIFO $max at most (the keyer thread asks 50)"
else
  echo "with_rtkit.sh: rtkit-daemon grants SCHED_FIFO up to $max"
fi
"$@"
status=$?
grep -h '^rtkit-daemon\[' "$log" | grep -v 'Running\.\|Supervising'  # what it granted or refused
exit "$status"
