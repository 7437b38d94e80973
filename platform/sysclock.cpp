// The platform's clocks: the one installed, the system's by default; see sysclock.h.
#include "platform/sysclock.h"

#include <atomic>
#include <ctime>

#include "platform/monotonic.h"

namespace sysclock {

namespace {

std::int64_t SystemUtcNs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void SystemSleepNs(std::int64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  // A signal that interrupts the sleep leaves the unslept time in ts, so the next round sleeps
  // only the rest.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
  }
}

// Both are constant-initialised, so static initialisers elsewhere can already read the time.
constexpr Clock kSystem{monotonic::NowNs, SystemUtcNs, SystemSleepNs};
std::atomic<const Clock*> g_clock{&kSystem};

}  // namespace

std::int64_t MonotonicNs() { return g_clock.load(std::memory_order_acquire)->monotonic_ns(); }
std::int64_t UtcNs() { return g_clock.load(std::memory_order_acquire)->utc_ns(); }

void SleepNs(std::int64_t ns) {
  // A negative wait would make an invalid timespec, which SystemSleepNs would retry forever.
  if (ns > 0) g_clock.load(std::memory_order_acquire)->sleep_ns(ns);
}

const Clock* SystemClock() { return &kSystem; }
// Pairs with the acquire loads above, so a reader of the new pointer sees its fields filled in;
// they dereference it unchecked, so never null.
const Clock* UseClock(const Clock* clock) { return g_clock.exchange(clock); }

}  // namespace sysclock
