// The vector table, the port 40h latch, manual ticks, and the keyer thread's
// rules that hold on any machine however loaded: every grid point raised once,
// in order, never early, never inside a foreground section. How punctual the
// ticks are is measured by bench/timer_bench.cpp, not here.
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/headless.h"
#include "platform/sysclock.h"

namespace {

constexpr std::uint16_t kFastReload = 5957;
constexpr std::int64_t kPeriodNs = 4'992'534;  // 5957 / 1,193,182 s, rounded down
constexpr auto kPatience = std::chrono::seconds(20);

class Timer : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    timer::SetIdleHooks(nullptr, nullptr);
  }
  void TearDown() override {
    WriteReload(0xFFFF);
    timer::SetRealTime(false);
    timer::SetIdleHooks(nullptr, nullptr);
    // A handler left in place would run on a later test's keyer thread, on this test's freed state.
    timer::ResetVectors();
    headless::Stop();
  }
  static void WriteReload(std::uint16_t r) {
    timer::WriteReloadByte(static_cast<std::uint8_t>(r & 0xFF));
    timer::WriteReloadByte(static_cast<std::uint8_t>(r >> 8));
  }
  // Waits (bounded) until done() holds; a stuck thread fails instead of hanging.
  template <class Done>
  static bool WaitFor(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!done()) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }
};

// The logger's 08h handler in miniature: ten ticks of eleven stay here, the
// eleventh goes on to the BIOS handler.
int g_divider = 0;
void DividingTick() REQUIRES(timer::keyer_lock) {
  if (++g_divider > 10) {
    g_divider = 0;
    timer::BiosTimerTick();
  }
}

std::atomic<int> g_user_ticks{0};
void CountUserTick() { ++g_user_ticks; }

TEST_F(Timer, ResetVectorsLeavesTheBiosTimerAndEveryOtherVectorEmpty) {
  timer::SetVector(0xFF, CountUserTick);
  timer::SetVector(0x5A, CountUserTick);
  timer::ResetVectors();
  EXPECT_EQ(&timer::BiosTimerTick, timer::GetVector(0x08));
  EXPECT_NE(nullptr, timer::GetVector(0x1C));
  for (int v = 0; v < 256; ++v) {
    if (v == 0x08 || v == 0x1C) continue;
    SCOPED_TRACE(v);
    EXPECT_EQ(nullptr, timer::GetVector(static_cast<std::uint8_t>(v)));
  }
  timer::RaiseInterrupt(0x60);  // empty vector: nothing happens
  timer::RaiseInterrupt(0x1C);  // the BIOS's empty user tick
}

TEST_F(Timer, BiosTimerRaisesTheUserTickThroughTheVector) {
  g_user_ticks = 0;
  timer::SetVector(0x1C, CountUserTick);
  timer::RaiseInterrupt(0x08);
  EXPECT_EQ(1, g_user_ticks);
  g_divider = 0;
  timer::SetVector(0x08, DividingTick);
  timer::FireTicks(110);
  EXPECT_EQ(11, g_user_ticks);  // one in eleven of the manual ticks
}

