#!/usr/bin/env bash
# Installs the Debian packages that are missing, in two sets:
#   --build    what building and running the two programs needs (the demo,
#              a user's own build)
#   --package  the build set and the tools that make the Debian package
#   (none)     everything: the build set, the packaging tools and what the
#              tests, checks and benchmarks add, with the test readers from npm
# Runs apt-get only when something is missing.
set -euo pipefail

set_name=all
case "${1:-}" in
  --build) set_name=build ;;
  --package) set_name=package ;;
  "") ;;
  *) echo "usage: $0 [--build | --package]" >&2; exit 2 ;;
esac

# Building and running: compilers, and the libraries the programs link.
build_packages=(
  cmake ninja-build g++ pkg-config                             # build
  libncurses-dev                                               # terminal screen
  libasound2-dev                                               # sidetone (ALSA; the library is loaded at the first tone)
  libcairo2-dev fonts-dejavu-core                              # QSL label sheets as PDF, monospace font
  libsystemd-dev                                               # real-time priority from RealtimeKit (sd-bus)
  libhamlib-dev                                                # radios opened directly, CW through the radio's keyer
  libmosquitto-dev mosquitto                                   # station network: MQTT client library; the broker (demo --station, tests)
)

# Making the Debian package: dpkg-shlibdeps (dpkg-dev) and file compute its
# library dependencies from the binaries.
package_packages=(
  dpkg-dev file                                                # the package's library dependencies
)

# What the tests, checks and benchmarks add.
test_packages=(
  clang libclang-rt-14-dev                                     # sanitizers, libFuzzer, thread-safety analysis
  clang-format clang-tidy                                      # format and static checks in scripts/test.sh
  alsa-utils                                                   # sidetone tests
  libgtest-dev libgmock-dev libbenchmark-dev                   # tests, benchmarks
  tmux python3-pyte sox                                        # end-to-end tests, sound analysis
  trustedqsl                                                   # its library reads the Cabrillo export in a test
  libhamlib-utils                                              # rig control: rigctld, and rigctl for the tests
  poppler-utils                                                # label sheet tests: pdftotext, pdfinfo, pdftoppm
  cups-daemon cups-client                                      # print queues: a private CUPS raw queue in the label tests
  dbus-daemon                                                  # the RealtimeKit test's private bus
  dbus-bin                                                     # dbus-send: bench/with_rtkit.sh waits for the daemons' bus names
  rtkit polkitd                                                # the RealtimeKit daemon and its authority, run privately by its test
  lintian                                                      # checks the Debian package
  mosquitto-clients                                            # station network tests: mosquitto_pub and mosquitto_sub play the other computers
  openssl                                                      # station network TLS test: its own authority and broker certificate
  stress-ng                                                    # memory pressure beside the keying benchmarks (keyer thread page faults)
)

packages=("${build_packages[@]}")
case $set_name in
  package) packages+=("${package_packages[@]}") ;;
  all) packages+=("${package_packages[@]}" "${test_packages[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

[ "$set_name" = all ] && ! command -v npm >/dev/null && missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$set_name" = all ] || exit 0

# The independent ADIF and Cabrillo readers the export tests check the files
# with, from the npm registry at the versions of their lock file, into
# build/npm of this tree (nothing global).
readers=$(cd "$(dirname "$0")/.." && pwd)/tests/logger/outputs/readers
npm_dir=$(cd "$(dirname "$0")/.." && pwd)/build/npm
if ! cmp -s "$readers/package-lock.json" "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  mkdir -p "$npm_dir"
  cp "$readers/package.json" "$readers/package-lock.json" "$npm_dir/"
  npm ci --prefix "$npm_dir" --no-audit --no-fund --loglevel=error
fi
