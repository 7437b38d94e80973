// The timing engine: element lengths, the 10-of-11 split of the fast tick,
// the user tick (clock, running time, F1 loop), install and remove, and the
// real keyer thread running beside a foreground that writes the buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "logger/app/startup.h"
#include "platform/dosclock.h"
#include "platform/sysclock.h"
#include "platform/video.h"
#include "tests/logger/keyer/keying_trace.h"

namespace {

using keyertest::KeyerFixture;

// Most tests here call UserTicks or Step directly, so nothing moves between two checks. The
// install tests fire ticks through the timer instead, and the last test lets the real thread run.
class KeyerEngine : public KeyerFixture {
 protected:
  // Takes the guard anew for each tick, as Step does for the sequencer, so the lock is free
  // between ticks.
  static void UserTicks(int n) {
    for (int i = 0; i < n; ++i) {
      timer::Guard guard;
      UserTick();
    }
  }
  static std::string ClockOnScreen() { return headless::Text(71, 1, 8); }
};

TEST_F(KeyerEngine, ElementLengthsFromSpeedAndWeighting) {
  struct Row {
    int w;
    std::uint16_t dash_ratio;
    double space_ratio;
    ElementLengths expected;
  };
  // At w WPM a dot is 200 / w and a dash is dash_ratio / w, both cut to whole ticks. The gap is
  // space_ratio x 140 / w, rounded. At 22 WPM that is 9.09 -> 9, 27.3 -> 27 and 6.36 -> 6; a space
  // ratio of 1.5 makes the gap 9.545 -> 10. The character gap follows the dash, so a dash ratio of
  // 700 lengthens both to 31.
  const Row rows[] = {
      {10, 600, 1.0, {20, 60, 14, 60}}, {22, 600, 1.0, {9, 27, 6, 27}}, {44, 600, 1.0, {4, 13, 3, 13}},
      {60, 600, 1.0, {3, 10, 2, 10}},   {22, 700, 1.0, {9, 31, 6, 31}}, {22, 600, 1.5, {9, 27, 10, 27}},
      {28, 600, 1.0, {7, 21, 5, 21}},  // 140 / 28 = 5.0 exactly
      {40, 600, 1.0, {5, 15, 4, 15}},  // 3.5 rounds away from zero
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.w << " WPM, dash " << r.dash_ratio << ", space " << r.space_ratio);
    SetDashRatio(r.dash_ratio);
    SetSpaceRatio(r.space_ratio);
    ApplySpeed(static_cast<std::uint8_t>(r.w));
    const ElementLengths l = CurrentElementLengths();
    EXPECT_EQ(r.expected.DotTicks, l.DotTicks);
    EXPECT_EQ(r.expected.DashTicks, l.DashTicks);
    EXPECT_EQ(r.expected.GapTicks, l.GapTicks);
    EXPECT_EQ(r.expected.CharGapTicks, l.CharGapTicks);
  }
}

TEST_F(KeyerEngine, ZeroOrOversizedSpeedFromAFileNeverDivides) {
  ApplySpeed(0);
  EXPECT_EQ(9, CurrentElementLengths().DotTicks) << "a zero speed keeps the lengths";
  SetCwSpeed(0);
  SetCwAccel(0);
  UseSerial();
  // The + costs one tick with the key up and applies speed plus acceleration. With both at zero
  // the old lengths stay, so the E still has its 9 ticks.
  EXPECT_EQ("u1 D9 u30", Send("+E", DtrDown).key);
  // 250 + 10 is kept within a byte: 255 WPM, a dot of no length.
  SetCwSpeed(250);
  SetCwAccel(10);
  const Trace t = Send("+E", DtrDown);
  EXPECT_EQ(0, CurrentElementLengths().DotTicks);
  // Even with a dot of zero ticks the sequencer must move on. If it got stuck, Send would run to
  // its limit of 5000 ticks.
  EXPECT_LT(t.ticks, 10);
  EXPECT_TRUE(CwBufferEmpty());
}

