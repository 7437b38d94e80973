// Tests of the label layouts: what each layout puts where.
#include "labels/layouts.h"

#include <gtest/gtest.h>

#include "tests/labels/labels_fixture.h"

namespace {

using labels::LabelState;
using labels_test::Record;

// Checks label texts without running the program: Sender supplies a state with fixed operator
// data, Record a QSO, and LabelLines or PreviewOf turns the two into lines that are compared byte
// for byte. E and Join assemble the wanted lists, text first and blank filler lines after it. The
// rows argument matters to size F; sizes A to E keep their own line counts while it stays at 8.
LabelState Sender(std::uint8_t size, std::uint8_t rows = 8) {
  LabelState s;
  s.UserCall = std::string_view("PA0ABC");
  s.UserRig = std::string_view("FT-817");
  s.UserAnt = std::string_view("DIPOLE");
  s.UserName = std::string_view("Jan");
  s.LabelSize = size;
  s.LabelRows = rows;
  return s;
}

// Gives n empty strings, the blank lines that fill a label up to its full height.
std::vector<std::string> E(int n) { return std::vector<std::string>(static_cast<std::size_t>(n)); }
// Takes a by value and appends to that copy, so the shared list ab stays intact for the next row
// of the table.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LabelLayouts, EverySizeByteForByte) {
  // Band and mode are padded to three characters, and the padding reaches the label: "CW " plus "
  // contact" gives two blanks, while "80 " plus "m" gives "80 m".
  const QsoRecord q = Record(7, "DL1XYZ", "80 ", "CW ");
  const std::string to = "To radio :      DL1XYZ", conf = "Confirming 2-way CW  contact",
                    date = "06-06-26 at 1200Z on 80 m  RST 599", vy = "Vy 73 & GL de Jan - PA0ABC";
  const std::vector<std::string> ab = {to, conf, date, "RIG :  FT-817", "ANT :  DIPOLE", vy};
  struct Row {
    const char* name;
    std::uint8_t size, rows;
    std::vector<std::string> want;
  };
  // Text lines plus filler must add up to the label's height, such as 6 + 2 = 8 for A and 10 + 5 =
  // 15 for E. Size F is tried on both sides of its layout changes: 10 rows still use the five-line
  // text, 11 rows give rig and antenna their own lines, and 16 rows spell out date, time, band,
  // report and mode separately.
  const std::vector<Row> rows = {
      {"A", labels::kSizeA, 8, Join(ab, E(2))},
      {"B", labels::kSizeB, 8, Join(ab, E(5))},
      {"C", labels::kSizeC, 8, Join({to, conf, date, "RIG: FT-817 ANT: DIPOLE", vy}, E(3))},
      {"D", labels::kSizeD, 8, Join(ab, E(5))},
      {"E", labels::kSizeE, 8,
       Join({to, "Confirming 2-way contact", "DATE  : 06-06-26", "TIME  : 1200Z", "BAND  : 80 m",
             "RS(T) : 599", "MODE  : CW ", "RIG :  FT-817", "ANT :  DIPOLE", vy},
            E(5))},
      {"F 5 rows",
       labels::kSizeF,
       5,
       {"   " + to, "   " + conf, "   " + date, "   RIG: FT-817 ANT: DIPOLE", "   " + vy}},
      {"F 10 rows", labels::kSizeF, 10,
       Join({"   " + to, "   " + conf, "   " + date, "   RIG: FT-817 ANT: DIPOLE", "   " + vy}, E(5))},
      {"F 11 rows", labels::kSizeF, 11,
       Join({"   " + to, "", "   " + conf, "   " + date, "   RIG :  FT-817", "   ANT :  DIPOLE", "   " + vy},
            E(4))},
      {"F 16 rows", labels::kSizeF, 16,
       Join({"   " + to, "", "   Confirming 2-way contact", "   DATE  : 06-06-26", "   TIME  : 1200Z",
             "   BAND  : 80 m", "   RS(T) : 599", "   MODE  : CW ", "   RIG :  FT-817", "   ANT :  DIPOLE",
             "   " + vy},
            E(5))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.want, labels::LabelLines(q, Sender(row.size, row.rows)));
  }
}

