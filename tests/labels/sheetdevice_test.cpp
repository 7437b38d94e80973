// The sheet as the label printer's third device: chosen in the device menu,
// labels queued by Enter, written by F8 from the chosen start cell.
#include "labels/sheetdevice.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "labels/layouts.h"
#include "labels/qslmemory.h"
#include "labels/sheet.h"
#include "platform/printer.h"
#include "tests/labels/labels_fixture.h"
#include "tests/labels/pdftools.h"

namespace {

using pdftools::Squeezed;

using labels_test::Labels;

class SheetDevice : public Labels {
 protected:
  void TearDown() override {
    sheet::ClearQueue();
    labels::ResetSheetChoice();
    Labels::TearDown();
  }
  std::string CellText(const sheet::Sheet& s, int cell) {
    const sheet::Box b = sheet::CellBox(s, cell);
    return Squeezed(pdftools::TextIn("TEST.PDF", 1, b.x + 1, b.y + 1, b.width - 2, b.height - 2));
  }
};

TEST_F(SheetDevice, EnterQueuesTheLabelAndF8WritesTheSheetFromTheStartCell) {
  PDFTOOLS_REQUIRE();
  StandardStart(3);
  // The device menu: C, then the sheet menu: C (A4 3 x 8).
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::Code('C'), key::kEnter});
  headless::PressKeys({key::kEnter, key::kEnter});  // the print offset kept at 0, 0
  // QSO 3, then QSO 2, each confirmed with Y.
  headless::PressKeys({key::kEnter, key::Code('y'), key::kUp, key::kEnter, key::Code('y')});
  // F8: start at cell 5; Esc closes the report.
  headless::PressKeys({key::F(8), key::Code('5'), key::kEnter, key::kEsc});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();

  EXPECT_EQ(labels::kDeviceSheet, S().LabelDevice);
  EXPECT_EQ("TARGET: TEST.PDF", headless::Text(3, 22, 16));
  EXPECT_EQ("C. SHEET (PDF)", headless::Text(65, 15, 14));
  EXPECT_EQ(0u, sheet::QueuedLabels());
  EXPECT_EQ("", testdir::ReadBytes("TEST.QSL")) << "nothing went to the label file";
  EXPECT_EQ("", testdir::ReadBytes("PRINTER.OUT"));
  EXPECT_EQ("-", labels::Qso(3).Mult.view().substr(0, 1)) << "the QSL mark as for the other devices";
  EXPECT_EQ("-", labels::Qso(2).Mult.view().substr(0, 1));

  EXPECT_EQ("1", pdftools::Info("TEST.PDF", "Pages"));
  EXPECT_EQ("595.276 x 841.89 pts (A4)", pdftools::Info("TEST.PDF", "Page size"));
  const sheet::Sheet& s = sheet::kSheets[2];
  struct Row {
    int cell, qso;  // qso 0: an empty cell
  };
  for (const Row& r : {Row{4, 0}, Row{5, 3}, Row{6, 2}, Row{7, 0}}) {
    SCOPED_TRACE("cell " + std::to_string(r.cell));
    const std::string text = CellText(s, r.cell);
    if (r.qso == 0) {
      EXPECT_EQ(std::string::npos, text.find_first_not_of(" \n\f")) << text;
      continue;
    }
    for (const std::string& line : labels::LabelLines(labels::Qso(static_cast<std::uint16_t>(r.qso)), S())) {
      std::string want = Squeezed(line);
      while (!want.empty() && want.back() == ' ') want.pop_back();
      if (!want.empty() && want.front() == ' ') want.erase(0, 1);
      if (want.empty()) continue;
      EXPECT_NE(std::string::npos, text.find(want)) << "'" << want << "' not in\n" << text;
    }
  }
}

TEST_F(SheetDevice, TheStartCellFieldEditsItsOfferedOne) {
  PDFTOOLS_REQUIRE();
  struct Row {
    const char* why;
    std::vector<key::Code> edits;
    int cell;
  };
  const Row rows[] = {
      {"Enter takes the offered 1", {}, 1},
      {"Backspace deletes the offered 1", {key::kBackspace, key::Code('5')}, 5},
      {"a digit replaces it", {key::Code('7')}, 7},
      {"two digits", {key::Code('1'), key::Code('5')}, 15},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::filesystem::remove("TEST.PDF");
    StandardStart(3);
    headless::PressKeys(
        {key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter});  // A4 3 x 7
    headless::PressKeys({key::kEnter, key::Code('y'), key::F(8)});                         // QSO 3 queued
    for (key::Code k : r.edits) headless::PressKeys({k});
    headless::PressKeys({key::kEnter});
    ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
    ASSERT_TRUE(std::filesystem::exists("TEST.PDF")) << headless::Dump();
    EXPECT_NE(std::string::npos, CellText(sheet::kSheets[0], r.cell).find("PA3XA")) << "cell " << r.cell;
    sheet::ClearQueue();
    labels::ResetState();
  }
}