TEST_F(KeyerEngine, TenOfElevenFastTicksRunTheSequencerTheEleventhTheUserTick) {
  InstallKeyer();
  EXPECT_EQ(KeyerTick, timer::GetVector(0x08));
  EXPECT_EQ(UserTick, timer::GetVector(0x1C));
  EXPECT_EQ(SequencerStep, timer::GetVector(UserVector()));
  // 5957 x 11 = 65527, just under the 65535 that RemoveKeyer puts back, so every eleventh fast
  // tick comes at close to the normal rate.
  EXPECT_EQ(5957, timer::Reload());

  // A lambda without captures converts to a plain handler pointer, so the counter has to be
  // static. It is set to zero separately because a static keeps its value when the test is
  // repeated in one process.
  static int steps;
  steps = 0;
  timer::SetVector(UserVector(), [] { ++steps; });
  const std::int32_t before = ContestTime();
  timer::FireTicks(110);
  // 110 ticks are ten rounds of eleven: 100 sequencer steps and 10 user ticks.
  EXPECT_EQ(100, steps);
  EXPECT_EQ(before + 10, ContestTime());
  timer::FireTicks(10);
  EXPECT_EQ(110, steps) << "the 11th tick of the next round is still to come";
  timer::FireTicks(1);
  EXPECT_EQ(before + 11, ContestTime());
}

TEST_F(KeyerEngine, RemoveKeyerGivesTheVectorsBackAndTheNormalRate) {
  const timer::Handler old08 = timer::GetVector(0x08);
  const timer::Handler old1c = timer::GetVector(0x1C);
  InstallKeyer();
  EXPECT_EQ(0xFF, UserVector()) << "the highest free vector";
  // TearDown calls RemoveKeyer again, so it must also cope with a keyer that is no longer
  // installed.
  RemoveKeyer();
  EXPECT_EQ(old08, timer::GetVector(0x08));
  EXPECT_EQ(old1c, timer::GetVector(0x1C));
  EXPECT_EQ(nullptr, timer::GetVector(0xFF));
  EXPECT_EQ(0xFFFF, timer::Reload());
}

TEST_F(KeyerEngine, ClockGoesIntoRowOneEverySixthUserTickLeavingTheAttributes) {
  // SetCell counts columns and rows from 0, the headless readers from 1. The character is the low
  // byte of a cell and the attribute the high byte.
  for (int col = 71; col <= 78; ++col)
    video::SetCell(col - 1, 0, static_cast<std::uint16_t>('x' | 0x4E << 8));
  UserTicks(5);
  EXPECT_EQ("xxxxxxxx", ClockOnScreen());
  UserTicks(1);
  EXPECT_EQ("12:00:00", ClockOnScreen());  // the fake clock's noon
  for (int col = 71; col <= 78; ++col) EXPECT_EQ(0x4E, headless::Attr(col, 1));
  EXPECT_EQ(' ', headless::Char(70, 1));
  EXPECT_EQ(' ', headless::Char(79, 1));
}

