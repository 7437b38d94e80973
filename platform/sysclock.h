// Time as the rest of the platform sees it: a monotonic clock for waits and
// timestamps, and the system's UTC clock. Both can be replaced by a fake that a
// test sets and advances (the headless backend); waits then advance it instead
// of sleeping.
#pragma once

#include <cstdint>

namespace sysclock {

std::int64_t MonotonicNs();
std::int64_t UtcNs();  // nanoseconds since 1970-01-01 00:00:00 UTC

// Waits (Pause, WaitMs): sleeps on the real clock, advances the fake one.
void SleepNs(std::int64_t ns);

// Fake clock for tests: while on, MonotonicNs and UtcNs return the set values
// and SleepNs moves both forward.
void UseFake(bool on);
bool IsFake();
void SetFakeUtcNs(std::int64_t utc_ns);
void AdvanceFakeNs(std::int64_t ns);

}  // namespace sysclock
