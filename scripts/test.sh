#!/usr/bin/env bash
# Installs what is missing, checks the includes' layers, the formatting and
# that every header compiles on its own, builds, runs clang-tidy, and runs the
# whole test suite in each build: a normal build with warnings as errors, AddressSanitizer with
# UndefinedBehaviorSanitizer, and ThreadSanitizer; a clang build whose
# thread-safety analysis checks the locking of the programs and the tests
# (compiled there, not run) and which holds the fuzz targets; then every fuzz
# target for a bounded time. The normal build's test programs run once more,
# each in one process with its tests twice in shuffled orders. Any failure
# fails the run.
#   FUZZ_SECONDS=n   seconds per fuzz target (0 skips fuzzing); by default
#                    FUZZ_BUDGET is shared out
#   FUZZ_BUDGET=n    seconds the whole fuzzing may take (default 180), with
#                    one target per core at a time: each target gets its share,
#                    at least 20 s and at most 60 s
#   TEST_BUILDS="release asan tsan clang"   which builds to run
#   TEST_JOBS=n      tests run at a time (default twice the cores: most of
#                    them wait on a terminal, a daemon or a timer)
#   SHUFFLE_SEED=n   the seed of the shuffled run, to repeat one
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
test_jobs=${TEST_JOBS:-$(( 2 * jobs ))}
fuzz_seconds=${FUZZ_SECONDS:-}
fuzz_budget=${FUZZ_BUDGET:-180}
builds=${TEST_BUILDS:-"release asan tsan clang"}

configure_and_build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DMORLIK_WERROR=ON -DMORLIK_TESTS=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run_suite() {  # dir, label
  echo "== tests: $2 =="
  local log=$1/ctest-output.txt
  ctest --test-dir "$1" -j "$test_jobs" --output-on-failure --no-tests=error --timeout 300 | tee "$log"
  # CI installs every tool, so there a skipped test is a missing one.
  if [ "${CI:-}" = "true" ] && grep -q '(Skipped)' "$log"; then
    echo "Tests were skipped in CI:"
    grep '(Skipped)' "$log"
    exit 1
  fi
}

