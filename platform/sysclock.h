// Time as the rest of the platform sees it: a monotonic clock for waits and
// timestamps, and the system's UTC clock. They come from the clock installed,
// the system's unless another is put in its place (the headless machine's
// fake, which a test sets and advances, and whose waits advance it instead of
// sleeping).
#pragma once

#include <cstdint>

namespace sysclock {

std::int64_t MonotonicNs();
std::int64_t UtcNs();  // nanoseconds since 1970-01-01 00:00:00 UTC

// Waits (Pause, WaitMs): sleeps on the system's clock, advances a fake one.
void SleepNs(std::int64_t ns);

// A source of time.
struct Clock {
  std::int64_t (*monotonic_ns)();
  std::int64_t (*utc_ns)();
  void (*sleep_ns)(std::int64_t ns);
};
const Clock* SystemClock();
// Returns the clock installed before. Any thread may read the time meanwhile;
// a clock stays valid for as long as the program runs.
const Clock* UseClock(const Clock* clock);

}  // namespace sysclock
