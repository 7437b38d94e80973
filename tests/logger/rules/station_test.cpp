// The contest rules over a whole station: the own log and the QSOs that the
// other computers of the station logged (merged into the station log).
#include <gtest/gtest.h>

#include <string>

#include "logger/log/stationlog.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/statistics.h"
#include "tests/logger/rules/rules_fixture.h"

namespace {

using namespace rules_test;

class StationRules : public RulesTest {
 protected:
  void SetUp() override {
    RulesTest::SetUp();
    station::SetOwnStation('A');
  }
  // A QSO of another station, merged as the network delivers it.
  static void Other(char letter, std::uint16_t nr, const Qso& q, std::uint8_t points = 1) {
    station::StationQso s;
    s.station = letter;
    s.nr = nr;
    s.version = 1;
    s.record.Nr = FormatNr(nr).view();
    s.record.Call = q.call;
    s.record.Band = BandCode(q.band);
    s.record.Mode = ModeCode(q.mode);
    s.record.Prov = q.prov;
    s.record.Utc = q.utc;
    s.record.Date = "060626";
    s.record.Points = points;
    std::string why;
    ASSERT_EQ(station::Merged::kNew, station::Merge(s, &why)) << why;
    RecountStation();
  }
};

TEST_F(StationRules, AnotherStationsQsoIsADupeThatNamesItsStation) {
  Other('C', 1, {"PA0ABC", k80, kCw, "NH", "1000"});
  EXPECT_TRUE(Log({"PA0ABC/P", k80, kCw, "NH", "1010"}));
  EXPECT_EQ("DUPE:C", headless::Text(40, 19, 6));
  EXPECT_NE(std::string::npos, headless::Row(21).find("C   1 1000 PA0ABC")) << headless::Dump();
  // Another band is no dupe, and the other station's QSO shows in its row.
  EXPECT_FALSE(Log({"PA0ABC", k40, kCw, "NH", "1020"}));
  EXPECT_NE(std::string::npos, headless::Row(21).find("C   1")) << headless::Dump();
}

TEST_F(StationRules, AProvinceWorkedElsewhereIsNoNewMultiplierAndTheScoreIsTheStations) {
  Other('B', 1, {"PA0AAA", k40, kSsb, "GR", "0900"});
  Other('B', 2, {"PA0BBB", k40, kCw, "NH", "0901"});
  EXPECT_FALSE(Log({"PA0CCC", k40, kCw, "GR", "0910"}));
  EXPECT_TRUE(Slot(1).Mult.empty());  // GR is no new multiplier on 40
  EXPECT_EQ(2, MultCount(k40));
  EXPECT_EQ(3, BandQsos(k40));
  EXPECT_EQ(3, TotalPoints());
  EXPECT_EQ(6, Score());
  ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
  EXPECT_EQ("   3", headless::Text(75, 16, 4)) << headless::Dump();  // #QSO counts the station
}

TEST_F(StationRules, TwoComputersThatWorkedOneStationAgreeWhichIsTheDupe) {
  // A logged it at 10:05 before hearing of B's QSO at 10:00: both were new
  // where they were logged; in the station's time order A's is the dupe.
  EXPECT_FALSE(Log({"PA0DUP", k20, kCw, "UT", "1005"}));
  Other('B', 4, {"PA0DUP", k20, kCw, "UT", "1000"});
  EXPECT_EQ(1, BandQsos(k20) - 1);
  EXPECT_EQ(1, TotalPoints());
  // B counts the same: its own QSO first, then A's as a dupe.
  const std::int32_t score_on_a = Score();
  StartEmptyLog();
  station::SetOwnStation('B');
  EXPECT_FALSE(Log({"PA0DUP", k20, kCw, "UT", "1000"}));
  Other('A', 1, {"PA0DUP", k20, kCw, "UT", "1005"});
  EXPECT_EQ(score_on_a, Score());
  EXPECT_EQ(1, TotalPoints());
}

TEST_F(StationRules, PartialCheckAndTheChartsCountTheOtherStations) {
  Other('D', 9, {"PA3XYZ", k15, kSsb, "ZH", "1300"});
  Log({"PA3XYA", k15, kCw, "ZH", "1310"});
  EXPECT_EQ("returned", headless::Run([] { PartialCheck("PA3XY"); }).message);
  const std::string screen = headless::Dump();
  EXPECT_NE(std::string::npos, screen.find("PA3XYA")) << screen;
  EXPECT_NE(std::string::npos, screen.find("D    9")) << screen;
  EXPECT_EQ(2, QsosPerHour()[13]);
}

}  // namespace
