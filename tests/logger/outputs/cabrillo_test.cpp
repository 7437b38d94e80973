// The Cabrillo log: header, QSO columns, frequencies and categories.
#include "logger/outputs/cabrillo.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/logger/outputs/outputs_fixture.h"

namespace {

using outputs_test::CrLf;
using outputs_test::Qso;

class Cabrillo : public outputs_test::Outputs {};

// The duplicate keeps its place and its number, 003, in the file although it was logged with 0
// points. Only QSO 2 has a known frequency: its 14025500 Hz is written as 14025, while QSOs 1 and
// 3 fall back to the band edge, 14000.
TEST_F(Cabrillo, WholeFileOfASmallContest) {
  Log({"PA0ZZZ", "060626", "1200", "20 ", "CW ", "599", "599", "NH"});
  Log({"PA3XYZ", "060626", "1201", "20 ", "CW ", "599", "579", "GR"});
  Log({"PA0ZZZ", "060626", "1202", "20 ", "CW ", "599", "599", "NH", 0});  // a duplicate
  SetQsoFrequencyHz(2, 14'025'500);
  ASSERT_TRUE(ExportCabrillo());
  EXPECT_EQ(CrLf("START-OF-LOG: 3.0\n"
                 "CONTEST: VARN\n"
                 "CALLSIGN: PA0ABC\n"
                 "CATEGORY-OPERATOR: SINGLE-OP\n"
                 "CATEGORY-BAND: 20M\n"
                 "CATEGORY-MODE: CW\n"
                 "CLAIMED-SCORE: 4\n"
                 "OPERATORS: PA0ABC\n"
                 "NAME: JAN JANSEN\n"
                 "ADDRESS: DORPSSTRAAT 1, ZWOLLE\n"
                 "CREATED-BY: MORLIK 1.0\xC3\x9F\n"
                 "QSO: 14000 CW 2026-06-06 1200 PA0ABC        599 001    PA0ZZZ        599 NH\n"
                 "QSO: 14025 CW 2026-06-06 1201 PA0ABC        599 002    PA3XYZ        579 GR\n"
                 "QSO: 14000 CW 2026-06-06 1202 PA0ABC        599 003    PA0ZZZ        599 NH\n"
                 "END-OF-LOG:\n"),
            testdir::ReadBytes("TEST.CBR"));
  EXPECT_EQ(" CONVERSION READY -> TEST.CBR ! ", Note(32));
}

TEST_F(Cabrillo, QsoLines) {
  // This fills numbers 1 to 1088, so the first row below is logged as 1089 and the rows show how a
  // four-digit number fits its column.
  for (int i = 1; i < 1089; ++i) Log({.call = "PA0AAA", .points = i == 1});  // then duplicates
  struct Row {
    Qso qso;
    const char* line;
  };
  // The dates are day, month, year, and the rows hold both sides of the century's turn: year 96 is
  // written as 1996, but 00, 26 and 90 as 2000, 2026 and 2090. SSB becomes PH, and a band without
  // a known frequency gives its lower edge, such as 1800 for 160.
  const Row rows[] = {
      {{"PA0ZZZ", "241196", "2359", "160", "SSB", "59 ", "57 ", "LB"},
       "QSO:  1800 PH 1996-11-24 2359 PA0ABC         59 1089   PA0ZZZ         57 LB"},
      {{"PA1A", "010100", "0000", "80 "},
       "QSO:  3500 CW 2000-01-01 0000 PA0ABC        599 1090   PA1A          599 NH"},
      {{"PA1B", "311290", "0001", "40 "},
       "QSO:  7000 CW 2090-12-31 0001 PA0ABC        599 1091   PA1B          599 NH"},
      {{"PA1C", "060626", "0002", "15 "},
       "QSO: 21000 CW 2026-06-06 0002 PA0ABC        599 1092   PA1C          599 NH"},
      {{"PA1D", "060626", "0003", "10 "},
       "QSO: 28000 CW 2026-06-06 0003 PA0ABC        599 1093   PA1D          599 NH"},
      // A call longer than its column is written whole.
      {{"OH2/PA0ZZZ/QRP"}, "QSO: 14000 CW 2026-06-06 1200 PA0ABC        599 1094   OH2/PA0ZZZ/QRP 599 NH"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.qso.call);
    // The number is read before Log takes it. C++ does not fix the order in which arguments are
    // evaluated, so NextQso() written inside the call below could run after Log and give the
    // number that follows.
    const std::uint16_t n = NextQso();
    EXPECT_EQ(row.line, CabrilloQsoLine(n, Log(row.qso), "PA0ABC"));
  }
  QsoRecord r = Slot(7);
  EXPECT_EQ("QSO: 14000 CW 2026-06-06 1200 PA0ABC        599 007    PA0AAA        599 NH",
            CabrilloQsoLine(7, r, "PA0ABC"))
      << "the number sent has at least three digits";
}

TEST_F(Cabrillo, FrequencyIsTheRigsWhenKnownElseTheBandEdge) {
  const QsoRecord& r = Log({"PA0ZZZ", "060626", "1200", "80 "});
  EXPECT_EQ(3500u, CabrilloFrequencyKhz(1, r));
  // The part below a kHz is cut off, not rounded: 3512999 Hz gives 3512.
  SetQsoFrequencyHz(1, 3'512'999);
  EXPECT_EQ(3512u, CabrilloFrequencyKhz(1, r));
  SetQsoFrequencyHz(1, 0);
  EXPECT_EQ(3500u, CabrilloFrequencyKhz(1, r)) << "0 is unknown";
  // A number that no QSO was logged under reads as 0, the same value as an unknown frequency.
  EXPECT_EQ(0u, QsoFrequencyHz(2999));
}

TEST_F(Cabrillo, Categories) {
  struct Row {
    const char* klass;
    const char* mode;
    const char* op;
    const char* category_mode;
  };
  const Row rows[] = {{"SOSB", "CW", "SINGLE-OP", "CW"},
                      {"SOMB", "SSB", "SINGLE-OP", "SSB"},
                      {"MOMB", "MIX", "MULTI-OP", "MIXED"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.klass);
    EXPECT_EQ(row.op, CabrilloCategoryOperator(row.klass));
    EXPECT_EQ(row.category_mode, CabrilloCategoryMode(row.mode));
  }
  SetBandIndex(3);
  EXPECT_EQ("40M", CabrilloCategoryBand()) << "nothing logged: the band in use";
  // From the first logged QSO on, the log decides and not the band in use: one QSO on 160 gives
  // 160M.
  Log({"PA0ZZZ", "060626", "1200", "160"});
  EXPECT_EQ("160M", CabrilloCategoryBand());
  Log({"PA0ZZZ", "060626", "1200", "10 "});
  EXPECT_EQ("ALL", CabrilloCategoryBand()) << "a single-band class with QSOs on two bands";
  Params().ContestClass = "SOMB";
  EXPECT_EQ("ALL", CabrilloCategoryBand());
}

TEST_F(Cabrillo, TheCategoryModeIsTheModeOfTheLoggedQsos) {
  struct Row {
    const char* setup_mode;
    std::vector<std::string_view> modes;
    const char* category_mode;
  };
  // Where a row has QSOs, their modes win over the setup: two CW QSOs under MIX give CW. The setup
  // mode decides only in the last two rows, where nothing is logged.
  const Row rows[] = {
      {"CW", {"SSB", "SSB"}, "SSB"}, {"SSB", {"CW "}, "CW"}, {"CW", {"CW ", "SSB"}, "MIXED"},
      {"MIX", {"CW ", "CW "}, "CW"}, {"MIX", {}, "MIXED"},   {"SSB", {}, "SSB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.setup_mode);
    // Each row needs its own log: the SSB QSOs of the first row, left in place, would turn the
    // second row's CW into MIXED.
    ReleaseLog();  // an empty log
    SetQsoCapacity(3001);
    AllocateLog();
    ZeroTallies();
    int i = 0;
    // A row has at most two modes, so the two calls are enough to keep its second QSO from
    // repeating the first one's call.
    for (std::string_view m : row.modes) Log({.call = ++i == 1 ? "PA0ZZZ" : "PA1ZZZ", .mode = m});
    Params().ContestModeText = row.setup_mode;
    EXPECT_NE(std::string::npos,
              CabrilloText().find(std::string("CATEGORY-MODE: ") + row.category_mode + "\r\n"));
  }
}

TEST_F(Cabrillo, HeaderTextsAreUtf8) {
  Params().OperatorText =
      "J\x81RGEN M\x9A"
      "LLER";  // code page 437: ü, Ü
  const std::string text = CabrilloText();
  // Each of the two letters grows from one byte to two: 0x81 becomes C3 BC and 0x9A becomes C3 9C.
  EXPECT_NE(std::string::npos, text.find("NAME: J\xC3\xBCRGEN M\xC3\x9CLLER\r\n"));
}

TEST_F(Cabrillo, AnEmptyNameOrAddressLeavesItsLineOut) {
  Params().OperatorText = "";
  Params().HomeAddress = "";
  const std::string text = CabrilloText();
  EXPECT_EQ(std::string::npos, text.find("NAME:"));
  EXPECT_EQ(std::string::npos, text.find("ADDRESS:"));
  // NAME and ADDRESS normally stand between these two lines, so finding them joined shows that no
  // blank line stays behind.
  EXPECT_NE(std::string::npos, text.find("OPERATORS: PA0ABC\r\nCREATED-BY: ")) << "the others as before";
}

}  // namespace
