// The printed contest log: the whole file byte for byte, the page count, the
// call column, the computer's date, and the dialog.
#include "logger/outputs/contestlog.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "tests/logger/outputs/outputs_fixture.h"
#include "toolkit/window.h"

namespace {

using outputs_test::Qso;

// Written gives the log's text, Lines cuts it at CR LF and Pages groups those lines at the form
// feeds, so a test can index a page and a line in it.
class ContestLog : public outputs_test::Outputs {
 protected:
  void SetUp() override {
    // The base fixture goes first because it resets the modules, and the print settings are made
    // after that.
    Outputs::SetUp();
    PrintLogSettings().RigTxRx = "FT-1000";
    PrintLogSettings().RigAnt = "DIPOLE";
    PrintLogSettings().LinesPerPage = 30;
  }
  static std::string Written() {
    std::string file;
    WriteContestLog(file);
    return file;
  }
  // The file's lines without their CR LF; false when a line end is not CR LF.
  static std::vector<std::string> Lines(const std::string& file) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < file.size()) {
      const std::size_t end = file.find("\r\n", at);
      // A rest without CR LF becomes one marked line and ends the loop, so it shows up in a
      // comparison instead of vanishing. An empty file gives no lines.
      if (end == std::string::npos) {
        lines.push_back("MISSING LINE END: " + file.substr(at));
        break;
      }
      lines.push_back(file.substr(at, end - at));
      at = end + 2;
    }
    return lines;
  }
  // The lines of each page (split at the form feeds).
  static std::vector<std::vector<std::string>> Pages(const std::string& file) {
    // One empty page is there from the start, so pages.back() is valid before any form feed; two
    // form feeds give three pages, and page p is pages[p - 1].
    std::vector<std::vector<std::string>> pages(1);
    for (const std::string& line : Lines(file)) {
      if (line == "\f")
        pages.emplace_back();
      else
        pages.back().push_back(line);
    }
    return pages;
  }
  static void LogMany(int n) {
    // The QSOs are identical, so the first scores and the others are duplicates: i == 1 turns into
    // 1 or 0 points, which Log checks.
    for (int i = 1; i <= n; ++i) Log({"PA0ZZZ", "060626", "1200", "20 ", "CW ", "599", "599", "NH", i == 1});
  }
};

const std::string kDashes = " --------------------------------------------------------------";
const std::string kColumns = "   Nr    DATE     UTC MODE  CALL          BAND RS  RR PR P MUL";

TEST_F(ContestLog, WholeFileOfASmallContest) {
  // NH and GR on 80 m and ZH on 20 m give 3 multipliers; the points are 1 + 1 + 0 + 1 = 3, so the
  // claimed score is 3 x 3 = 9. The duplicate still counts among the 4 QSOs and is printed, with 0
  // points and an empty MUL column.
  Log({"PA0ZZZ", "241196", "1205", "80 ", "CW ", "599", "599", "NH"});
  Log({"OH2/PA0ZZZ/QRP", "241196", "1210", "80 ", "CW ", "599", "579", "GR"});
  Log({"PA0ZZZ", "241196", "1215", "80 ", "CW ", "599", "599", "NH", 0});  // a duplicate
  Log({"PA3XYZ", "241196", "1300", "20 ", "SSB", "59 ", "59 ", "ZH"});
  const std::vector<std::string> expected = {
      "",
      "",
      "",
      "",
      "",
      "",
      "           ***** Z I V A - CONTEST 2026 *****",
      "",
      "",
      "",
      "       C  A  L  L       :  PA0ABC",
      "      ===============================",
      "       M O D E          :  CW",
      "       OPERATOR         :  JAN JANSEN",
      "       HOME ADRESS      :  DORPSSTRAAT 1, ZWOLLE",
      "       PORTABLE ADRESS  :  ",
      "       C L A S S        :  SOSB CW",
      "",
      "       RIG DESCRIPTION",
      "       ================",
      "       TX/RX    : FT-1000",
      "       A N T    : DIPOLE",
      "       SOFTWARE : MORLIK ver 1.0\xE1",
      "",
      "",
      "     This is to certify that in the contest I have operated",
      "     my station in accordance to the license resolution, contest",
      "     rules and ham-spirit principle`s.",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "",
      "      DATE  6-6-2026                   SIGNATURE................",
      "\f",
      "                           PAGE : 2 of 3",
      "",
      "                  *****  MULTIPLIER CHECK LIST *****",
      "",
      "",
      std::string(69, '-'),
      " BAND  80 m :",
      " NH  GR ",
      " TOTAL(80 m):  2",
      std::string(69, '-'),
      " BAND  20 m :",
      " ZH ",
      " TOTAL(20 m):  1",
      std::string(69, '='),
      "",
      "",
      "",
      "       NR OF QSO        :  4",
      "       TOTAL POINTS     :  3",
      "       TOTAL MULTIPIERS :  3",
      "       CLAIMED SCORE    :  9",
      "\f",
      "",
      "                           PAGE : 3 of 3",
      "",
      "",
      kColumns,
      kDashes,
      "    1  24-11-96  1205  CW   PA0ZZZ         80  599 599 NH 1 NH",
      "    2  24-11-96  1210  CW   OH2/PA0ZZZ/QRP 80  599 579 GR 1 GR",
      "    3  24-11-96  1215  CW   PA0ZZZ         80  599 599 NH 0 ",
      "    4  24-11-96  1300  SSB  PA3XYZ         20  59  59  ZH 1 ZH",
      kDashes,
  };
  std::string bytes;
  // A form feed gets its CR LF too and so stands on a line of its own, which Pages relies on.
  for (const std::string& line : expected) bytes += line + "\r\n";
  EXPECT_EQ(bytes, Written());
}

