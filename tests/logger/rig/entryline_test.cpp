// The whole logger with rig control against the real rigctld (dummy rig):
// the entry line opens on the radio's band and mode, a logged QSO keeps its
// frequency, and a rig that is not there gives one note and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "logger/log/logwindow.h"
#include "logger/log/qsofrequency.h"
#include "logger/rig/rigfollow.h"
#include "logger/rig/rigpoll.h"
#include "platform/ports.h"
#include "tests/logger/app/scenario.h"
#include "tests/logger/rig/rigctld.h"

namespace {

// The tests run the whole program headless from a scripted start and then judge it by what it
// leaves behind: screen cells, log records and TEST.FRQ. Where a rig is present, the daemon is
// tuned first and its port configured next, both before RunProgram, so the band and mode are there
// to be read when the entry line opens. Rig and frequency state lives outside the fixture, so it
// is cleared in SetUp and TearDown to keep one test from colouring the next.
class RigEntryLine : public scenario::Logger {
 protected:
  void SetUp() override {
    Logger::SetUp();
    WriteParFile();
    ClearQsoFrequencies();
  }
  void TearDown() override {
    // Polling stops before the follow state is reset, so no fresh reading comes in between. The
    // daemon itself ends later, when the fixture is destroyed.
    rig::StopRig();
    rig::ResetFollow();
    Logger::TearDown();
  }
  void UseRigAt(int port) {
    ports::ConfigureFromText("COM1=sim\nCOM2=sim\nLPT1=sim\nRIG=127.0.0.1:" + std::to_string(port) + "\n",
                             (dir_ / "nodev").string());
  }
  std::string RigCells() {
    return headless::Text(rig::kFrequencyColumn, rig::kFrequencyRow, rig::kFrequencyWidth);
  }
  rigtest::Rigctld daemon_;
};

TEST_F(RigEntryLine, TheNewQsoTakesTheRadiosBandAndModeAndKeepsItsFrequency) {
  RIGTEST_REQUIRE_HAMLIB();
  ASSERT_TRUE(daemon_.Start());
  ASSERT_TRUE(daemon_.Set({"F", "7020000"}));
  ASSERT_TRUE(daemon_.Set({"M", "CW", "0"}));
  UseRigAt(daemon_.port());
  ConfirmClockThen();
  // Band, mode and reports are not typed, so the values checked in the record below cannot come
  // from the keys.
  headless::Type("pa1aa\r\r\rnh\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);

  const std::vector<std::string> records = LogRecords();
  ASSERT_EQ(1u, records.size());
  const QsoRecord q = RecordFromBytes(std::span<const std::uint8_t, kQsoRecordBytes>(
      reinterpret_cast<const std::uint8_t*>(records[0].data()), kQsoRecordBytes));
  // 7,020,000 Hz lies in the 40 m band. Record fields have a fixed width, hence the trailing
  // blank.
  EXPECT_EQ("40 ", q.Band.view());
  EXPECT_EQ("CW ", q.Mode.view());
  EXPECT_EQ("599", q.Rs.view());
  EXPECT_EQ("599", q.Rr.view());
  EXPECT_EQ("1 7020000\r\n", testdir::ReadBytes("TEST.FRQ"));
  EXPECT_EQ(7'020'000u, QsoFrequencyHz(1));
  EXPECT_EQ(" RIG   7020.00 kHz ", RigCells());
  EXPECT_EQ("40 ", Field(logcol::kBand, 2, 3)) << "the next QSO's line";
  EXPECT_EQ("CW ", Field(logcol::kMode, 2, 3));
}

// Before any key: the line is drawn on the radio's band and mode, and the
// statistics panel marks 40 m (screen row 9) instead of 20 m (row 10).
TEST_F(RigEntryLine, TheEntryLineOpensOnTheRadiosBandWithItsMarkInThePanel) {
  RIGTEST_REQUIRE_HAMLIB();
  ASSERT_TRUE(daemon_.Start());
  ASSERT_TRUE(daemon_.Set({"F", "7020000"}));
  ASSERT_TRUE(daemon_.Set({"M", "LSB", "0"}));
  UseRigAt(daemon_.port());
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_EQ("40 ", Field(logcol::kBand, 1, 3));
  // The radio's LSB becomes the contest's SSB, and the report shrinks to two digits with it.
  EXPECT_EQ("SSB", Field(logcol::kMode, 1, 3));
  EXPECT_EQ("59 ", Field(logcol::kRs, 1, 3));
  ASSERT_EQ(" 40", headless::Text(63, 9, 3));
  EXPECT_NE(headless::Attr(64, 10), headless::Attr(64, 9));
  EXPECT_EQ(headless::Attr(64, 10), headless::Attr(64, 8)) << "80 m and 20 m alike, unmarked";
}

TEST_F(RigEntryLine, ARigThatIsNotThereGivesOneNoteAndTheLoggerGoesOn) {
  RIGTEST_REQUIRE_HAMLIB();
  // Nothing listens on a port just picked as free, so the connection is refused at once instead of
  // timing out.
  UseRigAt(rigtest::FreePort());
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_NE(std::string::npos, headless::Row(19).find("RIG CONTROL: CONNECTION REFUSED")) << headless::Dump();
  EXPECT_EQ(" RIG  off line     ", RigCells());
  EXPECT_EQ("20 ", Field(logcol::kBand, 1, 3));
  EXPECT_EQ("CW ", Field(logcol::kMode, 1, 3)) << "the contest's mode while the rig is not there";
}

TEST_F(RigEntryLine, WithoutARigLineNothingIsPolledOrShown) {
  ConfirmClockThen();
  headless::Type("pa1aa\r\r\rnh\r");
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_FALSE(rig::RigStarted());
  EXPECT_EQ(std::string(rig::kFrequencyWidth, ' '), RigCells());
  // With no frequency known for the logged QSO, the file is not even created.
  EXPECT_FALSE(std::filesystem::exists("TEST.FRQ"));
}

}  // namespace