TEST(PrintOffset, TypedMillimetresWithinTheRange) {
  struct Row {
    const char* typed;
    std::optional<double> mm;
  };
  const Row rows[] = {{"0", 0.0},  {"3", 3.0}, {"-2.5", -2.5}, {" 1.5 ", 1.5}, {"20", 20.0}, {"20.5", {}},
                      {"-21", {}}, {"", {}},   {"x", {}},      {"1,5", {}},    {"nan", {}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.typed);
    EXPECT_EQ(r.mm, labels::OffsetFrom(r.typed));
  }
}

TEST_F(SheetDevice, APrintOffsetMovesEveryLabelAndStaysWithItsSheet) {
  PDFTOOLS_REQUIRE();
  StandardStart(3);
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter});  // the sheet, A4 3 x 7
  headless::Type("3\r8\r");                                                    // 3 mm right, 8 mm down
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::Code('B'), key::kEnter});
  headless::PressKeys({key::kEnter, key::kEnter});  // sheet B keeps 0, 0
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::Code('A'), key::kEnter});
  headless::PressKeys({key::kEnter, key::kEnter});  // back on A: its 3 and 8 offered and kept
  headless::PressKeys({key::kEnter, key::Code('y'), key::F(8), key::kEnter});  // QSO 3 in cell 1
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_EQ((sheet::PrintOffset{3.0, 8.0}), labels::OffsetInUse());
  const sheet::Sheet moved = sheet::Shifted(sheet::kSheets[0], {3.0, 8.0});
  EXPECT_NE(std::string::npos, CellText(moved, 1).find("PA3XA")) << CellText(moved, 1);
  // The label's top lines now lie below where the sheet alone would put them.
  const sheet::Box own = sheet::CellBox(sheet::kSheets[0], 1);
  const std::string above =
      Squeezed(pdftools::TextIn("TEST.PDF", 1, own.x, own.y, own.width, 8.0 * sheet::kPointsPerMm - 1));
  EXPECT_EQ(std::string::npos, above.find_first_not_of(" \n\f")) << above;
}

TEST_F(SheetDevice, F8WithNothingQueuedOrEscWritesNothing) {
  StandardStart(3);
  headless::PressKeys({key::F(8), key::kEsc});  // the error box
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                       key::kEnter, key::Code('y')});
  headless::PressKeys({key::F(8), key::kEsc});  // Esc at the start cell: the queue stays
  headless::PressKeys(
      {key::F(8), key::Code('9'), key::Code('9'), key::kEnter});  // no cell 99 of 21: asked again
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_FALSE(std::filesystem::exists("TEST.PDF"));
  EXPECT_EQ(1u, sheet::QueuedLabels());
  EXPECT_NE(std::string::npos, headless::Dump().find("Start at cell (1..21) :")) << headless::Dump();
}

TEST_F(SheetDevice, QueuedLabelsOutliveAQuitAndF8WritesThemAtTheNextStart) {
  PDFTOOLS_REQUIRE();
  StandardStart(3);
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter});
  headless::PressKeys({key::kEnter, key::Code('y'), key::kUp, key::kEnter, key::Code('y')});  // QSOs 3, 2
  headless::PressKeys({key::kEsc, key::Code('y')});                                           // quit
  ASSERT_EQ(0, RunProgram().code) << headless::Dump();
  const std::string qsm = testdir::ReadBytes("TEST.QSM");

  // The next run of the same log, in a fresh process.
  sheet::ClearQueue();
  labels::ResetState();
  headless::PressKeys({key::kEnter, key::kEnter});
  headless::PressKeys({key::F(8), key::Code('1'), key::kEnter});  // the report stays
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_NE(std::string::npos, headless::Dump().find("2 labels on 1 page")) << headless::Dump();
  const sheet::Sheet& s = sheet::kSheets[0];
  EXPECT_NE(std::string::npos, CellText(s, 1).find("PA3XA")) << CellText(s, 1);
  EXPECT_NE(std::string::npos, CellText(s, 2).find("PA2XA")) << CellText(s, 2);
  EXPECT_EQ(0u, sheet::QueuedLabels());
  EXPECT_EQ(qsm, testdir::ReadBytes("TEST.QSM")) << "no label noted twice";

  // Written once: a third start has nothing queued.
  sheet::ClearQueue();
  labels::ResetState();
  headless::PressKeys({key::kEnter, key::kEnter, key::F(8)});  // the error box stays
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_EQ(0u, sheet::QueuedLabels());
  EXPECT_NE(std::string::npos, headless::Dump().find("No labels queued")) << headless::Dump();
}

