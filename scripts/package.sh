#!/usr/bin/env bash
# Makes the Debian package of both programs, build/morlik_VERSION_ARCH.deb:
# installs what building and packaging need, if missing, builds the programs
# in build/package with Debian's hardening flags (dpkg-buildflags), and lets
# CPack put them, their manual pages and the documentation under /usr.
# Install the result with: sudo apt install ./build/morlik_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/install-deps.sh --package

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS)"; }
cmake -S "$root" -B build/package -G Ninja -DCMAKE_BUILD_TYPE=None \
  -DMORLIK_TESTS=OFF -DMORLIK_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build build/package -j "$(nproc)"

rm -rf build/package/cpack
(cd build/package && cpack -G DEB -B "$root/build/package/cpack" >/dev/null)
shopt -s nullglob
debs=(build/package/cpack/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "CPack made no single package: ${debs[*]}" >&2; exit 1; }
mv "${debs[0]}" build/
echo "build/$(basename "${debs[0]}")"
