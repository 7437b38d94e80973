// Label sheets: the PDF read back with poppler's tools and rendered to a picture.
#include "labels/sheet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/labels/pdftools.h"
#include "tests/tempfolder.h"

namespace {

using pdftools::Squeezed;

using sheet::Box;
using sheet::kSheets;

// A label as the layouts give it: the station's lines, a call of up to 14
// characters, the QSO's data.
std::vector<std::string> Label(const std::string& call, int nr) {
  // The time tells labels apart: nr 1 gives UTC 1211 and nr 4 gives 1214. The double blanks are
  // deliberate input for Squeezed, which the comparisons apply to both sides.
  return {"QSL to Radio  " + call,
          "",
          "Date 06.06.26  UTC 12" + std::to_string(10 + nr),
          "Band 40 m   Mode CW",
          "RST 599",
          "Tnx fer QSO, 73",
          "",
          "PA0MOR  op. DEMO"};
}

class Sheet : public testdir::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    sheet::ClearQueue();
  }
  void TearDown() override {
    sheet::ClearQueue();
    InTempFolder::TearDown();
  }
  // The text inside cell's box on a page, a point inside its edges.
  std::string CellText(const sheet::Sheet& s, int page, int cell) {
    const Box b = sheet::CellBox(s, cell);
    return Squeezed(pdftools::TextIn("OUT.PDF", page, b.x + 1, b.y + 1, b.width - 2, b.height - 2));
  }
  std::size_t FilesInFolder() {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir_), {}));
  }
};

TEST_F(Sheet, LabelsFillTheCellsRowByRowFromTheStartCell) {
  PDFTOOLS_REQUIRE();
  const sheet::Sheet& s = kSheets[0];  // A4 3 x 7
  for (int i = 1; i <= 4; ++i) sheet::QueueLabel(Label("PA" + std::to_string(i) + "ABC", i));
  // Starting at cell 20 of 21, labels 1 and 2 take cells 20 and 21, and labels 3 and 4 go on at
  // cells 1 and 2 of the second page.
  const sheet::WriteResult r = sheet::WriteSheet(s, 20, "OUT.PDF");
  ASSERT_TRUE(r.ok) << r.problem;
  EXPECT_EQ(2, r.pages);
  EXPECT_EQ(4u, r.labels);
  // A successful write empties the queue.
  EXPECT_EQ(0u, sheet::QueuedLabels());
  EXPECT_EQ("2", pdftools::Info("OUT.PDF", "Pages"));
  EXPECT_EQ("595.276 x 841.89 pts (A4)", pdftools::Info("OUT.PDF", "Page size"));

  struct Row {
    int page, cell;
    const char* call;  // "" for an empty cell
  };
  const Row rows[] = {{1, 1, ""},       {1, 19, ""},      {1, 20, "PA1ABC"}, {1, 21, "PA2ABC"},
                      {2, 1, "PA3ABC"}, {2, 2, "PA4ABC"}, {2, 3, ""},        {2, 21, ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE("page " + std::to_string(row.page) + " cell " + std::to_string(row.cell));
    const std::string text = CellText(s, row.page, row.cell);
    if (*row.call == '\0') {
      // The text read back from an empty cell may still hold blanks, line ends or a form feed, so
      // it is searched for anything else.
      EXPECT_EQ(std::string::npos, text.find_first_not_of(" \n\f")) << text;
      continue;
    }
    for (const std::string& line : Label(row.call, 0)) {
      // An empty line would be found in any text. The date line is left out because this label is
      // built with nr 0 and its time, 1210, differs from the one printed.
      if (line.empty() || line.starts_with("Date")) continue;
      EXPECT_NE(std::string::npos, text.find(Squeezed(line))) << line << " not in\n" << text;
    }
  }
}

TEST_F(Sheet, EverySheetHasItsPageSizeAndALongCallStillFitsItsCell) {
  PDFTOOLS_REQUIRE();
  // One entry for each sheet in kSheets, in the same order; the loop indexes both with i, so a new
  // sheet needs its size added here.
  const char* sizes[] = {"595.276 x 841.89 pts (A4)", "595.276 x 841.89 pts (A4)",
                         "595.276 x 841.89 pts (A4)", "612 x 792 pts (letter)"};
  for (std::size_t i = 0; i < kSheets.size(); ++i) {
    const sheet::Sheet& s = kSheets[i];
    SCOPED_TRACE(std::string(s.name));
    sheet::QueueLabel(Label("PA0ABCDEFGHIJK", 1));                           // 14 characters
    sheet::QueueLabel({"DL/PA0ABCDEF/P  599  NH  15 CW  0000000000", "x"});  // one long line
    ASSERT_TRUE(sheet::WriteSheet(s, 1, "OUT.PDF").ok);
    EXPECT_EQ(sizes[i], pdftools::Info("OUT.PDF", "Page size"));
    EXPECT_EQ("1", pdftools::Info("OUT.PDF", "Pages"));
    const std::string first = CellText(s, 1, 1), second = CellText(s, 1, 2);
    EXPECT_NE(std::string::npos, first.find("QSL to Radio PA0ABCDEFGHIJK")) << first;
    EXPECT_NE(std::string::npos, first.find("PA0MOR op. DEMO")) << "the last line is in the cell too\n"
                                                                << first;
    EXPECT_NE(std::string::npos, second.find("DL/PA0ABCDEF/P 599 NH 15 CW 0000000000")) << second;
  }
}

// Ink only inside the cells that hold a label: none in the margins, none in
// the gaps, none in the cells left free before the start cell.
TEST_F(Sheet, TheRenderedPageHasInkOnlyInsideTheUsedCells) {
  PDFTOOLS_REQUIRE();
  for (const sheet::Sheet& s : {kSheets[1], kSheets[3]}) {  // with margins and gaps
    SCOPED_TRACE(std::string(s.name));
    // Two labels fewer than there are cells, begun at cell 3, fill the page exactly to its last
    // cell.
    for (int i = 0; i < sheet::CellsOf(s) - 2; ++i) sheet::QueueLabel(Label("PA0ABCDEFGHIJK", i));
    ASSERT_TRUE(sheet::WriteSheet(s, 3, "OUT.PDF").ok);
    // At 72 dpi one pixel is one PDF point, so pixel positions can be compared with the boxes
    // without scaling.
    constexpr int kDpi = 72;
    const pdftools::Picture p = pdftools::Render("OUT.PDF", 1, kDpi, "page");
    ASSERT_GT(p.width, 0);
    // Cells count from 1, so the extra element leaves slot 0 for ink that is in no cell.
    std::vector<int> ink(static_cast<std::size_t>(sheet::CellsOf(s)) + 1, 0);  // [0]: outside every cell
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) {
        if (p.At(x, y) > 128) continue;
        int in = 0;
        for (int c = 1; c <= sheet::CellsOf(s) && in == 0; ++c) {
          const Box b = sheet::CellBox(s, c);
          // Pixel x covers x to x + 1 and counts as inside as soon as it overlaps the cell. With
          // an edge at 20.4, pixel 20 is in and pixel 19 is out.
          if (x + 1 > b.x && x < b.x + b.width && y + 1 > b.y && y < b.y + b.height) in = c;
        }
        ++ink[static_cast<std::size_t>(in)];
      }
    }
    EXPECT_EQ(0, ink[0]) << "ink outside the cells";
    EXPECT_EQ(0, ink[1]);
    EXPECT_EQ(0, ink[2]);
    for (int c = 3; c <= sheet::CellsOf(s); ++c)
      EXPECT_GT(ink[static_cast<std::size_t>(c)], 50) << "cell " << c;
    // And within a cell the text keeps off the edges by the inner margin.
    const Box t = sheet::TextBox(s, 5);
    const Box b = sheet::CellBox(s, 5);
    for (int y = static_cast<int>(b.y); y < static_cast<int>(b.y + b.height); ++y)
      for (int x = static_cast<int>(b.x); x < static_cast<int>(b.x + b.width); ++x)
        if (p.At(x, y) <= 128) {
          // The pixel's far side is compared with the near edge and its near side with the far
          // edge, as above, with one more point of slack.
          EXPECT_GE(x + 1, t.x - 1);
          EXPECT_LE(x, t.x + t.width + 1);
          EXPECT_GE(y + 1, t.y - 1);
          EXPECT_LE(y, t.y + t.height + 1);
        }
  }
}

