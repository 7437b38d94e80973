#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, if
# any is missing. Runs apt-get only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config   # build, sanitizers, libFuzzer
  clang-format clang-tidy                                      # format and static checks in scripts/test.sh
  libncurses-dev                                               # terminal screen
  libasound2-dev alsa-utils                                    # sidetone (ALSA)
  libgtest-dev libgmock-dev libbenchmark-dev                   # tests, benchmarks
  tmux python3-pyte sox                                        # end-to-end tests, sound analysis
  trustedqsl                                                   # its library reads the Cabrillo export in a test
  libhamlib-utils                                              # rig control: rigctld, and rigctl for the tests
  libcairo2-dev fonts-dejavu-core                              # QSL label sheets as PDF, monospace font
  poppler-utils                                                # label sheet tests: pdftotext, pdfinfo, pdftoppm
  cups-daemon cups-client                                      # print queues: a private CUPS raw queue in the label tests
  libsystemd-dev dbus-daemon                                   # real-time priority from RealtimeKit (sd-bus); its test's private bus
  rtkit polkitd                                                # the RealtimeKit daemon and its authority, run privately by its test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

command -v npm >/dev/null || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
fi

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