TEST_F(ContestLog, The160BandSectionOpensWithEqualSigns) {
  Log({"PA0ZZZ", "060626", "1200", "160", "CW ", "599", "599", "GR"});
  Log({"PA0ZZZ", "060626", "1200", "10 ", "CW ", "599", "599", "LB"});
  const std::vector<std::string> page2 = Pages(Written())[1];
  // Each section takes four lines: rule, band, multipliers, total. They start at index 5 and 9 and
  // the closing rule is at 13, hence at least 14 lines.
  ASSERT_GE(page2.size(), 14u);
  EXPECT_EQ(std::string(69, '='), page2[5]);
  EXPECT_EQ(" BAND  160 m :", page2[6]);
  EXPECT_EQ(" TOTAL(160 m):  1", page2[8]);
  EXPECT_EQ(std::string(69, '-'), page2[9]);
  EXPECT_EQ(" BAND  10 m :", page2[10]);
  EXPECT_EQ(std::string(69, '='), page2[13]);
}

TEST_F(ContestLog, PageCountAndPageBreaks) {
  struct Row {
    int qsos, lines_per_page, pages;
    std::vector<int> qsos_per_log_page;
  };
  // The page count is 2 + qsos / lines_per_page + 1 in whole numbers: 61 at 30 gives 2 + 2 + 1 =
  // 5. An exactly full log page is followed by one without QSOs, so 30 at 30 gives 4.
  const Row rows[] = {
      {0, 50, 3, {0}},
      {30, 30, 4, {30, 0}},
      {49, 50, 3, {49}},
      {61, 30, 5, {30, 30, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.qsos) + " QSOs, " + std::to_string(row.lines_per_page) + " a page");
    // Each row needs an empty log and zero tallies, because LogMany expects its first QSO to score
    // and the counts below are exact.
    ReleaseLog();
    SetQsoCapacity(3001);
    AllocateLog();
    ZeroTallies();
    LogMany(row.qsos);
    PrintLogSettings().LinesPerPage = static_cast<std::uint8_t>(row.lines_per_page);
    const std::string file = Written();
    const auto pages = Pages(file);
    ASSERT_EQ(static_cast<std::size_t>(row.pages), pages.size());
    EXPECT_EQ("                           PAGE : 2 of " + std::to_string(row.pages), pages[1][0]);
    for (int p = 3; p <= row.pages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      const std::vector<std::string>& lines = pages[p - 1];
      ASSERT_GE(lines.size(), 6u);
      EXPECT_EQ("", lines[0]) << "the empty line after the form feed";
      EXPECT_EQ("                           PAGE : " + std::to_string(p) + " of " + std::to_string(row.pages),
                lines[1]);
      EXPECT_EQ(kColumns, lines[4]);
      EXPECT_EQ(kDashes, lines[5]);
      EXPECT_EQ(kDashes, lines.back());
      // Seven lines are not QSOs: six of heading and the closing dashes. Log pages begin at page
      // 3, which is entry 0 of qsos_per_log_page.
      EXPECT_EQ(static_cast<std::size_t>(row.qsos_per_log_page[p - 3]), lines.size() - 7);
    }
    if (row.qsos == 0) {
      // Without sections the closing rule moves up to index 5, and after three empty lines the
      // totals begin at 9.
      EXPECT_EQ(std::string(69, '='), pages[1][5]) << "no band section";
      EXPECT_EQ("       NR OF QSO        :  0", pages[1][9]);
    }
    EXPECT_TRUE(file.ends_with(kDashes + "\r\n"));
  }
}

