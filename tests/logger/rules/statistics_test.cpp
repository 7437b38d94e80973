// Tests of the statistics panel: the score, running time and rate, the
// database size, the hour chart.
#include "logger/rules/statistics.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "logger/keyer/keyer.h"
#include "tests/logger/rules/rules_fixture.h"

namespace {

using namespace rules_test;

using Statistics = RulesTest;

// Panel row y (1..22) on the screen: columns 62..80.
std::string PanelRow(int y) { return headless::Text(62, y + 1, 19); }
std::uint8_t PanelAttr(int x, int y) { return headless::Attr(61 + x, y + 1); }
// Interior cell of a full-screen chart on the screen.
std::uint8_t ChartChar(int x, int y) { return headless::Char(x + 1, y + 1); }
std::string ChartText(int x, int y, int n) { return headless::Text(x + 1, y + 1, n); }

const std::string kDouble = " " + std::string(17, '\xCD') + " ";

// 10 QSOs on 20 m, one a duplicate, 6 provinces; 5 on 40 m with 3.
void LogScore126() {
  const char* provs20[] = {"GR", "FR", "DR", "OV", "GD", "UT", "GR", "FR", "DR"};
  for (int i = 0; i < 9; ++i) {
    const std::string call = "PA" + std::to_string(i + 1) + "AA";
    Log({call, k20, kSsb, provs20[i]});
  }
  Log({"PA1AA/P", k20, kSsb, "GR"});
  const char* provs40[] = {"NH", "ZH", "LB", "NH", "ZH"};
  for (int i = 0; i < 5; ++i) Log({"PA" + std::to_string(i + 1) + "BB", k40, kCw, provs40[i]});
}

TEST_F(Statistics, Score126PanelDrawnExactly) {
  LogScore126();
  SetBandIndex(k20);
  ShowStatistics(15);
  const std::vector<std::string> rows = {
      kDouble,
      "     STATISTICS    ",
      kDouble,
      " BAND QSO MULT PTs ",
      " ----------------- ",
      "  160   0   0    0 ",
      "  80    0   0    0 ",
      "  40    5   3    5 ",
      "  20   10   6    9 ",
      "  15    0   0    0 ",
      "  10    0   0    0 ",
      " ----------------- ",
      " TOTAL      9   14 ",
      kDouble,
      " #QSO          15  ",
      " #QSO/h        15  ",
      kDouble,
      " SCORE         126 ",
      kDouble,
      "   0 HOUR  0 MIN   ",
      "  DB SIZE     OFF  ",
      kDouble,
  };
  for (int y = 1; y <= 22; ++y) {
    SCOPED_TRACE("panel row " + std::to_string(y));
    EXPECT_EQ(rows[static_cast<std::size_t>(y - 1)], PanelRow(y));
    for (int x = 1; x <= 19; ++x) {
      const bool marked = y == 9 && x >= 2 && x <= 18;
      EXPECT_EQ(marked ? 0x6F : 0x3F, PanelAttr(x, y)) << "column " << x;
    }
  }
  EXPECT_EQ(126, Score());
  EXPECT_EQ(kLogWindowLeft, WindowLeft());  // the log window is current again
  EXPECT_EQ(0x2F, TextAttribute());
}

TEST_F(Statistics, BandMarkFollowsTheBandInUse) {
  SetBandIndex(k20);
  ShowStatistics(0);
  SetBandIndex(k40);
  ShowStatistics(0);
  EXPECT_EQ(0x6F, PanelAttr(2, 8));
  EXPECT_EQ(0x3F, PanelAttr(2, 9));
  SetBandIndex(0);  // after loading a record of no known band: no mark
  ShowStatistics(0);
  for (int y = 6; y <= 11; ++y) EXPECT_EQ(0x3F, PanelAttr(2, y)) << y;
}

TEST_F(Statistics, RunningTimeAndRate) {
  struct Row {
    std::int32_t time;
    std::uint16_t n;
    std::string_view rate;     // row 16 from column 13
    std::string_view running;  // row 20 from column 3
  };
  const Row rows[] = {
      {0, 7, "    7", " 0 HOUR  0 MIN"},
      {1094, 7, "    7", " 0 HOUR  1 MIN"},
      {65534, 7, "    7", " 0 HOUR 59 MIN"},
      {65535, 30, "   30", " 1 HOUR  0 MIN"},
      {65536, 30, " 30.0", " 1 HOUR  0 MIN"},
      {131070, 120, " 60.0", " 2 HOUR  0 MIN"},
      {3 * 65535 + 1094 * 30, 100, " 28.6", " 3 HOUR 30 MIN"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.time));
    SetContestTime(r.time);
    ShowStatistics(r.n);
    EXPECT_EQ(r.rate, PanelRow(16).substr(12, 5));
    EXPECT_EQ(r.running, PanelRow(20).substr(2, 14));
  }
  SetContestTime(0);
}

TEST_F(Statistics, DatabaseSize) {
  ShowStatistics(0);
  EXPECT_EQ("  OFF", PanelRow(21).substr(12, 5));
  Params().DbaseOn = true;
  ShowStatistics(0);
  EXPECT_EQ("    0", PanelRow(21).substr(12, 5)) << "an empty call database";
}

