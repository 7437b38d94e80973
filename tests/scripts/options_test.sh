#!/usr/bin/env bash
# morlik and morlik-qsl: --help and --version answer on standard output with exit code 0
# without a terminal (standard input and output are no terminal here); an
# unknown option is refused on standard error with exit code 2; cmake
# --install puts the programs and both manual pages in place.
#   options_test.sh BUILD_DIR
set -uo pipefail
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each row: program, arguments, exit code, text expected on stdout (or stderr
# when the code is not 0).
rows=(
  'morlik|--help|0|Usage: morlik [CONTEST]'
  'morlik|-h|0|Usage: morlik [CONTEST]'
  'morlik|--version|0|morlik 1.0'
  'morlik|--version VARN|0|morlik 1.0'
  'morlik|--frobnicate|2|morlik: unknown option --frobnicate'
  'morlik-qsl|--help|0|Usage: morlik-qsl'
  'morlik-qsl|--version|0|morlik-qsl 1.0'
  'morlik-qsl|--frobnicate|2|morlik-qsl: unknown option --frobnicate'
)
for row in "${rows[@]}"; do
  IFS='|' read -r program args code text <<< "$row"
  # shellcheck disable=SC2086
  timeout 10 "$1/$program" $args < /dev/null > "$out" 2> "$err"
  got=$?
  [ "$got" -eq "$code" ] || fail "$program $args: exit code $got, not $code ($(cat "$err"))"
  where=$out
  [ "$code" -eq 0 ] || where=$err
  grep -qF -- "$text" "$where" || fail "$program $args: \"$text\" missing"
  if [ "$code" -eq 0 ] && [ -s "$err" ]; then fail "$program $args wrote to stderr: $(cat "$err")"; fi
done

# cmake --install puts the programs and both manual pages in place.
prefix=$(mktemp -d)
trap 'rm -f "$out" "$err"; rm -rf "$prefix"' EXIT
if cmake --install "$1" --prefix "$prefix" > "$out" 2>&1; then
  [ -x "$prefix/bin/morlik" ] || fail "cmake --install: no bin/morlik"
  [ -x "$prefix/bin/morlik-qsl" ] || fail "cmake --install: no bin/morlik-qsl"
  for page in morlik morlik-qsl; do
    for section in KEYS 'SEE ALSO'; do
      zcat "$prefix/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^\.SH $section" ||
        fail "cmake --install: no share/man/man1/$page.1.gz with $section"
    done
  done
else
  fail "cmake --install: $(cat "$out")"
fi
[ "$failures" -eq 0 ] && echo "options of both programs: all cases as expected"
exit $((failures > 0))