TEST_F(ContestLog, CallColumnIsFourteenWide) {
  Log({"OH2/PA0ZZZ/QRP"});
  Log({"PA1A"});
  const auto log_page = Pages(Written())[2];
  const std::string long_call = log_page[6], short_call = log_page[7];
  // The call starts at column 28, counted from 0. The 22 characters are 14 of call, a blank, 3 of
  // band, a blank and 3 of RS, so a short call is padded until the band stands in the same place.
  EXPECT_EQ("OH2/PA0ZZZ/QRP 20  599", long_call.substr(28, 22));
  EXPECT_EQ("PA1A           20  599", short_call.substr(28, 22));
}

TEST_F(ContestLog, TitleAndSignatureDateAreTheComputersDate) {
  std::tm tm{};
  tm.tm_year = 2031 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  // timegm reads tm as UTC and gives seconds, which become nanoseconds here. tm_mon counts from 0,
  // so this is 2 January 2031; the QSO is from 1996, so a year taken from the log would show up in
  // the title.
  headless::Start(static_cast<std::int64_t>(timegm(&tm)) * 1'000'000'000);
  Log({"PA0ZZZ", "241196"});
  const auto summary = Pages(Written())[0];
  EXPECT_EQ("           ***** Z I V A - CONTEST 2031 *****", summary[6]);
  EXPECT_EQ("      DATE  2-1-2031                   SIGNATURE................", summary[36]);
}

TEST_F(ContestLog, DateDashedAndPageLengthEntry) {
  EXPECT_EQ("24-11-96", DateDashed("241196"));
  EXPECT_EQ("--", DateDashed(""));
  struct Row {
    const char* typed;
    int lines;
  };
  // 0 stands for a refusal, as it lies outside the range 30 to 70. Blanks around the number and a
  // leading zero are accepted; a letter, a sign, an empty entry and a number too large for int are
  // not.
  const Row rows[] = {{"30", 30}, {"70", 70}, {" 45 ", 45}, {"050", 50}, {"29", 0},         {"71", 0},
                      {"", 0},    {"4O", 0},  {"45x", 0},   {"-50", 0},  {"99999999999", 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(row.lines, ParseLinesPerPage(row.typed));
  }
}

TEST_F(ContestLog, DialogAsksUntilThePageLengthFitsThenWritesTheFile) {
  Log({"PA0ZZZ"});
  PrintLogSettings() = {};
  // The page length 25 is refused; the script then runs out at the next prompt.
  headless::Type("IC-7300\rGP VERTICAL\r25\r");
  EXPECT_EQ(headless::kScriptEnded, headless::Run([] { PrintContestLog(); }).code);
  EXPECT_EQ(" C O N T E S T   L O G   P R I N T I N G ", headless::Text(20, 7, 41));
  EXPECT_EQ("RIG DESCRIPTION", headless::Text(20, 9, 15));
  EXPECT_EQ("TX/RX :   IC-7300", headless::Text(20, 10, 17));
  EXPECT_EQ("A N T :   GP VERTICAL", headless::Text(20, 11, 21));
  EXPECT_EQ("   This is to certify that in the contest", headless::Text(16, 13, 41));
  EXPECT_EQ(0x01, headless::Attr(19, 13) & 0x0F) << "the certificate in blue";
  EXPECT_EQ("   and ham-spirit principle`s.", headless::Text(16, 16, 30));
  EXPECT_EQ("Lines  /  page", headless::Text(20, 18, 14));
  EXPECT_EQ("   ", headless::Text(38, 18, 3)) << "the refused 25 is cleared";
  EXPECT_EQ("\"25\" is no number from 30 to 70", headless::Text(20, 19, 31)) << "and said what is wrong";
  EXPECT_FALSE(testdir::ReadBytes("TEST.FIL").size()) << "nothing written yet";
  // The script ended inside the dialog and left its popup open; closing it here makes the depth of
  // 0 below speak for the second run.
  ClosePopup();

  // Both abc and 71 are refused, and the dialog asks again for the page length alone; 45 then ends
  // it.
  headless::Type("IC-7300\rGP VERTICAL\rabc\r71\r45\r");
  bool written = false;
  EXPECT_EQ("returned", headless::Run([&] { written = PrintContestLog(); }).message);
  EXPECT_TRUE(written);
  EXPECT_EQ("IC-7300", PrintLogSettings().RigTxRx.view());
  EXPECT_EQ("GP VERTICAL", PrintLogSettings().RigAnt.view());
  EXPECT_EQ(45, PrintLogSettings().LinesPerPage);
  EXPECT_EQ(0, PopupDepth());
  EXPECT_EQ(" CONTEST LOG OK -> TEST.FIL ! ", Note(30));
  const std::string file = testdir::ReadBytes("TEST.FIL");
  EXPECT_NE(std::string::npos, file.find("       TX/RX    : IC-7300\r\n"));
  EXPECT_NE(std::string::npos, file.find("       A N T    : GP VERTICAL\r\n"));
}

}  // namespace