TEST_F(SheetDevice, ADamagedQueueFileIsIgnoredAndOneCutShortKeepsItsWholeLabels) {
  const std::string whole =
      "MORLIK-QSL SHEET QUEUE\r\nLABEL 2\r\n5 PA3XA\r\n0 \r\nLABEL 1\r\n4 a\r\nb\r\nEND\r\n";
  ASSERT_TRUE(sheet::SetQueueFromBytes(whole));
  ASSERT_EQ(2u, sheet::QueuedLabels());
  EXPECT_EQ(whole, sheet::QueueBytes()) << "a line end inside a line is kept";
  const std::size_t first_end = whole.find("LABEL 1");
  struct Row {
    const char* name;
    std::string bytes;
    sheet::QueueState state;
    std::size_t labels, whole_end;
  };
  using enum sheet::QueueState;
  const Row rows[] = {
      {"no header", whole.substr(2), kDamaged, 0, 0},
      {"bytes after the end", whole + "x", kDamaged, 0, 0},
      {"a count that is no number", "MORLIK-QSL SHEET QUEUE\r\nLABEL x\r\nEND\r\n", kDamaged, 0, 0},
      {"a huge count", "MORLIK-QSL SHEET QUEUE\r\nLABEL 99999999999999999999\r\nEND\r\n", kDamaged, 0, 0},
      {"garbage where a label starts", whole.substr(0, first_end) + "LABEX 1\r\n", kDamaged, 0, 0},
      // A write that did not end: the whole labels before it count.
      {"cut in the end line", whole.substr(0, whole.size() - 3), kCutShort, 2, whole.size() - 5},
      {"cut in a label", whole.substr(0, first_end + 12), kCutShort, 1, first_end},
      {"cut after a label's first line", whole.substr(0, first_end + 9), kCutShort, 1, first_end},
      {"no end line", whole.substr(0, whole.size() - 5), kCutShort, 2, whole.size() - 5},
      {"a line longer than the file", "MORLIK-QSL SHEET QUEUE\r\nLABEL 1\r\n99 PA3XA\r\nEND\r\n", kCutShort,
       0, sheet::kQueueHeader.size()},
      {"cut in the header", "MORLIK-QSL SH", kCutShort, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const sheet::QueueContents c = sheet::ParseQueue(r.bytes);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.labels, c.labels.size());
    EXPECT_EQ(r.whole_end, c.whole_end);
    sheet::QueueLabel({"x"});
    EXPECT_FALSE(sheet::SetQueueFromBytes(r.bytes));
    EXPECT_EQ(r.labels, sheet::QueuedLabels());
  }

  // At a start: no labels queued, the log, the marks and the file as they were.
  StandardStart(3);
  testdir::WriteBytes("TEST.QSM", "2 PA2XA 060626 1200 SHEET\r\n");
  testdir::WriteBytes("TEST.QSQ", rows[1].bytes);
  const std::string log = testdir::ReadBytes("TEST.LOG");
  headless::PressKeys({key::F(8), key::kEsc});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  EXPECT_EQ(0u, sheet::QueuedLabels());
  EXPECT_TRUE(labels::HasEarlierLabel(2));
  EXPECT_EQ(log, testdir::ReadBytes("TEST.LOG"));
  EXPECT_EQ(rows[1].bytes, testdir::ReadBytes("TEST.QSQ"));
}

// A print queue that refuses the sheet: the report gives the print service's
// reason whole, however long.
class SheetToAQueue : public SheetDevice {
 protected:
  SheetToAQueue() { port_text_ = "PRN1=queue:nosuchqueue\n"; }
  void SetUp() override {
    SheetDevice::SetUp();
    // A print service that is not there: lp itself says why it cannot send.
    setenv("CUPS_SERVER", "127.0.0.1:9", 1);
  }
  void TearDown() override {
    unsetenv("CUPS_SERVER");
    SheetDevice::TearDown();
  }
};

TEST_F(SheetToAQueue, AFailedPrintShowsTheWholeReason) {
  TESTTOOLS_REQUIRE(!testtools::FindTool("lp").empty(), "lp (cups-client)");
  StandardStart(3);
  headless::PressKeys({key::F(3), key::Code('C'), key::kEnter, key::kEnter, key::kEnter, key::kEnter,
                       key::kEnter, key::Code('y')});
  headless::PressKeys({key::F(8), key::kEnter, key::Code('p')});
  ASSERT_EQ(headless::kScriptEnded, RunProgram().code) << headless::Dump();
  std::string error;
  ASSERT_FALSE(printer::PrintDocument(0, "%PDF-1.4", &error));
  ASSERT_GT(error.size(), 60u) << "a reason long enough to be cut: " << error;
  // The box's lines joined: every word of the reason, in order.
  std::string shown;
  for (int row = 13; row <= 20; ++row) shown += headless::Text(1, row, 80) + " ";
  std::size_t at = 0;
  for (std::size_t start = 0; start < error.size();) {
    const std::size_t end = std::min(error.find(' ', start), error.size());
    const std::string word = error.substr(start, end - start);
    at = shown.find(word, at);
    ASSERT_NE(std::string::npos, at) << "'" << word << "' of '" << error << "' not shown:\n"
                                     << headless::Dump();
    start = end + 1;
  }
}

}  // namespace
