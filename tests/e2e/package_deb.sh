#!/usr/bin/env bash
# The Debian package CPack makes from this build: both programs under
# /usr/bin with their gzipped manual pages, the README, docs and copyright
# under /usr/share/doc/morlik, nothing elsewhere (no /usr/local); the
# libraries and the font declared. Extracted with dpkg-deb, both programs
# answer --help and --version from there. lintian finds no error in a build
# without sanitizers (what scripts/package.sh makes).
#   usage: package_deb.sh BUILD_DIR
set -u

. "$(dirname "$0")/lib/folder.sh" "${1:-}" cpack dpkg-deb dpkg-shlibdeps file lintian
# shellcheck source=lib/package.sh
. "$here/lib/package.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

make_package
version=$(project_version)
[ "$(basename "$deb")" = "morlik_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $(basename "$deb")"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/morlik ./usr/bin/morlik-qsl \
  ./usr/share/man/man1/morlik.1.gz ./usr/share/man/man1/morlik-qsl.1.gz \
  ./usr/share/doc/morlik/README.md ./usr/share/doc/morlik/keys.md \
  ./usr/share/doc/morlik/copyright ./usr/share/doc/morlik/changelog.gz; do
  grep -qxF "$path" <<< "$contents" || fail "the package holds no $path"
done
outside=$(grep -vE '^\./(usr/((bin|share)/.*)?)?$' <<< "$contents")
[ -z "$outside" ] || fail "the package installs outside /usr/bin and /usr/share: $outside"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libncursesw6 libasound2 libcairo2 libsystemd0 libhamlib4 libmosquitto1 fonts-dejavu-core; do
  grep -qE "(^|, )$package( |,|$)" <<< "$depends" || fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
for program in morlik morlik-qsl; do
  out=$("$work/root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $out"
  [ "$out" = "$program $version" ] || fail "$program --version says: $out"
  out=$("$work/root/usr/bin/$program" --help 2>&1) || fail "$program --help failed: $out"
  grep -q "^Usage: $program" <<< "$out" || fail "$program --help says: $out"
done

if [ -z "$(sed -n 's/^MORLIK_SANITIZE:STRING=//p' "$build/CMakeCache.txt")" ]; then
  lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1 || fail "lintian reports errors: $(cat "$work/lintian.log")"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "package: ok"
