#!/usr/bin/env bash
# The Debian package as a user gets it, in CI (which runs as root): apt-get
# installs it, `morlik` starts from the PATH in a contest folder elsewhere,
# a new contest is set up, one QSO logged and the program quit; apt-get
# remove then takes the package away, leaving the machine as it was found.
# Outside CI it is skipped, since it changes the machine's /usr.
#   usage: package_install.sh BUILD_DIR
set -u

build=${1:?usage: package_install.sh BUILD_DIR}
if [ "${CI:-}" != "true" ]; then
  echo "SKIP: installs the package system-wide with apt-get; runs only in CI (CI=true, as root)"
  exit 77
fi
[ "$(id -u)" -eq 0 ] || { echo "FAIL: CI runs as root, this runs as $(id -un) and cannot install the package"; exit 1; }
# shellcheck source=lib/setup.sh
. "$(dirname "$0")/lib/setup.sh" package_install "$build" morlik cpack dpkg-deb dpkg-shlibdeps file apt-get
if dpkg-query -W -f='${Status}' morlik 2>/dev/null | grep -q 'install ok installed'; then
  echo "FAIL: a morlik package is installed already; this test would replace and remove it"
  exit 1
fi
build=$(cd "$build" && pwd)
# shellcheck source=lib/package.sh
. "$here/lib/package.sh"
installed=0
remove() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 remove -y -qq morlik > "$work/remove.log" 2>&1; }
at_exit '[ "$installed" -eq 0 ] || remove'

make_package
(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y -qq \
  --no-install-recommends "./$(basename "$deb")") > "$work/install.log" 2>&1 \
  || { echo "FAIL: apt-get install failed:"; cat "$work/install.log"; exit 1; }
installed=1
[ "$(command -v morlik)" = /usr/bin/morlik ] || { echo "FAIL: morlik is not /usr/bin/morlik on the PATH: $(command -v morlik)"; exit 1; }
[ -f /usr/share/man/man1/morlik-qsl.1.gz ] || { echo "FAIL: the manual page of morlik-qsl is not installed"; exit 1; }

mkdir "$work/contest"
printf 'COM1=sim\nLPT1=sim\n' > "$work/contest/PORTS.CFG"
start_pane "cd $(printf '%q' "$work/contest") && morlik VARN; echo EXIT-\$?; sleep 60"
set_up_new_contest VARN
qso 1 pa1aa Enter Enter Enter nh Enter
wait_entry_line 2 || fail "the entry line did not move on to QSO 2"
tm send-keys M-x
wait_for "Are you sure ?" || fail "Alt-X shows no quit dialog"
tm send-keys y
wait_for "EXIT-0" || fail "the quit did not end the program with exit code 0"
[ "$(stat -c %s "$work/contest/VARN.LOG")" -eq 55 ] || fail "VARN.LOG does not hold the one QSO"

remove || { echo "FAIL: apt-get remove failed:"; cat "$work/remove.log"; exit 1; }
installed=0
[ ! -e /usr/bin/morlik ] || { echo "FAIL: /usr/bin/morlik is still there after apt-get remove"; exit 1; }
echo "package install: ok"