TEST_F(Timer, ReloadIsTakenLowByteThenHighByte) {
  struct Row {
    std::uint8_t low, high;
    std::uint16_t reload;
    const char* why;
  };
  const Row rows[] = {
      {0x45, 0x17, 0x1745, "5957, the keyer rate"},
      {0xFF, 0xFF, 0xFFFF, "65535, the normal rate"},
      {0x00, 0x00, 0x0000, "0, also the normal rate"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    timer::WriteReloadByte(r.low);
    timer::WriteReloadByte(r.high);
    EXPECT_EQ(r.reload, timer::Reload());
  }
  WriteReload(1000);
  timer::WriteReloadByte(0x45);
  EXPECT_EQ(1000, timer::Reload()) << "a low byte alone changes nothing";
  timer::WriteReloadByte(0x17);
  EXPECT_EQ(kFastReload, timer::Reload());
  EXPECT_EQ(0, timer::KeyerThreadId()) << "manual mode starts no thread";
}

std::atomic<int> g_seen_held{0};
void TickThatProbesTheLock() {
  // Another thread must find the lock taken while a handler runs.
  if (!std::async(std::launch::async, [] {
         if (!timer::TryLock()) return true;
         timer::Unlock();
         return false;
       }).get())
    return;
  ++g_seen_held;
}

TEST_F(Timer, ManualTicksRunUnderTheKeyerLock) {
  g_seen_held = 0;
  timer::SetVector(0x08, TickThatProbesTheLock);
  timer::FireTicks(3);
  EXPECT_EQ(3, g_seen_held);
  if (timer::TryLock())
    timer::Unlock();
  else
    ADD_FAILURE() << "released after the ticks";
}

// What the real-time tests watch from inside the handler.
struct Watch {
  std::atomic<bool> in_guard{false};
  std::atomic<bool> stopped{false};
  std::atomic<int> ticks{0};
  std::atomic<int> overlaps{0};          // handler ran inside a foreground section, or after Stop
  std::atomic<int> repeated{0};          // grid number not above the last: ran twice or backwards
  std::atomic<std::int64_t> skipped{0};  // grid numbers jumped over; must be the counted misses
  std::atomic<int> early{0};             // raised before its grid point
  std::atomic<int> stale{0};             // grid point passed before a foreground section, raised after it
  std::atomic<int> woken_idle{0};        // a tick raised that had nothing to do
  std::int64_t last_index = 0;           // handler side, under the keyer lock
  std::uint64_t last_missed = 0;
  std::atomic<std::int64_t> section_start{0};
};
Watch* g_watch = nullptr;

void WatchingTick() REQUIRES(timer::keyer_lock) {
  Watch& w = *g_watch;
  if (w.in_guard || w.stopped) ++w.overlaps;
  const std::int64_t index = timer::TickIndex();
  if (index <= w.last_index)
    ++w.repeated;
  else
    w.skipped += index - w.last_index - 1;
  w.last_index = index;
  if (sysclock::MonotonicNs() < timer::TickDeadlineNs()) ++w.early;
  if (timer::TickDeadlineNs() <= w.section_start) ++w.stale;
  ++w.ticks;
  DividingTick();
}

class RealTimeTimer : public Timer {
 protected:
  void SetUp() override {
    Timer::SetUp();
    sysclock::UseClock(sysclock::SystemClock());  // the thread runs on the real clock
    g_watch = &watch_;
    g_divider = 0;
    g_user_ticks = 0;
    timer::SetVector(0x08, WatchingTick);
    timer::SetVector(0x1C, CountUserTick);
    timer::SetRealTime(true);
    base_ = timer::Stats();
  }
  // Counts of this test alone.
  timer::TickStats Since() const {
    const timer::TickStats now = timer::Stats();
    return {now.raised - base_.raised, now.missed - base_.missed, now.wakeups - base_.wakeups};
  }
  void TearDown() override {
    timer::Stop();
    watch_.stopped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a live thread would trip the watch
    EXPECT_EQ(0, watch_.overlaps);
    EXPECT_EQ(0, watch_.early);
    EXPECT_EQ(0, watch_.repeated);
    EXPECT_EQ(static_cast<std::int64_t>(Since().missed), watch_.skipped);
    Timer::TearDown();
  }
  // Foreground sections, as the logger's writers take them, until `ticks` handler runs.
  void HoldSectionsUntil(int ticks) {
    ASSERT_TRUE(WaitFor([&] {
      // Grid points passed before Lock() is called must all be raised when it returns.
      const std::int64_t before_lock = sysclock::MonotonicNs();
      timer::Guard guard;
      watch_.in_guard = true;
      watch_.section_start = before_lock;
      std::this_thread::yield();
      watch_.in_guard = false;
      return watch_.ticks >= ticks;
    }));
  }
  Watch watch_;
  timer::TickStats base_;
};

TEST_F(RealTimeTimer, ThreadRaisesTicksOnTheGridAndStopJoinsIt) {
  WriteReload(kFastReload);
  EXPECT_NE(0, timer::KeyerThreadId());
  EXPECT_EQ(0u, timer::PriorityNote().rfind("keyer timer: ", 0)) << timer::PriorityNote();
  HoldSectionsUntil(30);
  EXPECT_GE(g_user_ticks, 2);
  timer::Stop();
  EXPECT_EQ(0, timer::KeyerThreadId());
}

TEST_F(RealTimeTimer, NormalRateStopsTheThreadAndAFastOneStartsItAgain) {
  WriteReload(kFastReload);
  ASSERT_TRUE(WaitFor([&] { return watch_.ticks >= 1; }));
  WriteReload(0xFFFF);
  EXPECT_EQ(0, timer::KeyerThreadId());
  const int before = watch_.ticks;
  watch_.last_index = 0;  // a new grid starts at its first tick
  WriteReload(kFastReload);
  ASSERT_TRUE(WaitFor([&] { return watch_.ticks > before; }));
}

// Idle hooks in miniature: every 20th grid point has work, the ticks between
// are quiet and counted at once (the watch's last index moves with them).
constexpr std::int64_t kWorkEvery = 20;
std::int64_t g_quiet_ticks = 0;
std::atomic<int> g_quiet_calls{0};  // read by the test while the keyer thread counts
std::atomic<int> g_work{0};         // extra work given by the foreground: every tick has work
std::int64_t QuietUntilWork() REQUIRES(timer::keyer_lock) {
  if (g_work > 0) return 0;
  return (kWorkEvery - (g_watch->last_index + 1) % kWorkEvery) % kWorkEvery;
}
void CountQuietTicks(std::int64_t n) REQUIRES(timer::keyer_lock) {
  Watch& w = *g_watch;
  if (w.stopped) ++w.overlaps;
  // The first of them passed before the last foreground section began: it is counted late.
  if (timer::TicksBefore(w.section_start + 1) > 0) ++w.stale;
  g_quiet_ticks += n;
  ++g_quiet_calls;
  w.last_index += n;
}
void WorkingTick() REQUIRES(timer::keyer_lock) {
  if (g_work > 0) --g_work;
  const std::int64_t index = timer::TickIndex();
  if (g_work == 0 && index % kWorkEvery != 0 && index == g_watch->last_index + 1) ++g_watch->woken_idle;
  WatchingTick();
}

class IdleTimer : public RealTimeTimer {
 protected:
  void SetUp() override {
    RealTimeTimer::SetUp();
    g_quiet_ticks = 0;
    g_quiet_calls = 0;
    g_work = 0;
    timer::SetVector(0x08, WorkingTick);
    timer::SetIdleHooks(QuietUntilWork, CountQuietTicks);
  }
};

TEST_F(IdleTimer, QuietTicksAreCountedAtOnceAndOnlyTheTicksWithWorkRaised) {
  WriteReload(kFastReload);
  ASSERT_TRUE(WaitFor([&] { return watch_.ticks >= 8; }));
  timer::Stop();
  const timer::TickStats stats = Since();
  timer::Guard guard;
  EXPECT_GT(g_quiet_calls, 4);
  EXPECT_EQ(0, watch_.woken_idle) << "a quiet tick was raised";
  EXPECT_EQ(static_cast<std::int64_t>(stats.raised), watch_.ticks + g_quiet_ticks)
      << "quiet ticks count as raised";
  EXPECT_LE(static_cast<std::int64_t>(stats.wakeups), watch_.ticks + 2) << "one wake-up per tick with work";
}

TEST_F(IdleTimer, EveryGridPointIsAccountedOnceAndBeforeAnyForegroundSection) {
  const std::int64_t t0 = sysclock::MonotonicNs();
  WriteReload(kFastReload);
  const std::int64_t t1 = sysclock::MonotonicNs();
  HoldSectionsUntil(6);
  const std::int64_t t2 = sysclock::MonotonicNs();
  timer::Stop();
  const std::int64_t t3 = sysclock::MonotonicNs();
  const timer::TickStats stats = Since();
  const auto accounted = static_cast<std::int64_t>(stats.raised + stats.missed);
  // Every grid point up to t2 was raised, counted or given up, none after t3 (grid start lies in t0..t1).
  EXPECT_GE(accounted, (t2 - t1) / kPeriodNs);
  EXPECT_LE(accounted, (t3 - t0) / kPeriodNs + 1);
  EXPECT_LT(static_cast<std::int64_t>(stats.wakeups), accounted / 10) << "quiet ticks were slept past";
  EXPECT_EQ(0, watch_.stale);
}

TEST_F(IdleTimer, WorkGivenDuringAnIdleSleepIsDoneTickByTick) {
  WriteReload(kFastReload);
  ASSERT_TRUE(WaitFor([&] { return g_quiet_calls >= 2; }));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    {
      timer::Guard guard;
      watch_.in_guard = true;
      g_work = 25;
      watch_.in_guard = false;
    }
    if (round % 2) timer::Kick();
    ASSERT_TRUE(WaitFor([] { return g_work == 0; }));
    const int calls = g_quiet_calls;
    ASSERT_TRUE(WaitFor([&] { return g_quiet_calls > calls; }));  // idle again in between
  }
}

TEST_F(Timer, StopIsSafeWithoutAThread) {
  timer::Stop();
  timer::Stop();
  EXPECT_EQ(0, timer::KeyerThreadId());
}

}  // namespace