// Draws a chart with no key to end it: the key script runs out while the
// chart waits, and the chart is left on screen to be read.
void DrawChartOnly(void (*chart)()) { ASSERT_EQ(headless::kScriptEnded, headless::Run(chart).code); }

// Bar of hour h: its block rows, counted from the axis.
int HourBar(int h) {
  int rows = 0;
  while (ChartChar(3 * h + 4, 21 - rows) == 219) ++rows;
  return rows;
}

TEST_F(Statistics, HourChartScalesBarsToTheHighestCount) {
  for (int i = 0; i < 50; ++i) Log({"PA0ZZZ", k20, kSsb, "NH", "1415"});
  for (int i = 0; i < 10; ++i) Log({"PA0ZZZ", k20, kCw, "NH", "1559"});
  DrawChartOnly(ShowHourChart);
  EXPECT_EQ(" QSOs - HOUR ", headless::Text(34, 1, 13));
  EXPECT_EQ(16, HourBar(14));
  EXPECT_EQ(3, HourBar(15));
  EXPECT_EQ("50", ChartText(3 * 14 + 3, 21 - 16, 2));
  EXPECT_EQ("10", ChartText(3 * 15 + 3, 21 - 3, 2));
  for (int h = 0; h < 24; ++h) {
    SCOPED_TRACE(h);
    EXPECT_EQ(std::to_string(h), ChartText(3 * h + 4, 23, h < 10 ? 1 : 2));
    if (h != 14 && h != 15) {
      EXPECT_EQ(0, HourBar(h));
    }
  }
  EXPECT_EQ(0x1F, headless::Attr(3 * 14 + 5, 21));  // white on blue
}

TEST_F(Statistics, HourChartWithOneQso) {
  Log({"PA0ZZZ", k20, kSsb, "NH", "0005"});
  DrawChartOnly(ShowHourChart);
  EXPECT_EQ(1, HourBar(0));
  EXPECT_EQ(" 1", ChartText(3, 20, 2));
}

TEST_F(Statistics, ChartsGiveTheScreenBackAndConsumeTheKey) {
  Log({"PA0ZZZ", k20, kSsb, "NH", "1415"});
  ShowStatistics(1);
  const std::string before = headless::Dump();
  for (void (*chart)() : {ShowHourChart, ShowBandModeChart}) {
    headless::PressKeys({key::AltF(1)});  // an extended key: both its codes are consumed
    chart();
    EXPECT_EQ(before, headless::Dump());
    EXPECT_EQ(0u, headless::KeysLeft());
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(0, PopupDepth());
  }
}

TEST_F(Statistics, BandModeChartBars) {
  for (int i = 0; i < 3; ++i) Log({"PA0ZZZ", k20, kSsb});
  Log({"PA0ZZZ", k40, kCw});
  DrawChartOnly(ShowBandModeChart);
  EXPECT_EQ(" QSOs-BAND-MODE ", headless::Text(33, 1, 16));
  EXPECT_EQ("\xDB\xDB SSB", ChartText(2, 4, 6));
  EXPECT_EQ("\xDB\xDB CW", ChartText(2, 2, 5));
  EXPECT_EQ(0x1C, headless::Attr(3, 3));  // CW in light red
  EXPECT_EQ("160m", ChartText(12, 23, 4));
  EXPECT_EQ("20 m", ChartText(45, 23, 4));
  for (int y = 19; y <= 21; ++y) EXPECT_EQ("\xDB\xDB", ChartText(47, y, 2)) << y;  // SSB on 20 m
  EXPECT_EQ(" 3", ChartText(47, 18, 2));
  EXPECT_EQ("\xDB\xDB", ChartText(33, 21, 2));  // CW on 40 m
  EXPECT_EQ(0x1C, headless::Attr(34, 22));
  EXPECT_EQ(" 1", ChartText(33, 20, 2));
}

TEST_F(Statistics, RecordsOutsideTheTablesHaveNoBarAndNoTally) {
  LoadRaw("30 ", "SSB", "GR", "1200");
  LoadRaw("20 ", "RTY", "GR", "1200");
  LoadRaw("20 ", "SSB", "GR", "2460");
  LoadRaw("20 ", "SSB", "GR", "12");
  LoadRaw("20 ", "SSB", "GR", "9999");
  LoadRaw("20 ", "SSB", "FR", "12A0");
  EXPECT_EQ((std::array<int, 24>{}), QsosPerHour());
  DrawChartOnly(ShowBandModeChart);
  // Only the four of a known band and mode: SSB on 20 m.
  int blocks = 0;
  for (int y = 5; y <= 21; ++y)
    for (int x = 1; x <= 78; ++x) blocks += ChartChar(x, y) == 219;
  EXPECT_EQ(8, blocks);
  EXPECT_EQ(" 4", ChartText(47, 17, 2));
  // The records with a time that is no time still count on their band.
  EXPECT_EQ(4, BandQsos(k20));
  EXPECT_EQ(2, MultCount(k20));
}

TEST(UtcHourOf, OnlyTimesHaveAnHour) {
  struct Row {
    std::string_view utc;
    int hour;
  };
  const Row rows[] = {{"0000", 0}, {"2359", 23}, {"1415", 14}, {"2400", -1}, {"1260", -1},
                      {"", -1},    {"123", -1},  {"12 5", -1}, {"-100", -1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.utc));
    EXPECT_EQ(r.hour, UtcHour(r.utc));
  }
}

}  // namespace
