// The statistics panel and the two charts; see statistics.h. Foreground only.
#include "logger/rules/statistics.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/keyer/keyer.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/screenlayout.h"
#include "logger/log/stationlog.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace {

using namespace colour;
constexpr int kLineWidth = 17;
constexpr std::uint8_t kDoubleLine = 205, kBlock = 219;
constexpr std::uint8_t kBandMark = 0x50;
constexpr std::array<int, 6> kDoubleLineRows = {1, 3, 14, 17, 19, 22};

// Running time: hours of 65535 user ticks, minutes of 1094.
constexpr std::int32_t kTicksPerHour = 65535, kTicksPerMinute = 1094;

constexpr std::uint8_t kChartTitleAttr = 11, kChartFrameAttr = 10;

// The width is only a minimum: a shorter number is padded with blanks on the left, so it
// overwrites old digits and stays right-aligned, while a longer one is not cut and runs on to the
// right.
std::string Number(long long value, int width) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%*lld", width, value);
  return buf;
}

void DrawFixedTexts() {
  for (int row : kDoubleLineRows) PutRun(2, row, kLineWidth, kDoubleLine, TextAttribute());
  PutText(6, 2, "STATISTICS");
  PutText(2, 4, "BAND QSO MULT PTs");
  PutText(2, 5, "-----------------");
  PutText(2, 12, "-----------------");
  PutText(2, 13, "TOTAL");
  PutText(2, 15, "#QSO");
  PutText(2, 16, "#QSO/h");
  PutText(2, 18, "SCORE");
  PutText(3, 21, "DB SIZE");
}

// Up to and including one hour (65535 ticks) the plain count is returned, so a contest that has
// just begun neither divides by zero nor shows an inflated rate. After that it is QSOs per hour
// with one decimal: 45 QSOs in 131070 ticks (2 hours) give 22.5.
std::string Rate(std::uint32_t n, std::int32_t time) {
  if (time < 65536) return Number(n, 5);
  std::string text;
  FormatReal(text, n / (time / 65535.0), 5, 1);
  return text;
}

// Waits for a key, gives the screen back and discards what is waiting.
void EndChart() {
  ReadKeyChar();
  ClosePopup();
  SetBackground(2);
  FlushKeyboard();
}

// Must be paired with EndChart, which closes the popup. The background is set before ClearWindow
// so that the clearing fills the chart with it.
void OpenChart(std::string_view title) {
  OpenPopup(1, 1, 80, 25, title, kChartTitleAttr, kChartFrameAttr);
  SetBackground(kBlue);
  ClearWindow();
}

}  // namespace

