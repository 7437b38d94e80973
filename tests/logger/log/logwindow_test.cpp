// Tests of the log window: the rows it shows, its scrolling and jumps.
#include "logger/log/logwindow.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/app/fieldeditor.h"
#include "logger/app/startup.h"
#include "logger/log/logstore.h"
#include "platform/console.h"
#include "platform/headless.h"

namespace {

class LogWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    SetQsoCapacity(3000);
    AllocateLog();
    SelectLogWindow();
    ClearWindow();
  }
  void TearDown() override {
    ReleaseLog();
    headless::Stop();
  }
  // k logged QSOs, each with its own call, as LoadLog leaves them.
  void Load(int k) {
    for (int i = 1; i <= k; ++i) Slot(static_cast<std::uint16_t>(i)).Call = "PA" + std::to_string(i);
    SetNextQso(static_cast<std::uint16_t>(k + 1));
    SetCurQso(static_cast<std::uint16_t>(k));
  }
  // The slot number shown on window row r, 0 for a blank row.
  static int NrOnRow(int r) {
    // Window column 1 is screen column 2 and window row r is screen row 9 + r. Blank rows are
    // sorted out before stoi, which throws when there is no number.
    const std::string nr = headless::Text(2 + logcol::kNr - 1, 9 + r, 4);
    return nr == "    " ? 0 : std::stoi(nr);
  }
  static std::string Rows() {
    std::string out;
    for (int r = 1; r <= 8; ++r) out += std::to_string(NrOnRow(r)) + (r < 8 ? "," : "");
    return out;
  }
};

TEST_F(LogWindow, LastQsosAfterLoading) {
  struct Row {
    int loaded;
    int entry_row;
    const char* rows;
  };
  const Row rows[] = {
      {0, 1, "1,0,0,0,0,0,0,0"},
      {3, 4, "1,2,3,4,0,0,0,0"},
      {6, 7, "1,2,3,4,5,6,7,0"},
      {10, 7, "5,6,7,8,9,10,11,0"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.loaded);
    AllocateLog();
    ClearWindow();
    Load(r.loaded);
    DrawLastQsos();
    EXPECT_EQ(r.entry_row, EntryRow());
    EXPECT_EQ(r.loaded + 1, CurQso());
    EXPECT_EQ(r.rows, Rows());
  }
}

TEST_F(LogWindow, ALogLineShowsEveryFieldAtItsColumn) {
  QsoRecord& r = Slot(7);
  r.Utc = "0307";
  r.Call = "PA3ABC";
  r.Band = "80 ";
  r.Rs = "599";
  r.Rr = "579";
  r.Prov = "NH";
  r.Mode = "CW ";
  r.Points = 1;
  r.Mult = "NH";
  SetNextQso(8);
  ShowLogLine(7, 3);
  EXPECT_EQ("      7 0307 PA3ABC         80  599 579  NH  CW    1   NH  ", headless::Text(2, 12, 59));
}

// Logged QSOs show their points, a duplicate's 0 too; the entry line of a
// resumed contest and the free rows below it show none before a call is checked.
TEST_F(LogWindow, OnlyLoggedQsosShowTheirPoints) {
  Load(3);
  Slot(1).Points = 1;
  Slot(2).Points = 0;
  Slot(3).Points = 1;
  DrawLastQsos();
  const auto points = [](int row) { return headless::Text(1 + logcol::kPoints, 9 + row, 1); };
  EXPECT_EQ("1", points(1));
  EXPECT_EQ("0", points(2));
  EXPECT_EQ("1", points(3));
  EXPECT_EQ(4, EntryRow());
  EXPECT_EQ(" ", points(4));
  SetCurQso(2);
  RedrawLogWindow(RedrawFrom::kTop);
  EXPECT_EQ("0", points(1));
  EXPECT_EQ(" ", points(3));
  EXPECT_EQ(" ", points(4));
}

// A damaged record's control bytes are drawn as their glyphs: the other
// fields stay at their columns and the rows around stay as they were.
TEST_F(LogWindow, ControlBytesInARecordNeverMoveTheCursor) {
  Load(3);
  RedrawLogWindow(RedrawFrom::kTop);
  const std::string above = headless::Row(11), below = headless::Row(13);
  QsoRecord& r = Slot(2);
  r.Call = std::string_view("PA\r\n\b\f\x1b\x07X", 9);
  r.Prov = "\n\r";
  ShowLogLine(2, 3);
  const std::string row = headless::Row(12);
  EXPECT_EQ(std::string_view("PA\r\n\b\f\x1b\x07X", 9), row.substr(1 + logcol::kCall - 1, 9))
      << headless::Dump();
  EXPECT_EQ("\n\r", row.substr(1 + logcol::kProv - 1, 2));
  EXPECT_EQ(above, headless::Row(11));
  EXPECT_EQ(below, headless::Row(13));
}

