#!/usr/bin/env bash
# Installs what is missing, checks the includes' layers, the formatting and
# that every header compiles on its own, builds, runs clang-tidy, and runs the
# whole test suite in each build: a normal build with warnings as errors, AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer; a clang build whose
# thread-safety analysis checks the locking; then every fuzz target for a
# bounded time. The normal build's test programs run once more, each in one
# process with its tests in a shuffled order. Any failure fails the run.
#   FUZZ_SECONDS=n   seconds per fuzz target (default 60; 0 skips fuzzing)
#   TEST_BUILDS="release asan tsan clang"   which builds to run
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# Each phase's wall time and CPU time (user and system of the processes it
# waited for), so that a slow run shows where its time went.
ticks=$(getconf CLK_TCK)
phase_name="" phase_wall=0 phase_cpu=0
cpu_ticks() {  # CPU ticks of this shell's waited-for children so far, into $cpu
  local stat
  read -r -a stat < /proc/$$/stat
  cpu=$(( stat[15] + stat[16] ))
}
phase() {  # name: ends the current phase (printing its times) and starts the next
  local cpu
  cpu_ticks
  [ -z "$phase_name" ] ||
    printf -- '-- time: %s: %d s wall, %d s CPU\n' "$phase_name" $(( SECONDS - phase_wall )) $(( (cpu - phase_cpu) / ticks ))
  phase_name=$1 phase_wall=$SECONDS phase_cpu=$cpu
}

phase "install-deps"
bash scripts/install-deps.sh
phase "check-layers, format, headers"
bash scripts/check-layers.sh
bash scripts/check-format.sh
bash scripts/check-headers.sh

jobs=$(nproc)
fuzz_seconds=${FUZZ_SECONDS:-60}
builds=${TEST_BUILDS:-"release asan tsan clang"}

configure_and_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DMORLIK_WERROR=ON -DMORLIK_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_suite() {  # dir, label
  echo "== tests: $2 =="
  local log=$1/ctest-output.txt
  ctest --test-dir "$1" -j "$jobs" --output-on-failure --no-tests=error --timeout 300 | tee "$log"
  # CI installs every tool, so there a skipped test is a missing one.
  if [ "${CI:-}" = "true" ] && grep -q '(Skipped)' "$log"; then
    echo "Tests were skipped in CI:"
    grep '(Skipped)' "$log"
    exit 1
  fi
}

# Every test program once more, its tests in one process in a shuffled order,
# so that a test that depends on another's leftovers fails. The seed is new
# each run (SHUFFLE_SEED=n repeats one) and printed.
run_shuffled() {  # dir
  local seed=${SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))} t
  echo "== tests in one process each, shuffled: seed $seed =="
  for t in "$1"/tests/*_tests; do
    "$t" --gtest_shuffle --gtest_random_seed="$seed" --gtest_brief=1 > "$t.shuffled.txt" 2>&1 || {
      tail -n 40 "$t.shuffled.txt"
      echo "$(basename "$t") failed in a shuffled order: SHUFFLE_SEED=$seed repeats it"
      exit 1
    }
  done
}

for b in $builds; do
  case $b in
    release) phase "release: build"
             configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
             phase "release: clang-tidy"
             bash scripts/check-tidy.sh build/release
             phase "release: tests"
             run_suite build/release "normal build"
             phase "release: shuffled tests"
             run_shuffled build/release ;;
    asan)    phase "asan: build"
             configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DMORLIK_SANITIZE=address -DMORLIK_BENCH=OFF
             phase "asan: tests"
             ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
               run_suite build/asan "AddressSanitizer + UndefinedBehaviorSanitizer" ;;
    tsan)    phase "tsan: build"
             configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DMORLIK_SANITIZE=thread -DMORLIK_BENCH=OFF
             phase "tsan: tests"
             TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build/tsan "ThreadSanitizer" ;;
    clang)   echo "== locking: clang thread-safety analysis =="
             phase "clang: build"
             CC=clang CXX=clang++ configure_and_build build/clang -DCMAKE_BUILD_TYPE=Debug -DMORLIK_BENCH=OFF ;;
  esac
done

if [ "$fuzz_seconds" -gt 0 ]; then
  echo "== fuzzing: ${fuzz_seconds}s per target, $jobs at a time =="
  phase "fuzz: build"
  CC=clang CXX=clang++ configure_and_build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLIK_FUZZ=ON
  phase "fuzz: run"
  shopt -s nullglob
  fuzz_one() {  # target: runs it on its corpus and seeds, output into its log
    local f=$1 name corpus seeds
    name=$(basename "$f")
    corpus=build/fuzz/corpus/$name
    mkdir -p "$corpus"
    seeds=tests/fuzz/seeds/$name
    [ -d "$seeds" ] || seeds=""
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds \
      > "build/fuzz/$name.log" 2>&1
  }
  declare -A running=()
  failed=0
  finish_one() {  # waits for any running target and reports it
    local pid status=0
    wait -n -p pid || status=$?
    if [ "$status" -eq 0 ]; then echo "-- ${running[$pid]}: no findings"; else
      echo "-- ${running[$pid]}: FAILED ($status)"; tail -n 30 "build/fuzz/${running[$pid]}.log"; failed=1
    fi
    unset "running[$pid]"
  }
  for f in build/fuzz/tests/fuzz/*_fuzz; do
    while [ ${#running[@]} -ge "$jobs" ]; do finish_one; done
    fuzz_one "$f" &
    running[$!]=$(basename "$f")
  done
  while [ ${#running[@]} -gt 0 ]; do finish_one; done
  [ "$failed" -eq 0 ] || { echo "A fuzz target found a problem."; exit 1; }
fi
phase ""
cpu_ticks
printf -- '-- time: all: %d s wall, %d s CPU\n' "$SECONDS" $(( cpu / ticks ))
echo "All test runs passed."
