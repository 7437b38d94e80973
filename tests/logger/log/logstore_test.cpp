// Tests of the log store: its capacity rule, slots and counters.
#include "logger/log/logstore.h"

#include <gtest/gtest.h>

#include "logger/app/startup.h"
#include "platform/exit.h"
#include "platform/headless.h"

namespace {

// Each test starts from 20 fresh slots: the capacity is set before AllocateLog, which builds the
// slots to that number.
class LogStore : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    SetQsoCapacity(20);
    AllocateLog();
  }
  void TearDown() override {
    ReleaseLog();
    headless::Stop();
  }
};

TEST(LogCapacity, NinetyBytesPerSlotAtMostThreeThousand) {
  struct Row {
    std::size_t free_bytes;
    std::uint16_t slots;
  };
  // The division rounds down and the cap comes after it: 269,999 / 90 gives 2999, while 600,000 /
  // 90 would give 6666 and is held at 3000.
  const Row rows[] = {{0, 0}, {89, 0}, {90, 1}, {179, 1}, {269'999, 2999}, {270'000, 3000}, {600'000, 3000}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.free_bytes);
    EXPECT_EQ(r.slots, ComputeQsoCapacity(r.free_bytes));
  }
}

TEST_F(LogStore, AllocateCreatesFreshNumberedSlotsAndStartCounters) {
  EXPECT_EQ("   1", Slot(1).Nr.view());
  EXPECT_EQ("  20", Slot(20).Nr.view());
  EXPECT_TRUE(Slot(7).Call.empty());
  EXPECT_EQ(0, Slot(7).Points);
  EXPECT_EQ(1, CurQso());
  EXPECT_EQ(1, NextQso());
  EXPECT_EQ(4, BandIndex());
  EXPECT_EQ(1, ModeIndex());
  EXPECT_EQ("1234", FormatNr(1234).view());
  EXPECT_EQ("  42", FormatNr(42).view());
}

TEST_F(LogStore, ASlotThatDoesNotExistEndsTheProgramInsteadOfTouchingMemory) {
  // 0 and 21 are the nearest numbers outside the valid range 1..20.
  for (std::uint16_t n : {0, 21}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(SlotExists(n));
    // Run hands the program's end back as a value, so the test survives it and can read the exit
    // code and message.
    const platform::ProgramEnded ended = headless::Run([n] { Slot(n); });
    EXPECT_NE(0, ended.code);
    EXPECT_NE(std::string::npos, ended.message.find("does not exist"));
  }
}

TEST_F(LogStore, LoadedRecordKeepsItsSlotNumberAndSetsBandAndMode) {
  QsoRecord r = FreshRecord(999);  // the file's own number is not trusted
  r.Band = "40 ";
  r.Mode = "CW ";
  r.Call = "PA3ABC";
  r.Points = 1;
  ASSERT_TRUE(AdoptLoadedRecord(1, r));
  EXPECT_EQ("   1", Slot(1).Nr.view());
  EXPECT_EQ("PA3ABC", Slot(1).Call.view());
  EXPECT_EQ(3, BandIndex());
  EXPECT_EQ(2, ModeIndex());
  // Neither text is in the tables, so both indexes drop to 0 until FinishLoad puts the start
  // values back.
  r.Band = "2m ";
  r.Mode = "FM ";
  ASSERT_TRUE(AdoptLoadedRecord(2, r));
  EXPECT_EQ(0, BandIndex());
  EXPECT_EQ(0, ModeIndex());
  FinishLoad(2);
  EXPECT_EQ(3, NextQso());
  EXPECT_EQ(2, CurQso());
  EXPECT_EQ(4, BandIndex()) << "an unknown band goes on with the start band";
  EXPECT_EQ(1, ModeIndex()) << "an unknown mode goes on with the start mode";
  EXPECT_EQ("59 ", Slot(3).Rs.view()) << "and its default report";
}

TEST_F(LogStore, LoadingStopsBeforeTheLastSlotSoTheEntryLineHasOne) {
  // With 20 slots the last loadable record is 19; slot 20 stays free for the entry line, and the
  // log counts as full once NextQso reaches it.
  EXPECT_TRUE(AdoptLoadedRecord(19, FreshRecord(19)));
  EXPECT_FALSE(AdoptLoadedRecord(20, FreshRecord(20)));
  SetNextQso(20);
  EXPECT_TRUE(LogFull());
  SetNextQso(19);
  EXPECT_FALSE(LogFull());
}

TEST_F(LogStore, FinishLoadOfAnEmptyFileStartsAtOneWithDefaultReports) {
  // Mode 2 has the default report 599 where the start mode has 59, so the check proves that
  // FinishLoad takes the report from the current mode.
  SetModeIndex(2);
  FinishLoad(0);
  EXPECT_EQ(1, NextQso());
  EXPECT_EQ("599", Slot(1).Rr.view());
}

TEST_F(LogStore, FreeSlotCallsLeaveLoggedQsosAlone) {
  Slot(1).Call = "PA3ABC";
  // Slots below NextQso count as logged, so only 2..20 may take the new call text.
  SetNextQso(2);
  SetFreeSlotCalls("PA");
  EXPECT_EQ("PA3ABC", Slot(1).Call.view());
  EXPECT_EQ("PA", Slot(2).Call.view());
  EXPECT_EQ("PA", Slot(20).Call.view());
  SetFreeSlotCalls("");
  EXPECT_TRUE(Slot(20).Call.empty());
}

}  // namespace
