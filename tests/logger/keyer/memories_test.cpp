// Tests of the CW memories: macros expanded, the CQ loop, the memories from
// the keyer thread.
#include "logger/keyer/memories.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/dosclock.h"
#include "platform/headless.h"
#include "platform/memlock.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/sound_paced.h"
#include "platform/sysclock.h"
#include "platform/timer.h"
#include "platform/wakeup.h"
#include "toolkit/window.h"

namespace {

// A new contest of PA0XYZ with its default memories, the keyer installed on
// manually fired ticks, the entry line on QSO 12 calling PA0ZZZ with 599.
class Memories : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    InstallMacros();
    Params().StationCall = "PA0XYZ";
    SetDefaultCwMemories();
    // The serial tests go up to QSO 1090, which needs a slot of its own.
    SetQsoCapacity(1100);
    AllocateLog();
    SetEntryLine(12, "PA0ZZZ", "599");
    InstallKeyer();
  }
  void TearDown() override {
    RemoveKeyer();
    headless::Stop();
  }

  // Puts the entry line on a new QSO, with the next and the current number equal. The numbers are
  // set first because they decide which record takes the call and the report.
  static void SetEntryLine(std::uint16_t qso, std::string_view call, std::string_view rs) {
    SetNextQso(qso);
    SetCurQso(qso);
    CurrentRecord().Call = call;
    CurrentRecord().Rs = rs;
  }

  // One sequencer step, as a keyer tick makes it.
  static void Step() {
    timer::Guard guard;
    // One step is enough to replace a macro at the head of the buffer by its text, so tests can
    // compare the buffer before any of that text is sent.
    SequencerStep();
  }

  // Fires keyer ticks until the buffer is empty and returns the characters in
  // the order the sequencer finished them (macros as their text).
  static std::string SendAll(int limit = 200000) {
    // Works from the buffer alone by comparing it before and after each tick. It stops when the
    // buffer is empty or at the limit, and then returns what was sent so far.
    std::string sent, before = CwBufferText();
    for (int i = 0; i < limit && !before.empty(); ++i) {
      timer::FireTicks(1);
      std::string after = CwBufferText();
      // A character counts as sent when exactly the first one has gone and the rest is unchanged.
      // An expansion changes the text in another way and adds nothing: %1K becomes PA0ZZZK, and
      // then P, A, 0 and so on are counted one by one.
      if (after.size() + 1 == before.size() && before.compare(1, std::string::npos, after) == 0)
        sent += before[0];
      before = std::move(after);
    }
    return sent;
  }
};

// The number is set to the right in four places. The first place stays blank below 1000 and later
// blanks become T, so 7 gives a blank and TT7, with or without cut numbers. The abbreviations then
// turn 0 into T and 9 into N: 1090 gives 1TNT.
TEST_F(Memories, SerialMacroCutsNumbersAndTurnsInnerBlanksIntoT) {
  struct Row {
    std::uint16_t qso;
    bool abbrev;
    std::string_view text;
  };
  const Row rows[] = {
      {7, true, " TT7"},  {42, true, " T42"},  {105, true, " 1T5"},  {105, false, " 105"},
      {9, true, " TTN"},  {9, false, " TT9"},  {1090, true, "1TNT"}, {1090, false, "1090"},
      {12, true, " T12"}, {12, false, " T12"}, {100, true, " 1TT"},  {999, true, " NNN"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.qso) + (r.abbrev ? " abbrev" : " no abbrev"));
    SetEntryLine(r.qso, "PA0ZZZ", "599");
    SetCwAbbrev(r.abbrev);
    // The K behind the macro shows that the text after it is kept and moved up against the serial
    // number.
    ReplaceCwBuffer("%3K");
    Step();
    EXPECT_EQ(std::string(r.text) + "K", CwBufferText());
  }
}

