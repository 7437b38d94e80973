// Tests of keyboard CW and the keying keys: speed and ratio limits, typed
// text sent, Esc.
#include "logger/keyer/keyboardcw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/app/fieldeditor.h"
#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/backend.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/timer.h"
#include "toolkit/window.h"

namespace {

// Hands out one key per wait after firing the keyer ticks that the key asks
// for, so a test's keys fall between the keyer's ticks like a typist's.
class TickingKeys final : public platform::Backend {
 public:
  // One scripted key: ticks_before keyer ticks are fired just before the key is pushed, so a 0
  // lets the key arrive with no keying in between.
  struct Key {
    key::Code code;
    int ticks_before = 0;
  };
  void Present() override {}
  void WaitInput(int timeout_ms) override {
    // A poll (timeout 0) or a key still waiting uses up nothing from the script; a key and its
    // ticks are spent when the program really waits.
    if (!keyboard::Empty() || timeout_ms == 0) return;
    // A mode that has not left by the last key would wait for ever. Ending the program here gives
    // the test the code kScriptEnded instead.
    if (next_ == keys_.size()) platform::ExitProgram(headless::kScriptEnded, "keys ran out");
    timer::FireTicks(keys_[next_].ticks_before);
    keyboard::Push(keys_[next_++].code);
  }
  void Restore() override {}

  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

constexpr key::Code kAltK = key::Extended(0x25);
constexpr key::Code kAltX = key::Extended(0x2D);
constexpr int kLongWait = 5000;  // keyer ticks: enough to send any short text

class Keying : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    // The call goes in before the default memories are made, because their texts hold it as plain
    // letters: F1 becomes CQ TEST  PA0XYZ  PA0XYZ.
    Params().StationCall = "PA0XYZ";
    SetDefaultCwMemories();
    SetQsoCapacity(40);
    AllocateLog();
    // The record written below belongs to the current QSO, so the log must be allocated and the
    // number set before the call and report go in.
    SetNextQso(12);
    SetCurQso(12);
    CurrentRecord().Call = "PA0ZZZ";
    CurrentRecord().Rs = "599";
    InstallMacros();
    InstallKeyer();
    SelectLogWindow();
  }
  void TearDown() override {
    RemoveKeyer();
    platform::SetBackend(nullptr);
    headless::Stop();
  }

  // Runs KeyboardCw on these keys; tells how it ended.
  platform::ProgramEnded Keyboard(std::vector<TickingKeys::Key> keys) {
    keys_.keys_ = std::move(keys);
    // Some tests run the mode more than once, so each run starts again at the first key.
    keys_.next_ = 0;
    platform::SetBackend(&keys_);
    // The code is 0 when KeyboardCw returns by itself and kScriptEnded when the keys ran out while
    // it was still waiting.
    const platform::ProgramEnded ended = headless::Run(KeyboardCw);
    platform::SetBackend(nullptr);
    return ended;
  }

  static std::string SpeedShown() { return headless::Text(47, 6, 3); }
  static std::string DashRatioShown() { return headless::Text(35, 23, 18); }
  static std::string SpaceRatioShown() { return headless::Text(35, 25, 18); }

  TickingKeys keys_;
};

