# A private CUPS for the end-to-end scripts: its own cupsd on a socket in a
# folder of its own, with one raw queue whose backend appends every job to
# a file. Nothing of the system's CUPS is used or changed. Source it, then:
#   start_cups DIR QUEUE OUTFILE   (exports CUPS_SERVER; fails when it cannot)
#   stop_cups
# The clients (lp, lpstat, lpadmin) find the server through CUPS_SERVER.
# Needs pane.sh's poll (setup.sh sources it).

cups_dir=""
cups_pid=""

# The server in folder $1 is up and answers.
cups_answers() { [ -S "$1/cups.sock" ] && lpstat -r >/dev/null 2>&1; }

start_cups() {
  local dir=$1 queue=$2 out=$3
  local cupsd
  cupsd=$(command -v cupsd || echo /usr/sbin/cupsd)
  [ -x "$cupsd" ] || { echo "FAIL: cupsd is not installed (scripts/install-deps.sh installs it)"; return 1; }
  command -v lpadmin >/dev/null || { echo "FAIL: lpadmin is not installed"; return 1; }
  cups_dir=$dir
  mkdir -p "$dir"/{conf,spool,tmp,cache,state,log,bin/backend,out}
  chmod 777 "$dir/out"
  for sub in daemon notifier; do ln -sfn "/usr/lib/cups/$sub" "$dir/bin/$sub"; done
  mkdir -p "$dir/bin/filter"  # raw jobs need no filter
  cat > "$dir/bin/backend/tofile" <<'SH'
#!/bin/sh
# Appends each job to the file named in the device URI (tofile:PATH), and
# the job's content type (application/vnd.cups-raw for a raw job) to PATH.type.
if [ $# -eq 0 ]; then echo 'direct tofile "Unknown" "Append to a file"'; exit 0; fi
out=${DEVICE_URI#tofile:}
echo "${CONTENT_TYPE:-}" >> "$out.type"
if [ -n "$6" ]; then cat "$6" >> "$out"; else cat >> "$out"; fi
SH
  chmod 700 "$dir/bin/backend/tofile"  # 0700: run with the server's own rights
  cat > "$dir/conf/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel info
WebInterface No
Browsing Off
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Location /admin>
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$dir/conf/cups-files.conf" <<CONF
ServerRoot $dir/conf
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin $dir/bin
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF
  "$cupsd" -f -c "$dir/conf/cupsd.conf" -s "$dir/conf/cups-files.conf" >"$dir/log/stdout" 2>&1 &
  cups_pid=$!
  export CUPS_SERVER=$dir/cups.sock
  poll 30 cups_answers "$dir"
  lpstat -r >/dev/null 2>&1 || { echo "FAIL: the private cupsd did not start"; cat "$dir/log/error_log" 2>/dev/null; return 1; }
  lpadmin -p "$queue" -E -v "tofile:$out" || { echo "FAIL: lpadmin could not make the queue $queue"; return 1; }
}

stop_cups() {
  if [ -n "$cups_pid" ]; then
    kill "$cups_pid" 2>/dev/null
    wait "$cups_pid" 2>/dev/null
    cups_pid=""
  fi
}