// The sign and the character after it always go, whatever that character is; what follows them
// stays. So %9AB leaves AB, and %%1 leaves the 1 as ordinary text.
TEST_F(Memories, EachMacroPutsItsTextInPlaceOfTheSignAndTheDigit) {
  struct Row {
    std::string_view buffer;
    bool abbrev;
    std::string_view after;
    const char* why;
  };
  const Row rows[] = {
      {"%1 TU", true, "PA0ZZZ TU", "call, unchanged"},
      {"%2", true, "5NN", "599 with cut numbers"},
      {"%2", false, "599", "599 without"},
      {"%4!", true, "GA!", "greeting at 12:00"},
      {"%9AB", true, "AB", "unknown macro: nothing"},
      {"%%1", true, "1", "a second sign is just the unknown character"},
      {"%", true, "", "a sign at the very end goes alone"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    SetCwAbbrev(r.abbrev);
    ReplaceCwBuffer(r.buffer);
    Step();
    EXPECT_EQ(r.after, CwBufferText());
  }
}

TEST_F(Memories, MacroTextIsCutAtTheBufferLength) {
  // The buffer is exactly full: two characters of macro and the rest E. The call is six characters
  // long, so its text is four too many and the last four E are dropped.
  ReplaceCwBuffer("%1" + std::string(kCwBufferLength - 2, 'E'));
  Step();
  const std::string text = CwBufferText();
  EXPECT_EQ(kCwBufferLength, text.size());
  EXPECT_EQ(0u, text.rfind("PA0ZZZEEE", 0));
}

TEST_F(Memories, InsSendsTheExchangeOfMemoryF10) {
  for (const bool abbrev : {true, false}) {
    SCOPED_TRACE(abbrev ? "abbrev" : "no abbrev");
    SetCwAbbrev(abbrev);
    // Cleared in each round, so that the flag found afterwards was set by this Ins.
    EntryFlags() = {};
    SendMemory(key::kIns);
    EXPECT_TRUE(EntryFlags().ins_sent);
    // The two blanks before T12 are the one in the memory and the empty first place of the serial
    // number. Unlike the F10 key, Ins puts no blank at the end.
    EXPECT_EQ(abbrev ? "PA0ZZZ 5NN  T12" : "PA0ZZZ 599  T12", SendAll());
  }
}

TEST_F(Memories, MacrosReadTheEntryLineAsItIsWhenTheyAreReached) {
  SendMemory(key::F(4));  // PA0XYZ, then a blank
  // The macro waits in the queue as two characters. The call is looked up when the sequencer
  // reaches them, so the corrected PA0ABC is sent and not the PA0ZZZ of this moment.
  AppendToCwBuffer("%1");
  CurrentRecord().Call = "PA0ABC";  // corrected while F4 is being sent
  AppendToCwBuffer("");             // any later buffer change publishes it
  EXPECT_EQ("PA0XYZ PA0ABC", SendAll());
}

TEST_F(Memories, MemoryKeysQueueTheirTextBehindWhatIsWaiting) {
  // An empty memory still queues the blank that F2 puts after its text. F1, F11 and F12 add no
  // such blank.
  CwMemory(2) = "";
  CwMemory(11) = "AGN";
  CwMemory(12) = "73";
  struct Row {
    key::Code key;
    std::string_view queued;
  };
  const Row rows[] = {
      {key::F(3), "TU  PA0XYZ "}, {key::F(2), " "},   {key::F(10), "%1 %2 %3 "},
      {key::F(11), "AGN"},        {key::F(12), "73"}, {key::F(1), "CQ TEST  PA0XYZ  PA0XYZ"},
      {key::kEnter, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.key);
    // Text already waiting must stay in front of what the key adds; Enter is no memory key and
    // adds nothing.
    ReplaceCwBuffer("QRL?");
    SendMemory(r.key);
    EXPECT_EQ("QRL?" + std::string(r.queued), CwBufferText());
  }
  EXPECT_EQ("012", SerialText().str());
}

TEST_F(Memories, SerialTextHasAtLeastThreeDigitsAndKeepsAFourth) {
  struct Row {
    std::uint16_t qso;
    std::string_view serial;
  };
  for (const Row& r : {Row{1, "001"}, Row{42, "042"}, Row{999, "999"}, Row{1090, "1090"}}) {
    SCOPED_TRACE(r.qso);
    SetEntryLine(r.qso, "", "599");
    // The key is pressed for its side effect: it makes the serial text from the current QSO
    // number.
    SendMemory(key::F(8));
    EXPECT_EQ(r.serial, SerialText().view());
  }
}

// The same call on the same band and mode is a duplicate and gets the F9 text. On 40 m it is a new
// QSO, so Ins sends the normal exchange with serial TT2.
TEST_F(Memories, InsInTheCallFieldSendsF9OnADuplicate) {
  // QSO 1: PA0ZZZ on 20 m CW; QSO 2 on the entry line with the same call.
  QsoRecord& first = Slot(1);
  first.Call = "PA0ZZZ";
  first.Band = "20 ";
  first.Mode = "CW ";
  struct Row {
    std::string_view band;
    std::string_view sent;
  };
  for (const Row& r : {Row{"20 ", "SRI QSO B4 "}, Row{"40 ", "PA0ZZZ 5NN  TT2"}}) {
    SCOPED_TRACE(r.band);
    SetEntryLine(2, "PA0ZZZ", "599");
    CurrentRecord().Band = r.band;
    CurrentRecord().Mode = "CW ";
    SelectLogWindow();
    // The keys are queued beforehand because CallEditor reads them itself and returns at the
    // Enter.
    headless::PressKeys({key::kIns, key::kEnter});
    std::uint8_t code = 0;
    int row = 1;
    CallEditor(logcol::kCall, row, 14, CurrentRecord().Call, code);
    EXPECT_EQ(exitcode::kEnter, code);
    EXPECT_EQ(r.sent, SendAll());
  }
}

// ---- the F1 loop --------------------------------------------------------------

class CqLoopTest : public Memories {
 protected:
  static constexpr std::int32_t kDelay = 90;  // CQCQ5
  void SetUp() override {
    Memories::SetUp();
    CwMemory(1) = "CQ";
    // The loop keeps its own copy of the F1 text for the keyer, so it is set along with the
    // memory.
    SetCqText("CQ");
    // The counter starts five short of the delay, which brings the first CQ after six user ticks
    // and keeps the tests short.
    SetCqLoop({true, false, kDelay, kDelay - 5});
  }
  // Fires ticks until cond holds; returns the user ticks that passed (the
  // loop counter's steps), or -1 after limit fast ticks.
  template <typename Cond>
  static int UserTicksUntil(Cond cond, int limit = 100000) {
    // The condition is tested before each tick, so one that already holds gives 0. The limit
    // counts fast ticks, eleven to a user tick. While the loop is paused its counter stands still
    // and no user ticks are counted.
    int user_ticks = 0;
    for (int i = 0; i < limit; ++i) {
      if (cond()) return user_ticks;
      const std::int32_t before = CqLoop().CqLoopCounter;
      timer::FireTicks(1);
      // Any change counts, also the one that sets the counter back to 0 at the end mark.
      if (CqLoop().CqLoopCounter != before) ++user_ticks;
    }
    return -1;
  }
  static bool Sending() { return !CwBufferEmpty(); }
  static bool MarkQueued() {
    const std::string b = CwBufferText();
    // The empty case is tested first because back() may not be called on an empty string.
    return !b.empty() && b.back() == kEndOfMessage;
  }
};

TEST_F(CqLoopTest, NextCqComesAtThe91stUserTickAfterTheMark) {
  EXPECT_EQ(6, UserTicksUntil(Sending));  // counter 85 passes 90
  EXPECT_EQ("CQ\xFF", CwBufferText());
  ASSERT_GE(UserTicksUntil([] { return !Sending(); }), 0);
  EXPECT_EQ(0, CqLoop().CqLoopCounter);
  // The CQ needs a counter above the delay, not equal to it: from 0 that takes 91 user ticks for a
  // delay of 90.
  EXPECT_EQ(kDelay + 1, UserTicksUntil(Sending));
}

TEST_F(CqLoopTest, TheForegroundIsWokenWhenACqBeginsAndWhenItEnds) {
  // Takes away a wake-up left from the setup, so that the next one can come from the CQ.
  wakeup::Take();
  ASSERT_GE(UserTicksUntil(Sending), 0);
  // The user tick loaded the text; the sequencer starts on it at the next fast tick.
  timer::FireTicks(1);
  EXPECT_TRUE(KeyerSending());
  EXPECT_TRUE(wakeup::Take()) << "the loop's CQ began";
  ASSERT_GE(UserTicksUntil([] { return !KeyerSending(); }), 0);
  EXPECT_TRUE(wakeup::Take()) << "the CQ ended";
  // Twenty fast ticks hold at most two user ticks, far from the 91 that would start another CQ.
  timer::FireTicks(20);
  EXPECT_FALSE(wakeup::Take()) << "no wake-up while nothing changes";
}

TEST_F(CqLoopTest, F3DuringACqStopsItPausesTheLoopAndF1ResumesIt) {
  ASSERT_GE(UserTicksUntil(Sending), 0);
  timer::FireTicks(20);  // in the middle of the C
  SendMemory(key::F(3));
  EXPECT_EQ(" TU  PA0XYZ ", CwBufferText());  // one element gap first
  CqLoopState loop = CqLoop();
  EXPECT_TRUE(loop.CqLoopPaused);
  EXPECT_EQ(0, loop.CqLoopCounter);
  EXPECT_EQ(" TU  PA0XYZ ", SendAll());
  // 300 user ticks are more than three times the delay, so a loop still running would have sent a
  // CQ by then.
  EXPECT_EQ(-1, UserTicksUntil(Sending, 300 * 11));  // paused: no CQ comes

  SendMemory(key::F(1));
  EXPECT_EQ("CQ\xFF", CwBufferText());  // at once, with its mark
  loop = CqLoop();
  EXPECT_FALSE(loop.CqLoopPaused);
  // The counter is near the delay again, but the mark at the end of this CQ sets it to 0, so the
  // next one still waits the full 91 user ticks.
  EXPECT_EQ(kDelay - 5, loop.CqLoopCounter);
  ASSERT_GE(UserTicksUntil([] { return !Sending(); }), 0);
  EXPECT_EQ(kDelay + 1, UserTicksUntil(Sending));  // the loop runs again
}

TEST_F(CqLoopTest, TypingACallPausesTheLoopDuringACqAndBetweenTwo) {
  struct Row {
    const char* why;
    int ticks_first;  // fast ticks before the typing
    const char* buffer_after;
  };
  const Row rows[] = {
      {"in the middle of a CQ, which stops", 6 * 11 + 20, " "},
      {"while the loop waits for its next CQ", 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The row before ended with F1, which left the loop running and a CQ in the buffer; both are
    // put back here.
    SetCqLoop({true, false, kDelay, kDelay - 5});
    ReplaceCwBuffer("");
    timer::FireTicks(r.ticks_first);
    PauseCqLoopForTyping();
    EXPECT_EQ(r.buffer_after, CwBufferText());
    EXPECT_TRUE(CqLoop().CqLoopPaused);
    // Sends the blank left by the abort, which the next wait would otherwise take for a CQ.
    SendAll();
    EXPECT_EQ(-1, UserTicksUntil(Sending, 300 * 11)) << "no CQ comes while paused";
    SendMemory(key::F(1));
    EXPECT_EQ("CQ\xFF", CwBufferText()) << "F1 resumes the loop";
    EXPECT_FALSE(CqLoop().CqLoopPaused);
  }
  SetCqLoop({false, false, 0, 0});
  ReplaceCwBuffer("CQ");
  PauseCqLoopForTyping();
  EXPECT_EQ("CQ", CwBufferText()) << "without a loop typing stops nothing";
}

TEST_F(CqLoopTest, AnyMemoryKeyPausesTheLoopEvenWhenNoCqIsSent) {
  ReplaceCwBuffer("");
  SendMemory(key::kIns);
  EXPECT_TRUE(CqLoop().CqLoopPaused);
  EXPECT_EQ("PA0ZZZ 5NN  T12", SendAll());
  EXPECT_FALSE(MarkQueued());
}

TEST_F(Memories, F1WithTheLoopOffHasNoMarkAndLeavesTheCounter) {
  SetCqLoop({false, false, 90, 40});
  SendMemory(key::F(1));
  EXPECT_EQ(CwMemory(1).view(), CwBufferText());
  SendAll();
  // Without the mark nothing sets the counter to 0, and with the loop off the user ticks do not
  // raise it.
  EXPECT_EQ(40, CqLoop().CqLoopCounter);
}

// ---- greeting, memory editor, "+" completion -------------------------------------

TEST_F(Memories, GreetingFollowsTheProgramClock) {
  struct Row {
    int hour, minute;
    std::string_view greeting;
  };
  // The rows stand on both sides of each change. Midnight itself still belongs to the evening: GE
  // runs from 19:00 to 00:00 and GM begins at 00:01.
  const Row rows[] = {{0, 0, "GE"},   {0, 1, "GM"},  {11, 59, "GM"}, {12, 0, "GA"},
                      {18, 59, "GA"}, {19, 0, "GE"}, {23, 59, "GE"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.hour) + ":" + std::to_string(r.minute));
    // The 30 seconds show that hour and minute decide: 00:00:30 is still GE.
    ASSERT_TRUE(SetTime(r.hour, r.minute, 30, 0));
    EXPECT_EQ(r.greeting, Greeting());
    ReplaceCwBuffer("%4");
    Step();
    EXPECT_EQ(r.greeting, CwBufferText());
  }
}

TEST_F(Memories, EditMemoryTakesANonEmptyLineInUpperCase) {
  // Read before any editing. The row with the empty line must come before the one that gives F5 a
  // new text.
  const std::string f5_before = CwMemory(5).str();
  struct Row {
    int n;
    std::string typed;
    std::string memory;
  };
  const std::string full(35, 'K');
  const Row rows[] = {
      {5, "", f5_before},         // Enter on an empty line keeps it
      {5, "cq test", "CQ TEST"},  // upper case
      {12, full, full},           // 35 characters whole
      {1, "cq de pa0xyz", "CQ DE PA0XYZ"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    // The line and its Enter wait in the keyboard before the editor opens, so it runs through
    // without stopping.
    headless::Type(r.typed);
    headless::PressKeys({key::kEnter});
    EditMemory(key::ShiftF(r.n));
    EXPECT_EQ(r.memory, CwMemory(r.n).view());
    EXPECT_EQ(0, PopupDepth());
  }
  // The keyer's shared state may be read directly only with its lock held.
  timer::Guard guard;
  EXPECT_EQ("CQ DE PA0XYZ", LockedKeyer().CqText.view());  // the loop sends the new F1
}

TEST_F(Memories, EditMemoryShowsTheTextAndTheMacroHelp) {
  CwMemory(7) = "RST?";
  // With no keys queued the run ends at the line input and leaves both boxes on the screen to be
  // read.
  const platform::ProgramEnded ended = headless::Run([] { EditMemory(key::ShiftF(7)); });
  EXPECT_EQ(headless::kScriptEnded, ended.code);  // waiting in the line input
  EXPECT_NE(std::string::npos, headless::Row(21).find(" CW BUFFER F7 ")) << headless::Dump();
  EXPECT_EQ(" Current F7 text -  RST?", headless::Text(10, 22, 24));
  EXPECT_EQ(" New F7 text     -", headless::Text(10, 23, 18));
  EXPECT_NE(std::string::npos, headless::Row(11).find(" MACRO-HELP "));
  const char* help[] = {"  %1  =  HIS_CALL", "  %2  =  RST_SEND",     "  %3  =  SERIAL_NR",
                        "  %4  =  GM/GA/GE", " --------------------", "  +   =  accel ON",
                        "  -   =  accel OFF"};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(help[i], headless::Text(54, 12 + i, static_cast<int>(std::strlen(help[i]))));
  InitPopups();
}

TEST_F(Memories, PlusCompletionSendsF3OrTheCorrectedCallFast) {
  ReplaceCwBuffer("PA0ZZZ ");
  // The call was right, so the F3 text simply joins the queue behind it.
  SendF3(false, "PA0ZZZ");
  EXPECT_EQ("PA0ZZZ TU  PA0XYZ", CwBufferText());

  SetCwAccel(10);
  SendF3(true, "PA0ZZA");
  // A corrected call replaces the queue. It stands between + and -, so it goes at 22 + 10 = 32 WPM
  // and the F3 text at normal speed again.
  EXPECT_EQ("+PA0ZZA -TU  PA0XYZ", CwBufferText());
  EXPECT_EQ("+PA0ZZA -TU  PA0XYZ", SendAll());
  EXPECT_EQ(9, CurrentElementLengths().DotTicks);  // back at 22 WPM for what follows
}

// Atomic because the keyer thread adds to it while the test thread owns the final check.
std::atomic<int> g_expanded{0};
void CountingExpandMacro() {
  ++g_expanded;
  ExpandMacro();
}

// The real keyer thread expands macros while the foreground edits the call in
// the call field and queues Ins again and again.
TEST(MemoriesThreads, MacroExpansionWhileTheCallIsEdited) {
  headless::Start();
  // The keyer thread runs in real time here, so the system clock takes the place of the headless
  // one.
  sysclock::UseClock(sysclock::SystemClock());
  InitPopups();
  ResetKeyer();
  ResetParameters();
  ResetMemories();
  EntryFlags() = {};
  InstallMacros();
  Params().StationCall = "PA0XYZ";
  SetDefaultCwMemories();
  CwMemory(10) = "%1%2%3%4%1";
  SetQsoCapacity(40);
  AllocateLog();
  // Goes in after InstallMacros and before the keyer thread starts, so every expansion by the
  // thread is counted.
  SetExpandMacroHook(CountingExpandMacro);
  timer::SetRealTime(true);
  InstallKeyer();
  SelectLogWindow();
  for (int i = 0; i < 100; ++i) {
    headless::Type("PA0ZZ");
    headless::PressKeys({key::kIns, key::kBackspace});
    headless::Type("Q");
    // Ins is pressed twice in each round, first with PA0ZZ in the field and then with PA0ZQ; Enter
    // leaves PA0.
    headless::PressKeys({key::kIns, key::kBackspace, key::kBackspace, key::kEnter});
    std::uint8_t code = 0;
    int row = 1;
    CallEditor(logcol::kCall, row, 14, CurrentRecord().Call, code);
    // Go on editing in place until the keyer has expanded the first macro.
    for (int n = 0; n < 1000000 && CwBufferText().find('%') == 0; ++n) {
      // Calls of five and seven characters alternate, so both the length and the letters change
      // while the keyer expands.
      CurrentRecord().Call = (n % 2 != 0) ? "PA0AB" : "PA0ZZZZ";
      std::this_thread::yield();
    }
    EXPECT_NE(0u, CwBufferText().find('%'));
    CurrentRecord().Call.clear();
    AbortSending();
    ClearCwBuffer();  // the next Ins starts with its macro
  }
  AbortSending();
  RemoveKeyer();
  // Each of the 100 rounds waited for at least its first macro. The count is read after the keyer
  // is removed.
  EXPECT_GE(g_expanded.load(), 100);
  timer::SetRealTime(false);
  headless::Stop();
}

// The keyer thread's heaviest work (every macro of the memories, the F1
// loop, speed changes and aborts on each key family, the first tone starting
// the audio thread) keeps to half of its small stack.
TEST_F(Memories, KeyerThreadKeepsToHalfItsStack) {
  // The fixture installed the keyer on manual ticks; it must be installed again after the change
  // to real time to get its thread.
  RemoveKeyer();
  ports::ConfigureFromText("COM1=sim\nLPT1=sim\n");
  sidetone::PlayInto(std::make_unique<sound::PacedSink>());
  CwMemory(11) = "%4 %1 %2 %3 5NN";
  timer::SetRealTime(true);
  InstallKeyer();
  SetCqLoop({true, false, 0, 0});
  constexpr void (*kFamilies[])() = {SelectSerialFamily, SelectParallelFamily, SelectNoPortFamily};
  constexpr key::Code kMemoryKeys[] = {key::F(1), key::F(10), key::F(11), key::kIns, key::F(3)};
  int round = 0;
  for (void (*select)() : kFamilies) {
    select();
    for (const key::Code k : kMemoryKeys) {
      // The speeds run 60, 53, 46, 39, 32, 25 and round again, so nearly every key meets a new set
      // of lengths.
      ApplySpeed(static_cast<std::uint8_t>(60 - 7 * (round++ % 6)));
      SendMemory(k);
      // About eight keyer ticks, enough to expand and start sending; the abort then cuts the text
      // off.
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      AbortSending();
    }
  }
  RemoveKeyer();
  timer::SetRealTime(false);
  sidetone::PlayInto(nullptr);
  ports::Release();
  // Read after RemoveKeyer, when the thread has finished and its deepest use is known.
  const timer::StackUse use = timer::LastStackUse();
  ASSERT_GT(use.size, 0u);
  if (memlock::kSanitizerBuild) return;  // the default stack, not measured
  EXPECT_GT(use.used, 0u);
  EXPECT_LT(use.used, use.size / 2) << use.used << " of " << use.size << " bytes";
}

}  // namespace