TEST(LabelLayouts, LineCountsOfEverySize) {
  const QsoRecord q = Record(1, "G4ABC");
  const int want[] = {8, 11, 8, 11, 15};
  for (std::uint8_t size = 0; size < 5; ++size) {
    SCOPED_TRACE(static_cast<char>('A' + size));
    EXPECT_EQ(want[size], static_cast<int>(labels::LabelLines(q, Sender(size)).size()));
  }
  // Size F has no height of its own: the list must be as long as the rows asked for, from 5 to 20.
  for (std::uint8_t rows = 5; rows <= 20; ++rows) {
    SCOPED_TRACE("F " + std::to_string(rows));
    EXPECT_EQ(rows, labels::LabelLines(q, Sender(labels::kSizeF, rows)).size());
  }
}

TEST(LabelLayouts, BandAndDateConversions) {
  // The four characters of 1296 leave no padding, so the label reads "1296m" where the 80 metre
  // band reads "80 m".
  EXPECT_EQ("1296", labels::BandText("1G3"));
  EXPECT_EQ("80 ", labels::BandText("80 "));
  EXPECT_EQ("31-12-26", labels::FormatDate("311226"));
  EXPECT_EQ("", labels::FormatDate(""));
  const QsoRecord q = Record(1, "G4ABC", "1G3", "SSB", "");
  // An empty date leaves no dashes behind, so the line starts directly with " at ". The report 59
  // keeps its third, blank character at the end.
  EXPECT_EQ(" at 1200Z on 1296m  RST 59 ", labels::LabelLines(q, Sender(labels::kSizeA))[2]);
  EXPECT_EQ("BAND  : 1296m", labels::LabelLines(q, Sender(labels::kSizeE))[4]);
  EXPECT_EQ("   BAND  : 1296m", labels::LabelLines(q, Sender(labels::kSizeF, 20))[5]);
  EXPECT_EQ("DATE  : ", labels::LabelLines(q, Sender(labels::kSizeE))[2]);
}

TEST(LabelLayouts, SizeFPreviewIsCentredWithTheRowsInside) {
  const QsoRecord q = Record(1, "G4ABC");
  struct Row {
    std::uint8_t rows, font;
    int x1, y1, x2, y2, empty;
    bool ended;
  };
  // The blank lines above the text are half the spare rows, rounded down: 8 rows with 5 text lines
  // give 1, 13 with 7 give 3, and 20 with 11 give 4. The condensed font widens the frame by five
  // columns on either side, and font 255 gets the standard frame.
  const Row rows[] = {{8, labels::kFontStandard, 15, 8, 65, 17, 1, false},
                      {8, labels::kFontCondensed, 10, 8, 70, 17, 1, false},
                      {8, 255, 15, 8, 65, 17, 1, false},
                      {5, labels::kFontStandard, 15, 10, 65, 16, 0, false},
                      {13, labels::kFontStandard, 15, 6, 65, 20, 3, true},
                      {20, labels::kFontStandard, 15, 2, 65, 23, 4, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE("rows " + std::to_string(r.rows) + " font " + std::to_string(r.font));
    LabelState s = Sender(labels::kSizeF, r.rows);
    s.LabelFont = r.font;
    const labels::PreviewForm f = labels::PreviewOf(q, s);
    EXPECT_EQ(r.x1, f.x1);
    EXPECT_EQ(r.y1, f.y1);
    EXPECT_EQ(r.x2, f.x2);
    EXPECT_EQ(r.y2, f.y2);
    EXPECT_EQ(r.y2 - r.y1 - 1, r.rows) << "the interior holds exactly the rows";
    EXPECT_EQ(r.ended, f.last_line_ended);
    // Must stop the test on failure, because the lines below index f.lines up to and including
    // r.empty.
    ASSERT_GT(f.lines.size(), static_cast<std::size_t>(r.empty));
    for (int i = 0; i < r.empty; ++i) EXPECT_EQ("", f.lines[static_cast<std::size_t>(i)]);
    EXPECT_EQ("   To radio :      G4ABC", f.lines[static_cast<std::size_t>(r.empty)]);
  }
}

}  // namespace
