#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need, if
# any is missing. Runs apt-get only when something is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev pkg-config   # build, sanitizers, libFuzzer
  libncurses-dev                                               # terminal screen
  libasound2-dev alsa-utils                                    # sidetone (ALSA)
  libgtest-dev libgmock-dev libbenchmark-dev                   # tests, benchmarks
  tmux python3-pyte sox                                        # end-to-end tests, sound analysis
  trustedqsl                                                   # its library reads the Cabrillo export in a test
  libhamlib-utils                                              # rig control: rigctld, and rigctl for the tests
  libcairo2-dev fonts-dejavu-core                              # QSL label sheets as PDF, monospace font
  poppler-utils                                                # label sheet tests: pdftotext, pdfinfo, pdftoppm
  cups-daemon cups-client                                      # print queues (labels through a private CUPS in tests)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}"
