#include "logger/outputs/stationexport.h"

#include <gtest/gtest.h>

#include <string>

#include "logger/log/stationlog.h"
#include "tests/logger/outputs/outputs_fixture.h"

namespace {

using outputs_test::Outputs;

class StationExport : public Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    Params().ContestClass = "MOMB";
    Params().OperatorText = "PA3BBB";
    station::SetOwnStation('B');
  }
  static void Other(char letter, std::uint16_t nr, std::string_view utc, std::string_view call) {
    station::StationQso q;
    q.station = letter;
    q.nr = nr;
    q.version = 1;
    q.record.Date = "060626";
    q.record.Utc = utc;
    q.record.Band = "40 ";
    q.record.Call = call;
    q.record.Rs = "599";
    q.record.Rr = "579";
    q.record.Prov = "UT";
    q.record.Mode = "CW ";
    q.record.Points = 1;
    std::string why;
    ASSERT_EQ(station::Merged::kNew, station::Merge(q, &why)) << why;
  }
};

TEST_F(StationExport, CabrilloMergesEveryComputerInTimeOrderWithItsTransmitter) {
  Log({"PA1OWN", "060626", "1205"});
  Other('A', 7, "1200", "PA2AAA");
  Other('C', 1, "1210", "PA4CCC");
  station::NoteOperator('A', "PA3 AAA");
  RecountStation();
  const std::string text = StationCabrilloText();
  EXPECT_NE(std::string::npos,
            text.find("CATEGORY-OPERATOR: MULTI-OP\r\nCATEGORY-TRANSMITTER: UNLIMITED\r\n"))
      << text;
  EXPECT_NE(std::string::npos, text.find("OPERATORS: PA3AAA PA3BBB\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("CLAIMED-SCORE: " + std::to_string(Score()) + "\r\n")) << text;
  const std::size_t a =
      text.find("QSO:  7000 CW 2026-06-06 1200 PA0ABC        599 007    PA2AAA        579 UT 0\r\n");
  const std::size_t b =
      text.find("QSO: 14000 CW 2026-06-06 1205 PA0ABC        599 001    PA1OWN        599 NH 1\r\n");
  const std::size_t c =
      text.find("QSO:  7000 CW 2026-06-06 1210 PA0ABC        599 001    PA4CCC        579 UT 2\r\n");
  ASSERT_NE(std::string::npos, a) << text;
  ASSERT_NE(std::string::npos, b) << text;
  ASSERT_NE(std::string::npos, c) << text;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_TRUE(text.ends_with("END-OF-LOG:\r\n"));
}

TEST_F(StationExport, FilesAreWrittenBesideTheOwnOnesAndOnlyWithANetwork) {
  Log({"PA1OWN"});
  Other('A', 1, "1100", "PA2AAA");
  ASSERT_TRUE(ExportStationAdif());
  ASSERT_TRUE(ExportStationCabrillo());
  const std::string adif = testdir::ReadBytes("TEST-ALL.ADI");
  EXPECT_LT(adif.find("PA2AAA"), adif.find("PA1OWN"));
  EXPECT_NE(std::string::npos, testdir::ReadBytes("TEST-ALL.CBR").find("PA2AAA"));
  station::Reset();
  EXPECT_FALSE(ExportStationCabrillo());
  EXPECT_EQ(" NO STATION NETWORK", Note(19));
}

}  // namespace