TEST_F(KeyerEngine, ClockTextAtSomeTimesOfDay) {
  struct Row {
    std::int64_t seconds_of_day;
    const char* text;
  };
  const Row rows[] = {{0, "00:00:00"}, {9 * 3600 + 5 * 60 + 7, "09:05:07"}, {86399, "23:59:59"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // The default start is noon, so taking off twelve hours gives midnight, to which the row's
    // seconds are added.
    headless::Start(headless::kDefaultUtcNs - 12 * 3600 * 1'000'000'000LL +
                    r.seconds_of_day * 1'000'000'000LL);
    EXPECT_EQ(r.text, ClockText().view());
  }
}

TEST_F(KeyerEngine, ContestTimeCountsUserTicksUnlessStopped) {
  SetContestTime(1000);
  UserTicks(18);
  EXPECT_EQ(1018, ContestTime());
  SetContestTimeRunning(false);
  UserTicks(50);
  EXPECT_EQ(1018, ContestTime());
  SetContestTimeRunning(true);
  UserTicks(1);
  EXPECT_EQ(1019, ContestTime());
}

TEST_F(KeyerEngine, CqLoopLoadsF1AfterItsDelay) {
  SetCqText("E");
  // The counter starts at 85 with a delay of 90. Five ticks bring it to 90, which is not yet past
  // the delay; the sixth makes it 91 and loads F1.
  SetCqLoop({true, false, 90, 90 - 5});  // as CQCQ5 leaves it
  UserTicks(5);
  EXPECT_TRUE(CwBufferEmpty());
  UserTicks(1);
  EXPECT_EQ(std::string("E") + kEndOfMessage, CwBufferText()) << "about six user ticks after the word";

  // Sent; the mark zeroes the counter, and the next CQ comes at the 91st user tick.
  UseSerial();
  // The E takes 39 ticks, 9 down and 30 up, which leaves one for the end-of-message mark.
  Steps(40);
  ASSERT_TRUE(CwBufferEmpty());
  EXPECT_EQ(0, CqLoop().CqLoopCounter);
  UserTicks(90);
  EXPECT_TRUE(CwBufferEmpty());
  UserTicks(1);
  EXPECT_FALSE(CwBufferEmpty());

  // Paused: the counter stands and nothing is loaded.
  AbortSending();
  // The abort leaves a blank in the buffer. Without this clearing, the non-empty buffer alone
  // would hold the loop back and the test would say nothing about the pause.
  ClearCwBuffer();
  const CqLoopState paused = CqLoop();
  EXPECT_TRUE(paused.CqLoopPaused);
  UserTicks(200);
  EXPECT_TRUE(CwBufferEmpty());
  EXPECT_EQ(0, CqLoop().CqLoopCounter);
}

TEST_F(KeyerEngine, CqLoopWaitsForAnEmptyBuffer) {
  SetCqText("E");
  // The counter is already far past its delay of 10, so the waiting text is what keeps F1 from
  // being loaded.
  SetCqLoop({true, false, 10, 50});
  ReplaceCwBuffer("TEST");
  UserTicks(3);
  EXPECT_EQ("TEST", CwBufferText());
}

// What the idle keyer thread relies on: counting the quiet ticks in one step
// (and raising only the ticks with work) leaves the counters, the F1 loop and
// the clock on the screen after every step exactly as raising every tick
// does. The fake clock moves on the manual ticks' grid: the idle run plans
// as the thread does, at the last tick's grid point, and looks again when it
// wakes at the grid point of the tick with work.
struct KeyerSnapshot {
  std::int32_t contest_time, cq_counter;
  std::string buffer, clock;
  bool operator==(const KeyerSnapshot&) const = default;
};

class QuietTicks : public KeyerEngine {
 protected:
  struct Start {
    std::int64_t ns_past_noon;
    CqLoopState cq;
    bool contest_time_running;
    const char* why;
  };
  static constexpr int kTicks = 2400;              // about 12 s
  static constexpr std::int64_t kLateNs = 20'000;  // the thread wakes a little after its grid point
  void Begin(const Start& start) {
    RemoveKeyer();
    headless::Start(headless::kDefaultUtcNs + start.ns_past_noon);
    ResetModules();
    SetCqText("E");
    SetCqLoop(start.cq);
    SetContestTimeRunning(start.contest_time_running);
    InstallKeyer();  // manual mode: the test raises the ticks; the grid starts now
    at_ns_ = 0;
  }
  // Moves the fake clock to grid point g (0: where the grid starts), or a little after it.
  void ClockToGrid(std::int64_t g, std::int64_t late_ns = 0) {
    const std::int64_t to = g * 5957 * 1'000'000'000LL / 1193182 + late_ns;
    headless::AdvanceClockNs(to - at_ns_);
    at_ns_ = to;
  }
  static std::int64_t Quiet() {
    timer::Guard guard;
    return ::QuietTicks();
  }
  static KeyerSnapshot Snap() {
    const CqLoopState cq = CqLoop();
    return {ContestTime(), cq.CqLoopCounter, std::string(CwBufferText()), ClockOnScreen()};
  }
  std::int64_t at_ns_ = 0;
};

TEST_F(QuietTicks, CountedAtOnceTheyLeaveEverythingAsTickByTick) {
  const Start starts[] = {
      {700'000'000, {true, false, 40, 0}, true, "F1 loop counting, a second change soon"},
      {50'000'000, {true, true, 10, 3}, true, "F1 loop paused"},
      {999'999'000, {false, false, 5, 9}, false, "counter past the delay, loop off, running time stopped"},
  };
  for (const Start& start : starts) {
    SCOPED_TRACE(start.why);
    Begin(start);
    std::vector<KeyerSnapshot> each;
    for (int i = 0; i < kTicks; ++i) {
      ClockToGrid(i + 1);
      timer::FireTicks(1);
      each.push_back(Snap());
    }

    Begin(start);
    int idle_wakes = 0;
    for (int i = 0; i < kTicks;) {
      ClockToGrid(i, kLateNs);  // i ticks done: just after the last one's grid point
      const bool idle = CwBufferEmpty();
      const std::int64_t plan = Quiet();
      ClockToGrid(i + 1 + plan, kLateNs);  // wakes for the tick after the quiet ones
      ASSERT_EQ(plan, Quiet()) << "the plan holds when the thread wakes, before tick " << i;
      const std::int64_t quiet = std::min<std::int64_t>(plan, kTicks - i);
      ASSERT_EQ(quiet, timer::FireQuietTicks(quiet));
      i += static_cast<int>(quiet);
      if (i < kTicks) {
        timer::FireTicks(1);
        idle_wakes += idle ? 1 : 0;
        ++i;
      }
      ASSERT_EQ(each[static_cast<std::size_t>(i - 1)], Snap()) << "after tick " << i - 1;
    }
    // One wake a second for the clock, one for each CQ the loop loads, one for the first clock.
    int loads = 0;
    for (std::size_t i = 0; i < each.size(); ++i)
      loads += !each[i].buffer.empty() && (i == 0 || each[i - 1].buffer.empty()) ? 1 : 0;
    EXPECT_LE(idle_wakes, kTicks / 200 + 2 + loads);
  }
}

// ThreadSanitizer: the real keyer thread ticks while the foreground writes
// and reads the shared state through its operations. No timing is checked.
TEST_F(KeyerEngine, RealKeyerThreadBesideTheForeground) {
  UseSerial();
  SetCqText("CQ");
  timer::SetRealTime(true);
  InstallKeyer();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  int round = 0;
  while (std::chrono::steady_clock::now() < until) {
    AppendToCwBuffer("+TEST 5NN-");
    PublishEntryQso("PA0ZZZ", "599", "  12");
    // The periods 7, 11 and 13 share no factor, so aborts, speed changes and loop restarts meet in
    // changing combinations. Setting the loop again also lifts the pause that each abort leaves.
    if (round % 7 == 3) AbortSending();
    if (round % 11 == 5) ApplySpeed(static_cast<std::uint8_t>(20 + round % 20));
    if (round % 13 == 0) SetCqLoop({true, false, 3, 0});
    (void)ContestTime();
    (void)CwBufferText();
    (void)KeyPortName();
    ++round;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // The thread is still ticking here. The abort comes first because it pauses the loop and leaves
  // just a blank, so no element can put DTR down again after the lines are released.
  AbortSending();
  ReleaseSerialLines();
  RemoveKeyer();
  timer::SetRealTime(false);
  EXPECT_FALSE(DtrDown());
  EXPECT_GT(timer::Stats().raised, 0u);
}

}  // namespace