TEST_F(Sheet, AnEmptyQueueWritesNothingAndAWriteReplacesTheOldFileWhole) {
  const sheet::WriteResult empty = sheet::WriteSheet(kSheets[0], 1, "OUT.PDF");
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ("no labels queued", empty.problem);
  EXPECT_FALSE(std::filesystem::exists("OUT.PDF"));

  // The temporary stream is closed at the end of this statement, so the three bytes are on disk
  // before the next write is tried.
  std::ofstream("OUT.PDF") << "old";
  sheet::QueueLabel(Label("PA3XYZ", 1));
  EXPECT_FALSE(sheet::WriteSheet(kSheets[0], 22, "OUT.PDF").ok) << "no cell 22 on a sheet of 21";
  EXPECT_EQ(1u, sheet::QueuedLabels()) << "the queue stays";
  // The refused start cell leaves the old file as it was, still three bytes long.
  EXPECT_EQ(3u, std::filesystem::file_size("OUT.PDF"));
  ASSERT_TRUE(sheet::WriteSheet(kSheets[0], 21, "OUT.PDF").ok);
  std::ifstream in("OUT.PDF", std::ios::binary);
  std::string head(5, '\0');
  in.read(head.data(), 5);
  EXPECT_EQ("%PDF-", head);
  // OUT.PDF is the only entry in the folder, so the write has cleared away anything it used on the
  // way.
  EXPECT_EQ(1u, FilesInFolder()) << "no temporary file left";
  EXPECT_FALSE(sheet::WriteSheet(kSheets[0], 1, "OUT.PDF").ok) << "emptied";
}

TEST(SheetGeometry, PagesAndCells) {
  const sheet::Sheet& s = kSheets[2];  // 3 x 8
  EXPECT_EQ(24, sheet::CellsOf(s));
  EXPECT_EQ(0, sheet::PagesFor(s, 1, 0));
  EXPECT_EQ(1, sheet::PagesFor(s, 1, 24));
  EXPECT_EQ(2, sheet::PagesFor(s, 1, 25));
  // The cells before the start count as used: 23 skipped and 2 labels make 25, one more than the
  // 24 of a page.
  EXPECT_EQ(2, sheet::PagesFor(s, 24, 2));
  const Box first = sheet::CellBox(s, 1), fourth = sheet::CellBox(s, 4);
  EXPECT_NEAR(4.5 * sheet::kPointsPerMm, first.y, 1e-9);
  EXPECT_NEAR(first.x, fourth.x, 1e-9) << "cell 4 starts the second row";
  // Rows are 36 mm apart; 8 of them and 4.5 mm above and below make the 297 mm of A4.
  EXPECT_NEAR(36.0 * sheet::kPointsPerMm, fourth.y - first.y, 1e-9);
}

}  // namespace
