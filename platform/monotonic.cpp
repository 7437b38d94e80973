// The monotonic clock and sleeps to a point of it; see monotonic.h.
#include "platform/monotonic.h"

#include <cerrno>
#include <ctime>

namespace monotonic {

namespace {
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
}

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t ns) {
  const timespec ts{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
  // The deadline is absolute, so restarting after a signal adds no delay.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace monotonic
