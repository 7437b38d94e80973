// The result file: the line layout, an empty log, and a second run.
#include "logger/outputs/resultfile.h"

#include <gtest/gtest.h>

#include "tests/logger/outputs/outputs_fixture.h"

namespace {

using outputs_test::Qso;

class ResultFile : public outputs_test::Outputs {};

TEST_F(ResultFile, OneFixedLinePerQso) {
  // Six QSOs come first, so the rows below get the numbers 7, 8 and 9.
  for (int i = 1; i <= 6; ++i) Log({.call = "PA0AAA", .points = i == 1});  // then duplicates
  struct Row {
    Qso qso;
    const char* line;
  };
  // The date turns from day-month-year into month/day/year, and the line ends with rr, not rs: the
  // second row has 59 and 57 and shows 57.
  const Row rows[] = {
      {{"PA0ZZZ", "150398", "1432", "80 ", "CW ", "599", "599"},
       "03/15/98 1432    7 80  CW   PA0ZZZ         599"},
      {{"OH2/PA0ZZZ/QRP", "010100", "0000", "160", "SSB", "59 ", "57 "},
       "01/01/00 0000    8 160 SSB  OH2/PA0ZZZ/QRP 57 "},
      {{"PA1A", "311290", "2359", "10 ", "CW ", "599", ""}, "12/31/90 2359    9 10  CW   PA1A           "},
  };
  std::string expected = ResultText();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.qso.call);
    // The number is read before Log, which moves NextQso on.
    const std::uint16_t q = NextQso();
    EXPECT_EQ(row.line, ResultLine(q, Log(row.qso)));
    expected += std::string(row.line) + "\r\n";
  }
  // The number is passed apart from the record, so slot 7 can stand in for QSO 1000.
  EXPECT_EQ(" 1000 ", ResultLine(1000, Slot(7)).substr(13, 6)) << "four digits fill the column";
  ASSERT_TRUE(WriteResultFile());
  EXPECT_EQ(expected, testdir::ReadBytes("TEST.RES"));
  EXPECT_EQ(" CONVERSION READY -> TEST.RES ! ", Note(32));
  ASSERT_TRUE(WriteResultFile());
  EXPECT_EQ(expected, testdir::ReadBytes("TEST.RES")) << "a second run gives the same file";
  EXPECT_EQ(10u, NextQso());
}

TEST_F(ResultFile, EmptyLogGivesAnEmptyFileAndTheNote) {
  // The old content shows that an empty log still empties an existing file.
  testdir::WriteBytes("TEST.RES", "OLD\r\n");
  ASSERT_TRUE(WriteResultFile());
  EXPECT_TRUE(std::filesystem::exists("TEST.RES"));
  EXPECT_EQ(0u, std::filesystem::file_size("TEST.RES"));
  EXPECT_EQ(" CONVERSION READY -> TEST.RES ! ", Note(32));
  EXPECT_EQ("03/15/98", DateSlashed("150398"));
}

}  // namespace
