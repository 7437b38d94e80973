// The platform's clocks, real or the tests' fake; see sysclock.h.
#include "platform/sysclock.h"

#include <atomic>
#include <ctime>

#include "platform/monotonic.h"

namespace sysclock {

namespace {
std::atomic<bool> g_fake{false};
std::atomic<std::int64_t> g_fake_mono{1'000'000'000};
std::atomic<std::int64_t> g_fake_utc{0};

std::int64_t Read(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
}  // namespace

std::int64_t MonotonicNs() { return g_fake ? g_fake_mono.load() : monotonic::NowNs(); }
std::int64_t UtcNs() { return g_fake ? g_fake_utc.load() : Read(CLOCK_REALTIME); }

void SleepNs(std::int64_t ns) {
  if (ns <= 0) return;
  if (g_fake) {
    AdvanceFakeNs(ns);
    return;
  }
  timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) != 0) {
  }
}

void UseFake(bool on) { g_fake = on; }
bool IsFake() { return g_fake; }
void SetFakeUtcNs(std::int64_t utc_ns) { g_fake_utc = utc_ns; }
void AdvanceFakeNs(std::int64_t ns) {
  g_fake_mono += ns;
  g_fake_utc += ns;
}

}  // namespace sysclock