TEST_F(LogWindow, PageUpFromRowEightScrollsOnTheEighthStep) {
  Load(20);
  DrawLastQsos();
  SetEntryRow(8);  // as after a QSO completed on row 7
  // From QSO 21 on row 8, seven steps reach row 1 at QSO 14 without scrolling; the eighth scrolls
  // the window to 13.
  PageBack();
  EXPECT_EQ(13, CurQso());
  EXPECT_EQ(1, EntryRow());
  EXPECT_EQ("13,14,15,16,17,18,19,20", Rows());
}

TEST_F(LogWindow, StepsScrollOnlyAtTheWindowsEdges) {
  Load(30);
  SetCurQso(5);
  SetEntryRow(1);
  StepBack();
  EXPECT_EQ(4, CurQso());
  EXPECT_EQ(1, EntryRow());
  EXPECT_EQ("4,5,6,7,8,9,10,11", Rows());

  // On the bottom row a step forward scrolls: QSO 21 stays on row 8, so the top row becomes 21 - 7
  // = 14.
  SetCurQso(20);
  SetEntryRow(8);
  StepForward();
  EXPECT_EQ(21, CurQso());
  EXPECT_EQ(8, EntryRow());
  EXPECT_EQ("14,15,16,17,18,19,20,21", Rows());

  StepBack();  // inside the window: only the row moves
  EXPECT_EQ(7, EntryRow());
  EXPECT_EQ("14,15,16,17,18,19,20,21", Rows());
  EXPECT_EQ(kOverwriteCursor, CurrentCursorShape()) << "the cursor comes back after a redraw";
}

TEST_F(LogWindow, ScrollToTheEndRunsUntilAKeyAndDiscardsIt) {
  Load(500);
  SetCurQso(1);
  SetEntryRow(1);
  // The extra half step puts the key between two scroll steps, so its arrival does not fall on the
  // edge of one. The scroll should stop near QSO 21; the bounds below are wide to allow for
  // timing.
  headless::PressKeyAfterMs(20 * kScrollStepMs + kScrollStepMs / 2, 'a');
  ScrollToLast();
  EXPECT_GT(CurQso(), 1);
  EXPECT_LT(CurQso(), 100) << "the key stopped the scroll";
  EXPECT_EQ(0u, headless::KeysLeft());
  EXPECT_FALSE(KeyWaiting()) << "the key that stopped the scroll is discarded";

  ScrollToLast();  // no key: all the way
  EXPECT_EQ(NextQso(), CurQso());
  EXPECT_EQ(8, EntryRow());
  ScrollToFirst();
  EXPECT_EQ(1, CurQso());
  EXPECT_EQ(1, EntryRow());
}

TEST_F(LogWindow, JumpsNeedSevenLoggedQsos) {
  // With five logged QSOs everything is already in view, and both jumps must leave position and
  // picture alone.
  Load(5);
  DrawLastQsos();
  const std::string before = Rows();
  JumpToFirst();
  JumpToLast();
  EXPECT_EQ(6, CurQso());
  EXPECT_EQ(6, EntryRow());
  EXPECT_EQ(before, Rows());

  AllocateLog();
  Load(40);
  DrawLastQsos();
  JumpToFirst();
  EXPECT_EQ(1, CurQso());
  EXPECT_EQ(1, EntryRow());
  EXPECT_EQ("1,2,3,4,5,6,7,8", Rows());
  EXPECT_EQ(logcol::kCall, CursorX());
  JumpToLast();
  EXPECT_EQ(41, CurQso());
  EXPECT_EQ(8, EntryRow());
  // The jump puts the entry line on row 8, not on row 7 as after loading, so the top row is 41 - 7
  // = 34.
  EXPECT_EQ("34,35,36,37,38,39,40,41", Rows());
}

// Near the end of a full log the window would show slots that do not exist.
TEST_F(LogWindow, RowsBeyondTheCapacityStayEmpty) {
  SetQsoCapacity(10);
  AllocateLog();
  Load(9);
  // With QSO 6 on the top row, slots 6 to 10 fill five rows, and the last three would need slots
  // 11 to 13.
  SetCurQso(6);
  RedrawLogWindow(RedrawFrom::kTop);
  EXPECT_EQ("6,7,8,9,10,0,0,0", Rows());
  // Screen row 17 is window row 8. The whole width is read because NrOnRow looks at the number
  // column alone.
  EXPECT_EQ(std::string(59, ' '), headless::Text(2, 17, 59));
}

}  // namespace
