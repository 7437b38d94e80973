// Labels remembered across runs: the .QSM side file, the earlier marks, F9.
#include "labels/qslmemory.h"

#include "labels/logwindow.h"
#include "labels/sheet.h"
#include "labels/sheetdevice.h"
#include "tests/labels/labels_fixture.h"

namespace {

using labels_test::Labels;

// Prints labels and checks the line that each leaves in TEST.QSM, then starts with such a file in
// place and checks which QSOs count as labelled earlier. Those marks stand in their own window
// columns, apart from the marks of the current run, and F9 passes over QSOs that have either. The
// sheet queue and the sheet in use are cleared after each test, before the common teardown.
class QslMemory : public Labels {
 protected:
  void TearDown() override {
    sheet::ClearQueue();
    labels::SetSheetInUse(0);
    Labels::TearDown();
  }
  static std::string Mark(int r) { return Field(73, r, 5); }
};

TEST_F(QslMemory, EveryLabelOnEveryDeviceIsAppendedToTheSideFile) {
  StandardStart(3);
  headless::PressKeys({key::kEnter, key::Code('y')});  // FILE, QSO 3
  headless::PressKeys(
      {key::F(3), key::Code('A'), key::kEnter, key::kUp, key::kEnter, key::Code('y')});  // PRINTER, QSO 2
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                       key::kUp, key::kEnter, key::Code('y')});  // SHEET, QSO 1
  headless::PressKeys({key::kEnter, key::kEsc});                 // asked again, then no: nothing more
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  // The lines stand in the order the labels were made, not by QSO number, and name the device
  // used.
  EXPECT_EQ(
      "3 PA3XA 060626 1200 FILE\r\n"
      "2 PA2XA 060626 1200 PRINTER\r\n"
      "1 PA1XA 060626 1200 SHEET\r\n",
      testdir::ReadBytes("TEST.QSM"));
  EXPECT_NE("", testdir::ReadBytes("TEST.QSL"));
  EXPECT_NE("", testdir::ReadBytes("PRINTER.OUT"));
  // A sheet label is queued during the run, and the refused second request must not add another.
  EXPECT_EQ(1u, sheet::QueuedLabels());
}

TEST_F(QslMemory, AStartShowsTheEarlierLabelsApartFromThisRunsMarks) {
  // A line counts only if number, call and date all fit the log; the first one does, and the
  // unreadable last line must do no harm.
  testdir::WriteBytes("TEST.QSM",
                      "2 PA2XA 060626 1200 FILE\r\n"
                      "9 PA9XA 060626 1200 FILE\r\n"     // no QSO 9 in the log
                      "1 PA7ZZ 060626 1200 PRINTER\r\n"  // QSO 1 is another station now
                      "3 PA3XA 050626 1200 SHEET\r\n"    // another day
                      "junk\r\n");
  StandardStart(3);
  headless::PressKeys({key::kEnter, key::Code('y')});  // QSO 3 in this run
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  struct Row {
    int row;
    const char* earlier;
    const char* now;
  };
  for (const Row& r : {Row{1, "     ", "      "}, Row{2, "(QSL)", "      "}, Row{3, "     ", "<--QSL"}}) {
    SCOPED_TRACE("row " + std::to_string(r.row));
    EXPECT_EQ(r.earlier, Mark(r.row));
    EXPECT_EQ(r.now, Field(65, r.row, 6));
  }
  EXPECT_TRUE(labels::HasEarlierLabel(2));
  EXPECT_FALSE(labels::HasQslMark(2)) << "the run's marks behave as before";
  // The earlier mark fills window columns 73 to 77, screen columns 74 to 78, right up against the
  // frame in 79.
  EXPECT_EQ(0xBA, headless::Char(79, 4)) << "the window's frame stays whole";
}

TEST_F(QslMemory, F9GoesToTheNextQsoWithoutALabel) {
  testdir::WriteBytes("TEST.QSM", "1 PA1XA 060626 1200 FILE\r\n");
  StandardStart(4);
  headless::PressKeys({key::kEnter, key::Code('y'), key::F(9)});  // QSO 4 now; from 4: 1 had one, so 2
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_EQ(2, S().CursorQso);
  EXPECT_EQ(3, labels::NextWithoutLabel());
  S().CursorQso = 3;
  // The search begins after the cursor's QSO: 4 was printed in this run and 1 in an earlier one,
  // so it comes round to 2.
  EXPECT_EQ(2, labels::NextWithoutLabel()) << "after the last, from QSO 1 again";
  labels::Qso(2).Mult = "-";
  labels::Qso(3).Mult = "-";
  // 0 is no QSO number, so it can stand for "none left".
  EXPECT_EQ(0, labels::NextWithoutLabel()) << "every QSO has a label";
}

TEST_F(QslMemory, F9ToAQsoNearTheTopStillShowsTheQsosBelowIt) {
  testdir::WriteBytes("TEST.QSM", "1 PA1XA 060626 1200 FILE\r\n");
  StandardStart(12);
  headless::PressKeys({key::kEnter, key::Code('y'), key::F(9)});  // from QSO 12 round to QSO 2
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  ASSERT_EQ(2, S().CursorQso);
  // With QSO 2 in row 2, QSO 1 stays visible above it and all nine rows are filled.
  EXPECT_EQ(2, S().CursorRow);
  for (int r = 1; r <= 9; ++r) {
    SCOPED_TRACE("row " + std::to_string(r));
    std::string nr = NrOnRow(r);
    nr.erase(0, nr.find_first_not_of(' '));
    EXPECT_EQ(std::to_string(r), nr) << headless::Dump();
  }
}

}  // namespace
