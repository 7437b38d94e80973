// The Morse sequencer tick by tick on a recorded serial port: the key line
// after every keyer tick, written as runs (D down, u up).
#include <gtest/gtest.h>

#include <string>

#include "tests/logger/keyer/keying_trace.h"

namespace {

using keyertest::KeyerFixture;

class Sequencer : public KeyerFixture {
 protected:
  void SetUp() override {
    KeyerFixture::SetUp();
    UseSerial();
  }
};

// At 22 WPM: dot 9 ticks down, dash 27, 8 up between elements, 30 between
// characters, a word space 8 more; each control character one tick.
TEST_F(Sequencer, CharactersTickByTickAt22Wpm) {
  struct Row {
    const char* text;
    const char* key;
    int ticks;
    const char* why;
  };
  const Row rows[] = {
      {"E", "D9 u30", 39, "dot, character gap, end"},
      {"e e", "D9 u38 D9 u30", 86, "lower case like upper case; the blank is one element gap and an end"},
      {"=", "D27 u8 D27 u8 D9 u8 D9 u8 D27 u8 D27 u30", 196, "= is --..--"},
      {"CQ.", "D27 u8 D9 u8 D27 u8 D9 u30 D27 u8 D27 u8 D9 u8 D27 u31", 271,
       "the full stop: one tick, nothing sent"},
      {"A", "D9 u8 D27 u30", 74, "A is 10 + 7 + 28 + 28 + 1 = 74 ticks"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    const Trace t = Send(r.text, DtrDown);
    EXPECT_EQ(r.key, t.key);
    EXPECT_EQ(r.ticks, t.ticks);
    EXPECT_TRUE(CwBufferEmpty());
  }
}

TEST_F(Sequencer, AccelerationMarksSetTheLengthsOfSpeedPlusAccel) {
  SetCwAccel(10);
  // 32 WPM: dot 6, dash 18, gap 4, character gap 18; "+" and "-" one tick each.
  const Trace t = Send("+TEST-", DtrDown);
  EXPECT_EQ("u1 D18 u21 D6 u21 D6 u6 D6 u6 D6 u21 D18 u22", t.key);
  const ElementLengths after = CurrentElementLengths();
  EXPECT_EQ(9, after.DotTicks);
  EXPECT_EQ(27, after.DashTicks);
  EXPECT_EQ(6, after.GapTicks);
  EXPECT_EQ(27, after.CharGapTicks);
}

TEST_F(Sequencer, AMessageCutOffAfterItsPlusKeepsTheAcceleratedLengths) {
  SetCwAccel(10);
  ReplaceCwBuffer("+TE-");
  Steps(5);  // "+", then four ticks of the dash
  AbortSending();
  EXPECT_EQ(" ", CwBufferText());
  EXPECT_EQ(6, CurrentElementLengths().DotTicks);
  EXPECT_EQ("u6 D6 u21", Send(" E", DtrDown).key);  // the abort's blank, then E at 32 WPM
}

TEST_F(Sequencer, EndOfMessageMarkZeroesTheLoopCounter) {
  SetCqLoop({true, false, 90, 77});
  const Trace t = Send(std::string("E") + kEndOfMessage, DtrDown);
  EXPECT_EQ("D9 u31", t.key);
  EXPECT_EQ(0, CqLoop().CqLoopCounter);
}

TEST_F(Sequencer, MacroSignGoesToTheHookInOneTick) {
  SetExpandMacroHook([]() REQUIRES(timer::keyer_lock) {
    // Keyer thread context: lock held, the buffer starts with "%".
    EXPECT_EQ('%', LockedKeyer().Buffer[0]);
    ReplaceFrontLocked(2, "EE");
  });
  ReplaceCwBuffer("%1T");
  Step();
  EXPECT_EQ("EET", CwBufferText());
  EXPECT_FALSE(DtrDown());

  SetExpandMacroHook(nullptr);
  ReplaceCwBuffer("%1E");
  Step();
  EXPECT_EQ("E", CwBufferText()) << "without a hook the sign and its character go";
  ReplaceCwBuffer("%");
  Step();
  EXPECT_TRUE(CwBufferEmpty()) << "a last %";
}

TEST_F(Sequencer, BufferKeepsAtMost255Characters) {
  AppendToCwBuffer(std::string(200, 'E'));
  AppendToCwBuffer(std::string(100, 'T'));
  const std::string text = CwBufferText();
  ASSERT_EQ(255u, text.size());
  EXPECT_EQ(std::string(55, 'T'), text.substr(200));
}

TEST_F(Sequencer, ReplacingTheBufferMidDashPutsTheKeyUpAndStartsCleanly) {
  ReplaceCwBuffer("T");
  Steps(5);
  ASSERT_TRUE(DtrDown());
  ReplaceCwBuffer("E");
  EXPECT_FALSE(DtrDown());
  EXPECT_EQ("D9 u30", Send("E", DtrDown).key);
}

TEST_F(Sequencer, EmptyBufferKeysNothing) {
  Steps(50);
  EXPECT_TRUE(ports::Recorded(keyertest::kCom1Mcr).empty());
  EXPECT_TRUE(sidetone::Recorded().empty());
}

TEST_F(Sequencer, MorseTableCoversTheSendableCharacters) {
  for (char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=")) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_FALSE(MorsePattern(c).empty());
  }
  for (char c : std::string(".,:;!+-% a\x80\xFF")) EXPECT_TRUE(MorsePattern(c).empty());
  EXPECT_EQ("..--..", MorsePattern('?'));
  EXPECT_EQ("-..-.", MorsePattern('/'));
}

}  // namespace