// Each press is checked in three places: the speed kept, the number on the screen and the dot
// length. A step that would pass a limit lands on it (42 + 10 gives 44), but an odd speed may end
// one beyond: 43 + 2 gives 45, and from there the key does nothing.
TEST_F(Keying, SpeedKeysKeepTheirLimitsAndOddSpeedsFromAFile) {
  struct Row {
    int start;
    key::Code key;
    std::vector<int> after;  // speed after each press
    const char* why;
  };
  const Row rows[] = {
      {22, key::kCtrlPgUp, {32, 42, 44, 44}, "Ctrl-PgUp stops at 44"},
      {44, key::kCtrlPgDn, {34, 24, 14, 10, 10}, "Ctrl-PgDn stops at 10"},
      {22, key::kCtrlRight, {24, 26}, "Ctrl-Right"},
      {10, key::kCtrlLeft, {10}, "Ctrl-Left at 10"},
      {44, key::kCtrlRight, {44}, "Ctrl-Right at 44"},
      {43, key::kCtrlRight, {45, 45}, "odd speed from a file keeps its parity"},
      {11, key::kCtrlLeft, {9, 9}, "odd speed from a file keeps its parity"},
      {0, key::kCtrlLeft, {0}, "speed 0 from a file: no change, no division"},
      {0, key::kCtrlPgUp, {10}, "speed 0 from a file: Ctrl-PgUp"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetCwSpeed(static_cast<std::uint8_t>(r.start));
    for (int expected : r.after) {
      AdjustKeying(r.key, true);
      EXPECT_EQ(expected, CwSpeed());
      // The blank after the number is part of the check: 9 written over 11 without it would leave
      // 91 on the screen.
      EXPECT_EQ(std::to_string(expected) + " ", SpeedShown().substr(0, std::to_string(expected).size() + 1));
      // Speed 0 has no dot length to compare, and the division here would fail. Otherwise the
      // fraction is dropped: 200 / 32 gives 6 ticks.
      if (expected > 0) {
        EXPECT_EQ(200 / expected, CurrentElementLengths().DotTicks);
      }
    }
  }
  EXPECT_EQ(0x4F, headless::Attr(47, 6));  // white on red, in the status panel
}

// The ratio is shown divided by 200, so 650 reads 3.25. From 425 the first press reaches 400 and
// the other two change nothing.
TEST_F(Keying, DashRatioKeysStepBy25Within400To1200) {
  struct Row {
    int start;
    key::Code key;
    int presses;
    int ratio;
    std::string_view shown;
  };
  const Row rows[] = {
      {600, key::CtrlF(1), 2, 650, "3.25"},
      {1200, key::CtrlF(1), 1, 1200, "6.00"},
      {400, key::CtrlF(2), 1, 400, "2.00"},
      {425, key::CtrlF(2), 3, 400, "2.00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.start);
    SetDashRatio(static_cast<std::uint16_t>(r.start));
    for (int i = 0; i < r.presses; ++i) AdjustKeying(r.key, true);
    EXPECT_EQ(r.ratio, DashRatio());
    EXPECT_EQ(" Dot / dash ratio    :", headless::Text(35, 22, 22));
    EXPECT_EQ("          1 : " + std::string(r.shown), DashRatioShown());
    EXPECT_EQ(0x6F, headless::Attr(35, 23));  // white on brown
    // At the starting speed of 22 WPM the ratio over the speed gives the dash, fraction dropped:
    // 650 / 22 is 29 ticks.
    EXPECT_EQ(r.ratio / 22, CurrentElementLengths().DashTicks);
  }
}

// The sixth press up and the fifth press down repeat the last value, which shows that the limit
// holds after a run of added tenths.
TEST_F(Keying, SpaceRatioStopsAtOnePointFiveAndPointSixAfterTenthSteps) {
  const char* up[] = {"1.10", "1.20", "1.30", "1.40", "1.50", "1.50"};
  for (const char* shown : up) {
    SCOPED_TRACE(shown);
    AdjustKeying(key::CtrlF(3), true);
    EXPECT_EQ("          1 : " + std::string(shown), SpaceRatioShown());
  }
  EXPECT_EQ(10, CurrentElementLengths().GapTicks);  // 1.5 x 140 / 22 = 9.545
  SetSpaceRatio(1.0);
  const char* down[] = {"0.90", "0.80", "0.70", "0.60", "0.60"};
  for (const char* shown : down) {
    SCOPED_TRACE(shown);
    AdjustKeying(key::CtrlF(4), true);
    EXPECT_EQ("          1 : " + std::string(shown), SpaceRatioShown());
  }
  // Tenths have no exact binary form, so repeated steps come near 0.6 and an exact comparison
  // could fail.
  EXPECT_NEAR(0.6, SpaceRatio(), kSpaceRatioTolerance);
  EXPECT_EQ(" Dot / space ratio   :", headless::Text(35, 24, 22));
  EXPECT_EQ(0x7F, headless::Attr(35, 25));  // white on light grey
}

TEST_F(Keying, AdjustKeyingDiscardsWaitingKeysAndGivesTheLogWindowBack) {
  PlaceCursor(20, 3);
  // If this waiting key were obeyed and not discarded, the speed would end at 42 and not at 32.
  keyboard::Push(key::kCtrlPgUp);
  keyboard::Push('A');
  AdjustKeying(key::kCtrlPgUp, true);
  EXPECT_TRUE(keyboard::Empty());
  EXPECT_EQ(32, CwSpeed());
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
  EXPECT_EQ(kLogWindowTop, WindowTop());
  EXPECT_EQ(20, CursorX());
  EXPECT_EQ(3, CursorY());
  EXPECT_EQ(0x2F, TextAttribute());

  // The whole screen is compared, so a speed panel drawn in spite of the false argument would show
  // up anywhere.
  const std::string before = headless::Dump();
  AdjustKeying(key::kCtrlPgUp, false);  // from keyboard sending: not shown
  EXPECT_EQ(42, CwSpeed());
  EXPECT_EQ(before, headless::Dump());
}

// ---- keyboard sending -------------------------------------------------------------

TEST_F(Keying, TypedCharactersAreSentAndNothingReachesTheEntryLine) {
  const std::string entry_row = headless::Row(kLogWindowTop);
  // No key asks for ticks, so nothing is sent and the queue keeps all that was accepted. Letters
  // arrive in upper case; the typed blank and the full stop add nothing.
  const platform::ProgramEnded ended = Keyboard({{'c'}, {'q'}, {' '}, {'.'}, {'/'}, {'='}, {'?'}, {kAltK}});
  EXPECT_EQ(0, ended.code) << ended.message;
  EXPECT_EQ(" CQ/=?", CwBufferText());  // the abort's blank, then the typed characters
  EXPECT_EQ("PA0ZZZ", CurrentRecord().Call.view());
  EXPECT_EQ(entry_row, headless::Row(kLogWindowTop));
  EXPECT_EQ(0, PopupDepth());
}

TEST_F(Keying, EscStopsTheSendingAndLeavesWhenNothingIsSent) {
  AppendToCwBuffer("TEST");
  // At 22 WPM the C alone takes 90 steps (dashes of 27, dots of 9, gaps of 6), so after 40 ticks
  // the first Esc finds text still being sent. The long wait empties the queue before the second.
  const platform::ProgramEnded ended = Keyboard({{'c'}, {'q'}, {key::kEsc, 40}, {key::kEsc, kLongWait}});
  EXPECT_EQ(0, ended.code) << ended.message;  // the second Esc left the mode
  EXPECT_TRUE(CwBufferEmpty());

  // Esc while sending: the queue goes at once, one blank stays.
  const platform::ProgramEnded stopped = Keyboard({{'c'}, {'q'}, {key::kEsc, 40}});
  EXPECT_EQ(headless::kScriptEnded, stopped.code);
  EXPECT_EQ(" ", CwBufferText());
  // The run was cut off inside the mode with its box still open, so the popups are reset by hand.
  InitPopups();
}

TEST_F(Keying, MessageBoxBlinksWhileTheModeRuns) {
  const platform::ProgramEnded ended = Keyboard({});
  EXPECT_EQ(headless::kScriptEnded, ended.code);
  const std::string row = headless::Row(21);
  const std::size_t at = row.find("CW = KEYBOARD");
  ASSERT_NE(std::string::npos, at) << headless::Dump();
  // Bit 7 of a text attribute is the blink bit: 139 is 128 + 11. The column is one more than find
  // gives, because screen columns count from 1.
  EXPECT_EQ(139, headless::Attr(static_cast<int>(at) + 1, 21));
  EXPECT_EQ(kHiddenCursor, CurrentCursorShape());
  InitPopups();
}

TEST_F(Keying, FunctionKeysSendTheExchange) {
  // This text would appear in the buffer if F10 sent its memory here.
  CwMemory(10) = "NOT SENT";
  struct Row {
    std::vector<TickingKeys::Key> keys;
    std::string_view buffer;
    const char* why;
  };
  const Row rows[] = {
      {{{key::F(2)}}, " 5NN  ", "F2 before any memory key: empty serial text"},
      {{{key::F(5)}}, " PA0ZZZ", "F5: the entry line's call"},
      {{{key::F(3)}, {key::F(10)}, {key::F(11)}, {key::CtrlF(1)}},
       " TU  PA0XYZ",
       "F3 alone, F10..F12 and Ctrl-F1 nothing"},
      {{{key::F(1)}}, " CQ TEST  PA0XYZ  PA0XYZ", "F1 without the loop's mark"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::vector<TickingKeys::Key> keys = r.keys;
    // Alt-X leaves the mode at once, with the queue unsent and ready to compare.
    keys.push_back({kAltX});
    EXPECT_EQ(0, Keyboard(keys).code);
    EXPECT_EQ(r.buffer, CwBufferText());
    ReplaceCwBuffer("");
  }
  // Ctrl-F1 is a dash ratio key elsewhere; in this mode it must leave the ratio alone.
  EXPECT_EQ(600, DashRatio());
  const CqLoopState loop = CqLoop();
  EXPECT_FALSE(loop.CqLoopOn);
  EXPECT_EQ(0, loop.CqLoopCounter);
}

TEST_F(Keying, InsReplacesALongQueueByTheExchange) {
  // A memory key fills the serial text, which Ins sends below as 012.
  SendMemory(key::F(4));  // the serial text of QSO 12
  AbortSending();
  std::vector<TickingKeys::Key> keys;
  for (char c : std::string(200, 'E')) keys.push_back({static_cast<key::Code>(c)});
  // After 30 ticks the first E is hardly done, so nearly the whole queue of 200 is still there to
  // be replaced.
  keys.push_back({key::kIns, 30});
  keys.push_back({kAltK});
  EXPECT_EQ(0, Keyboard(keys).code);
  EXPECT_EQ("+PA0ZZZ 5NN -012 ", CwBufferText());
}

TEST_F(Keying, SpeedKeysWorkQuietlyInKeyboardSending) {
  const std::string before = headless::Row(6);
  EXPECT_EQ(0, Keyboard({{key::kCtrlPgUp}, {key::kCtrlLeft}, {kAltK}}).code);
  EXPECT_EQ(30, CwSpeed());
  EXPECT_EQ(before, headless::Row(6));
  EXPECT_EQ(kOverwriteCursor, CurrentCursorShape());  // the edit cursor is back
}

}  // namespace
