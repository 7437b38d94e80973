#!/usr/bin/env bash
# Checks that every include points down the layers or within its own folder:
#   platform -> toolkit -> contest -> logger/log -> logger/keyer -> logger/rules
#   -> logger/outputs, logger/rig -> logger/net -> logger/commands -> logger/app
# and the label printer (labels) on platform, toolkit and contest only.
# Prints each include that breaks this and fails; a source file under logger/
# outside these folders fails too.
#   check-layers.sh [ROOT]   the tree to check (default: this checkout)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The folders a folder may include from, itself first.
allowed() {
  local base="platform toolkit contest"
  local logger="logger/log logger/keyer logger/rules"
  case $1 in
    platform) echo "platform" ;;
    toolkit) echo "toolkit platform" ;;
    contest) echo "contest platform toolkit" ;;
    labels) echo "labels $base" ;;
    logger/log) echo "logger/log $base" ;;
    logger/keyer) echo "logger/keyer $base logger/log" ;;
    logger/rules) echo "logger/rules $base logger/log logger/keyer" ;;
    logger/outputs) echo "logger/outputs $base $logger" ;;
    logger/rig) echo "logger/rig $base $logger" ;;
    logger/net) echo "logger/net $base $logger logger/outputs logger/rig" ;;
    logger/commands) echo "logger/commands $base $logger logger/outputs logger/rig logger/net" ;;
    logger/app) echo "logger/app $base $logger logger/outputs logger/rig logger/net logger/commands" ;;
    *) echo "" ;;
  esac
}

# platform/x.h -> platform; logger/keyer/x.h -> logger/keyer.
folder_of() {
  case $1 in
    logger/*/*) local rest=${1#logger/}; echo "logger/${rest%%/*}" ;;
    */*) echo "${1%%/*}" ;;
    *) echo "" ;;
  esac
}

failed=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  may=$(allowed "$from")
  if [ -z "$may" ]; then
    echo "$file: not in a layer folder"
    failed=1
    continue
  fi
  while IFS=: read -r line target; do
    [[ $target == */* ]] || continue  # a header beside the file
    to=$(folder_of "$target")
    if [[ " $may " != *" $to "* ]]; then
      echo "$file:$line: includes \"$target\": $from may not use $to"
      failed=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(find platform toolkit contest labels logger -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) 2>/dev/null | sort)

if [ "$failed" -ne 0 ]; then
  echo "Layer check failed: an include points up or sideways."
  exit 1
fi
echo "Layer check passed."
