// The key families on recorded ports: the serial DTR line, the parallel
// select-in bit, the no-port family; the sidetone; the aborts and release
// steps; the port name that selects the family, the duplicate redirect, and
// the keyer's start from the parameter file and its quit steps.
#include <gtest/gtest.h>

#include "logger/app/startup.h"
#include "logger/commands/quit.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "tests/logger/keyer/keying_trace.h"
#include "tests/logger/tempdir.h"

namespace {

using keyertest::kCom1Mcr;
using keyertest::KeyerFixture;
using keyertest::kLpt1Control;

class KeyPorts : public KeyerFixture {};

TEST_F(KeyPorts, SerialKeyingChangesDtrOnlyWithTheToneFollowing) {
  UseSerial();
  const Trace t = Send("TE", DtrDown);
  EXPECT_EQ("D27 u30 D9 u30", t.key);
  EXPECT_EQ("T27 s30 T9 s30", t.tone);
  const auto writes = ports::Recorded(kCom1Mcr);
  // Without this the loop below would pass on an empty record.
  ASSERT_FALSE(writes.empty());
  // Selection has cleared the record, so these are the writes of the keying itself, and with RTS
  // off at the start any bit besides bit 0 would be a change.
  for (const ports::Change& c : writes) EXPECT_EQ(0, c.value & ~0x01) << "only DTR; RTS never touched";
  EXPECT_TRUE(ports::Recorded(kLpt1Control).empty());
}

TEST_F(KeyPorts, SerialKeyingLeavesAnRtsThatTheWordSetAlone) {
  UseSerial();
  // Keying must change bit 0 of the register's present value. Writing a fixed value would drop RTS
  // at the first element.
  PortOut(kCom1Mcr, 0x02);  // RTS on for an opto-coupler interface
  EXPECT_EQ("D9 u30", Send("E", DtrDown).key);
  for (const ports::Change& c : ports::Recorded(kCom1Mcr)) EXPECT_EQ(0x02, c.value & 0x02);
}

TEST_F(KeyPorts, ParallelKeyingClearsBit3DuringElementsAndLeavesBit0) {
  UseParallel();
  const std::uint8_t start = PortIn(kLpt1Control);
  ASSERT_EQ(0x09, start & 0x09) << "selection leaves bits 0 and 3 set";
  // On this port the key is down while bit 3 is clear, the reverse of the serial line, where a set
  // bit 0 means down.
  const Trace t = Send("AN", Pin17Down);
  EXPECT_EQ("D9 u8 D27 u30 D27 u8 D9 u30", t.key);
  for (const ports::Change& c : ports::Recorded(kLpt1Control))
    EXPECT_EQ(start & ~0x08, c.value & ~0x08) << "elements change bit 3 only";

  ReplaceCwBuffer("T");
  // Three ticks into a dash of 27, so the abort finds the key down.
  Steps(3);
  ports::ClearRecorded();
  AbortSending();
  const auto abort = ports::Recorded(kLpt1Control);
  ASSERT_EQ(2u, abort.size());
  EXPECT_EQ(0x08, abort[0].value & 0x08) << "bit 3 first (key up)";
  EXPECT_EQ(0x09, abort[1].value & 0x09) << "then bit 0";
}

TEST_F(KeyPorts, SidetoneOffKeysAsBeforeInSilence) {
  UseSerial();
  SetSidetoneOn(false);
  EXPECT_EQ("D9 u8 D27 u30", Send("A", DtrDown).key);
  EXPECT_TRUE(sidetone::Recorded().empty());
}

TEST_F(KeyPorts, EighteenHertzAndBelowIsSilence) {
  struct Row {
    std::int16_t hz;
    bool sounds;
  };
  // The key line must go down in each row. The tone frequency decides just whether there is sound.
  const Row rows[] = {{0, false}, {18, false}, {19, true}, {500, true}};
  UseSerial();
  for (const Row& r : rows) {
    SCOPED_TRACE(r.hz);
    SetToneHz(r.hz);
    sidetone::ClearRecorded();
    ReplaceCwBuffer("E");
    Step();
    EXPECT_TRUE(DtrDown());
    EXPECT_EQ(r.sounds ? r.hz : 0, sidetone::CurrentHz());
    // The E is over after 39 ticks in all, so 60 more are enough for the tone to end.
    Steps(60);
    EXPECT_EQ(0, sidetone::CurrentHz());
  }
}

TEST_F(KeyPorts, AbortInTheMiddleOfADash) {
  struct Row {
    const char* family;
    void (*select)();
    bool (*down)();
  };
  // The lambdas capture nothing, so they convert to the plain function pointers of Row.
  const Row rows[] = {
      {"serial", UseSerial, DtrDown},
      {"parallel", UseParallel, Pin17Down},
      {"no port", [] { SelectNoPortFamily(); }, [] { return false; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.family);
    r.select();
    SetCqLoop({true, false, 35, 20});
    ReplaceCwBuffer("TEST");
    // The first dash of TEST lasts 27 ticks, so tick 12 falls inside it with the key down and the
    // tone on.
    Steps(12);
    // Without a port there is no line to look at; the tone below shows that an element is running.
    // Comparing as string_view compares the text and not the pointers.
    if (std::string_view(r.family) != "no port") {
      ASSERT_TRUE(r.down());
    }
    ASSERT_NE(0, sidetone::CurrentHz());
    AbortSending();
    EXPECT_FALSE(r.down());
    EXPECT_EQ(0, sidetone::CurrentHz());
    EXPECT_EQ(" ", CwBufferText());
    const CqLoopState loop = CqLoop();
    EXPECT_TRUE(loop.CqLoopPaused);
    EXPECT_EQ(0, loop.CqLoopCounter);
    {
      timer::Guard guard;
      EXPECT_EQ(0, LockedKeyer().ElementTicks);
      EXPECT_EQ(0, LockedKeyer().ElementIndex);
    }
    // A GapTicks of 6 measures 8 ticks on the line, the same as between the elements of a letter.
    EXPECT_EQ("u8", Send(" ", r.down).key) << "the blank left behind is one element gap";
  }
}

TEST_F(KeyPorts, NoPortFamilyKeepsTimeAndToneAndKeysNothing) {
  SelectNoPortFamily();
  // The sequencer runs at the usual pace and switches the tone; just the port writes are absent.
  EXPECT_EQ("T9 s30", Send("E", DtrDown).tone);
  EXPECT_TRUE(ports::Recorded(kCom1Mcr).empty());
  EXPECT_TRUE(ports::Recorded(kLpt1Control).empty());
  EXPECT_EQ("", KeyPortName().view());
}

TEST_F(KeyPorts, SelectionNamesThePortAndTakesOverWithTheKeyUp) {
  SetKeyPort(kCom1Mcr);
  // Both lines are on beforehand, as another program might leave them. Selection must bring DTR up
  // and leave RTS as it was.
  PortOut(kCom1Mcr, 0x03);
  SelectSerialFamily();
  EXPECT_EQ(KeyFamily::kSerial, SelectedFamily());
  EXPECT_EQ("COM1", KeyPortName().view());
  EXPECT_EQ(0x02, PortIn(kCom1Mcr)) << "DTR up, RTS kept";

  SetKeyPort(kLpt1Control);
  // With bit 3 clear the key is down, so selection has to set it.
  PortOut(kLpt1Control, 0x00);
  SelectParallelFamily();
  EXPECT_EQ("LPT1", KeyPortName().view());
  EXPECT_EQ(0x08, PortIn(kLpt1Control) & 0x08);

  SetKeyPort(0x2E8 + 4);  // COM4, not configured
  SelectSerialFamily();
  EXPECT_EQ("", KeyPortName().view());
}

TEST_F(KeyPorts, ReleaseStepsPutEveryLineUp) {
  UseSerial();
  // Unlike selection, release also drops RTS: 0x03 becomes 0x00. On the parallel port it sets bit
  // 3 for key up and clears bit 0.
  PortOut(kCom1Mcr, 0x03);
  ReleaseSerialLines();
  EXPECT_EQ(0x00, PortIn(kCom1Mcr));
  UseParallel();
  PortOut(kLpt1Control, 0x01);
  ReleaseParallelLines();
  EXPECT_EQ(0x08, PortIn(kLpt1Control) & 0x09);
}

// ---- port name, redirect, start and quit ---------------------------------

class KeyerWiring : public KeyerFixture {};

TEST_F(KeyerWiring, DerivePortNameSelectsTheFamily) {
  Params().KeyPort = kCom1Mcr;
  // Besides giving the name, the call selects the family that matches the port. The E sent
  // afterwards shows that keying really goes to that port.
  EXPECT_EQ("COM1", DerivePortName().view());
  EXPECT_EQ(KeyFamily::kSerial, SelectedFamily());
  EXPECT_EQ("D9 u30", Send("E", DtrDown).key);

  Params().KeyPort = kLpt1Control;
  EXPECT_EQ("LPT1", DerivePortName().view());
  EXPECT_EQ(KeyFamily::kParallel, SelectedFamily());
  EXPECT_EQ("D9 u30", Send("E", Pin17Down).key);
}

TEST_F(KeyerWiring, DuplicateRedirectReplacesOnlyARunningMessage) {
  UseSerial();
  CwMemory(9) = "SRI QSO B4 ";
  RedirectToDupeMessage();
  // With an empty buffer the redirect must do nothing, or a duplicate would start sending by
  // itself.
  EXPECT_TRUE(CwBufferEmpty()) << "nothing sent, nothing redirected";
  ReplaceCwBuffer("PA0ZZZ 5NN");
  // Five ticks into the first dot of P, which lasts 9, so the redirect has a key to put up.
  Steps(5);
  RedirectToDupeMessage();
  EXPECT_EQ("  SRI QSO B4 ", CwBufferText());
  EXPECT_FALSE(DtrDown());
  // The redirect stops the running message as an abort does, which also pauses the F1 loop.
  EXPECT_TRUE(CqLoop().CqLoopPaused);
}

TEST_F(KeyerWiring, TheProgramsQuitStepsPutTheLinesUpAndRemoveTheKeyer) {
  UseSerial();
  PortOut(kCom1Mcr, 0x02);
  InstallKeyerFromParameters();
  ReplaceCwBuffer("T");
  // Four ticks into the dash, so quitting starts with the key down.
  Steps(4);
  ASSERT_TRUE(DtrDown());
  QuitSteps& steps = KeyerQuitSteps();
  // The abort comes before the release: a dash still under way could otherwise work the line
  // again, as the keyer is installed until the last step.
  steps.AbortSending();
  EXPECT_EQ(" ", CwBufferText());
  steps.ReleaseKeyLines();
  steps.RemoveKeyer();
  EXPECT_EQ(0x00, PortIn(kCom1Mcr) & 0x03);
  EXPECT_FALSE(KeyerInstalled());
}

TEST_F(KeyerWiring, TheKeyerTakesTheRunningTimeAccelerationAndF1FromTheParameterFile) {
  Params().ContestTime = 70000;
  Params().CwAccel = 12;
  CwMemory(1) = "CQ TEST PA0ZZZ";
  TakeKeyerParameters();
  EXPECT_EQ(70000, ContestTime());
  EXPECT_EQ(12, CwAccel());
  InstallKeyerFromParameters();
  EXPECT_TRUE(KeyerInstalled());
  // LockedKeyer has to be read with the lock held. The guard ends with the test body, before
  // TearDown removes the keyer.
  timer::Guard guard;
  EXPECT_EQ("CQ TEST PA0ZZZ", LockedKeyer().CqText.view());
}

}  // namespace

namespace {

// Each test works in its own temporary directory, where the contest name TEST makes the parameter
// file TEST.PAR.
class KeyerParameterFile : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("TEST");
  }
  void TearDown() override {
    RemoveKeyer();
    InTempDir::TearDown();
  }
};

// Line 20 keeps the running time, so the rate after a restart divides by the
// whole contest; an older file's "0" reads as before.
TEST_F(KeyerParameterFile, LineTwentyCarriesTheRunningTimeAcrossARestart) {
  Params().ContestTime = 123456;
  WriteParameters();
  // The line ends on both sides make the number match as a whole line, followed by the two lines
  // expected after it.
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST.PAR").find("\r\n123456\r\n0\r\nFALSE\r\n"));
  // Both the parameters and the keyer are cleared, so the time can come back from the file alone.
  // ReadParameters fills the parameters first, and TakeKeyerParameters then hands the time to the
  // keyer.
  ResetParameters();
  ResetKeyer();
  ReadParameters();
  TakeKeyerParameters();
  EXPECT_EQ(123456, ContestTime());
}

}  // namespace