// Returns -1 unless utc is exactly four digits forming a valid time: "2359" gives 23, "2400" and
// "1260" give -1. The length is tested first, which makes the indexing below valid.
int UtcHour(std::string_view utc) {
  if (utc.size() != 4 || !std::all_of(utc.begin(), utc.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return -1;
  const int hour = (utc[0] - '0') * 10 + (utc[1] - '0');
  const int minute = (utc[2] - '0') * 10 + (utc[3] - '0');
  return hour <= 23 && minute <= 59 ? hour : -1;
}

// Only the hour counts, not the date, so QSOs made at the same hour on different days add up in
// one bar. The loop stops before slot NextQso, the entry line, which is not logged yet.
std::array<int, 24> QsosPerHour() {
  std::array<int, 24> count{};
  for (std::uint16_t j = 1; j < NextQso(); ++j) {
    const QsoRecord& r = Slot(j);
    const int h = UtcHour(r.Utc.view());
    if (Countable(r) && h >= 0) ++count[static_cast<std::size_t>(h)];
  }
  for (const station::StationQso* q : station::All()) {
    const int h = UtcHour(q->record.Utc.view());
    if (Countable(q->record) && h >= 0) ++count[static_cast<std::size_t>(h)];
  }
  return count;
}

void ShowStatistics(std::uint16_t own) {
  // With a station network the QSO count and the rate are the station's.
  const auto n = static_cast<std::uint32_t>(own + station::Count());
  SetBackground(kCyan);
  screen::SelectWindow(screen::kStatisticsPanel);
  ClearWindow();
  SetTextColour(kWhite);
  DrawFixedTexts();

  const std::int32_t time = ContestTime();
  // Minutes never reach 60, because the remainder is at most 65534 and 65534 / 1094 is 59. For
  // example, 100000 ticks show 1 hour and 34465 / 1094 = 31 minutes.
  PutText(3, 20,
          Number(time / kTicksPerHour, 2) + " HOUR " + Number(time % kTicksPerHour / kTicksPerMinute, 2) +
              " MIN");

  std::int32_t mults = 0, points = 0;
  for (int b = 1; b <= kBandCount; ++b) {
    const int row = b + 5;
    // Also stores the recounted value as the band's MultCount, so the totals read elsewhere agree
    // with the panel.
    const int count = RecountMultCount(b);
    PutText(3, row, BandCode(b));
    PutText(7, row, Number(BandQsos(b), 3));
    PutText(12, row, Number(count, 2));
    PutText(14, row, Number(BandPoints(b), 5));
    if (b == BandIndex()) ToggleRun(2, row, kLineWidth, kBandMark);
    mults += count;
    points += BandPoints(b);
  }

  PutText(13, 16, Rate(n, time));
  PutText(11, 13, Number(mults, 3) + " " + Number(points, 4));
  // Widened before multiplying, so the product cannot overflow 32 bits.
  PutText(12, 18, Number(static_cast<long long>(mults) * points, 7));
  PutText(14, 15, Number(n, 4));
  PutText(13, 21, Params().DbaseOn ? Number(DatabaseCount(), 5) : "  OFF");

  SetBackground(2);
  SelectLogWindow();
}

void ShowHourChart() {
  const std::array<int, 24> count = QsosPerHour();
  const int scale = ChartScale(*std::max_element(count.begin(), count.end()));
  OpenChart(" QSOs - HOUR ");
  const std::uint8_t attr = TextAttribute();
  for (int h = 0; h < 24; ++h) {
    const int c = count[static_cast<std::size_t>(h)];
    const int bar = BarHeight(c, scale);
    PutText(3 * h + 4, 23, std::to_string(h));
    // Bars grow upward from row 21 and the count stands one row above the top: a bar of 5 fills
    // rows 21 to 17, with its count in row 16.
    for (int j = 1; j <= bar; ++j) PutRun(3 * h + 4, 22 - j, 1, kBlock, attr);
    if (c > 0) PutText(3 * h + 3, 21 - bar, Number(c, 2));
  }
  EndChart();
}

void ShowBandModeChart() {
  // Positions start at 1, so row and column 0 stay empty; add drops records that are not
  // Countable, whose position would be 0.
  std::array<std::array<int, kModeCount + 1>, kBandCount + 1> count{};
  auto add = [&count](const QsoRecord& r) {
    if (!Countable(r)) return;
    ++count[static_cast<std::size_t>(BandPosition(r.Band.view()))]
           [static_cast<std::size_t>(ModePosition(r.Mode.view()))];
  };
  for (std::uint16_t j = 1; j < NextQso(); ++j) add(Slot(j));
  for (const station::StationQso* q : station::All()) add(q->record);
  int top = 0;
  for (int b = 1; b <= kBandCount; ++b)
    for (int m = 1; m <= kModeCount; ++m) top = std::max(top, count[b][m]);
  // One scale for both modes, so that all bars can be compared with each other.
  const int scale = ChartScale(top);

  OpenChart(" QSOs-BAND-MODE ");
  // SSB in the colour in effect, CW in light red; each bar two columns wide.
  struct ModeBars {
    int mode;
    int first_offset;  // the bar's columns are 11b + offset and the next one
    int count_offset;  // the count stands from 11b + offset
    std::string_view legend;
    int legend_row;
  };
  constexpr std::array<ModeBars, 2> kModes = {{{1, 3, 3, " SSB", 4}, {2, 0, 0, " CW", 2}}};
  for (const ModeBars& m : kModes) {
    // The colour stays changed from here on, so CW has to be the last entry of kModes; attr is
    // read afterwards to pick it up.
    if (m.mode == 2) SetTextColour(kLightRed);
    const std::uint8_t attr = TextAttribute();
    PutRun(2, m.legend_row, 2, kBlock, attr);
    PutText(4, m.legend_row, m.legend);
    for (int b = 1; b <= kBandCount; ++b) {
      const int c = count[b][m.mode];
      const int bar = BarHeight(c, scale);
      // Drawn in the SSB pass only, once per band and in that pass's colour.
      if (m.mode == 1) PutText(11 * b + 1, 23, std::string(BandCode(b)) + "m");
      for (int j = 1; j <= bar; ++j) PutRun(11 * b + m.first_offset, 22 - j, 2, kBlock, attr);
      if (c > 0) PutText(11 * b + m.count_offset, 21 - bar, Number(c, 2));
    }
  }
  EndChart();
  // Undoes the light red of the CW pass for whatever is written next.
  SetTextColour(kWhite);
}