# Every test program once more, its tests in one process in a shuffled order
# and then again in another, so that a test that depends on another's
# leftovers, or on its own from the first pass, fails. The seed is new
# each run (SHUFFLE_SEED=n repeats one) and printed. The programs run side by
# side, as many at a time as ctest's tests.
run_shuffled() {  # dir
  local seed=${SHUFFLE_SEED:-$(( (RANDOM * 32768 + RANDOM) % 99999 + 1 ))} t pid status failed=0
  local -A running=()
  echo "== tests in one process each, shuffled: seed $seed =="
  for t in "$1"/tests/*_tests ""; do
    while [ ${#running[@]} -gt 0 ] && { [ -z "$t" ] || [ ${#running[@]} -ge "$test_jobs" ]; }; do
      status=0
      wait -n -p pid "${!running[@]}" || status=$?
      if [ "$status" -ne 0 ]; then
        tail -n 40 "${running[$pid]}.shuffled.txt"
        echo "$(basename "${running[$pid]}") failed in a shuffled order: SHUFFLE_SEED=$seed repeats it"
        failed=1
      fi
      unset "running[$pid]"
    done
    [ -n "$t" ] || break
    "$t" --gtest_shuffle --gtest_repeat=2 --gtest_random_seed="$seed" --gtest_brief=1 > "$t.shuffled.txt" 2>&1 &
    running[$!]=$t
  done
  [ "$failed" -eq 0 ] || exit 1
}

# clang-tidy in the background, in a process group of its own that the
# script's exit ends, also when a test fails first.
tidy_pid=""
trap '[ -z "$tidy_pid" ] || kill -- "-$tidy_pid" 2>/dev/null || true' EXIT
start_tidy() {  # build dir
  setsid -w nice -n 19 bash scripts/check-tidy.sh "$1" > "$1/check-tidy.txt" 2>&1 &
  tidy_pid=$! tidy_log=$1/check-tidy.txt
}
finish_tidy() {
  local status=0
  wait "$tidy_pid" || status=$?
  tidy_pid=""
  cat "$tidy_log"
  [ "$status" -eq 0 ] || exit 1
}

# The one clang build: the thread-safety analysis (with tests ON it also
# compiles the tests) and the fuzz targets.
clang_built=0
build_clang() {  # ON or OFF: whether the tests are compiled too
  CC=clang CXX=clang++ configure_and_build build/clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORLIK_FUZZ=ON \
    -DMORLIK_TESTS="$1"
  clang_built=1
}

for b in $builds; do
  case $b in
    release) phase "release: build"
             configure_and_build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
             # clang-tidy needs only the CPU, the tests mostly wait: it runs
             # beside them at the lowest priority, taking what they leave.
             phase "release: tests, clang-tidy beside them"
             start_tidy build/release
             run_suite build/release "normal build"
             phase "release: shuffled tests, clang-tidy beside them"
             run_shuffled build/release
             phase "release: clang-tidy, the rest"
             finish_tidy ;;
    asan)    phase "asan: build"
             configure_and_build build/asan -DCMAKE_BUILD_TYPE=Debug -DMORLIK_SANITIZE=address -DMORLIK_BENCH=OFF
             phase "asan: tests"
             ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
               run_suite build/asan "AddressSanitizer + UndefinedBehaviorSanitizer" ;;
    tsan)    phase "tsan: build"
             configure_and_build build/tsan -DCMAKE_BUILD_TYPE=Debug -DMORLIK_SANITIZE=thread -DMORLIK_BENCH=OFF
             phase "tsan: tests"
             TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_suite build/tsan "ThreadSanitizer" ;;
    clang)   phase "clang: build"
             echo "== locking: clang thread-safety analysis (programs, tests and fuzz targets) =="
             build_clang ON ;;
  esac
done

if [ "$fuzz_seconds" != 0 ]; then
  if [ "$clang_built" -eq 0 ]; then
    phase "clang: build (fuzz targets only)"
    build_clang OFF
  fi
  shopt -s nullglob
  fuzzers=(build/clang/tests/fuzz/*_fuzz)
  [ ${#fuzzers[@]} -gt 0 ] || { echo "No fuzz targets were built."; exit 1; }
  if [ -z "$fuzz_seconds" ]; then  # the budget shared out over the rounds of one target per core
    rounds=$(( (${#fuzzers[@]} + jobs - 1) / jobs ))
    fuzz_seconds=$(( fuzz_budget / rounds ))
    [ "$fuzz_seconds" -ge 20 ] || fuzz_seconds=20
    [ "$fuzz_seconds" -le 60 ] || fuzz_seconds=60
  fi
  phase "fuzz: run"
  echo "== fuzzing: ${fuzz_seconds}s per target, $jobs at a time =="
  fuzz_one() {  # target: runs it on its corpus and seeds, output into its log
    local f=$1 name corpus seeds
    name=$(basename "$f")
    corpus=build/clang/corpus/$name
    mkdir -p "$corpus"
    seeds=tests/fuzz/seeds/$name
    [ -d "$seeds" ] || seeds=""
    "$f" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" $seeds \
      > "build/clang/$name.log" 2>&1
  }
  declare -A running=()
  failed=0
  finish_one() {  # waits for any running target and reports it
    local pid status=0
    wait -n -p pid "${!running[@]}" || status=$?
    if [ "$status" -eq 0 ]; then echo "-- ${running[$pid]}: no findings"; else
      echo "-- ${running[$pid]}: FAILED ($status)"; tail -n 30 "build/clang/${running[$pid]}.log"; failed=1
    fi
    unset "running[$pid]"
  }
  for f in "${fuzzers[@]}"; do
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
