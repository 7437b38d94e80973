// The machine's monotonic clock, read directly: for the threads that keep
// real time (keyer, sound) and the terminal's own timeouts. sysclock's
// MonotonicNs is the program's view of it, which a test can replace by a fake.
// Any thread; no allocation.
#pragma once

#include <cstdint>

namespace monotonic {

// CLOCK_MONOTONIC in nanoseconds.
std::int64_t NowNs();

// Sleeps until the monotonic clock reaches ns (absolute), also across signals.
void SleepUntilNs(std::int64_t ns);

}  // namespace monotonic
