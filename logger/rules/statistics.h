// The statistics panel on the right of the main screen (screen columns
// 62..80, rows 2..23, cyan): QSOs, multipliers and points per band with the
// band in use marked, the totals and the score, the QSO count and the hourly
// rate, the contest running time and the size of the call database. And the
// two full-screen bar charts: QSOs per hour of the day and per band and mode.
//
// No state of its own: it shows the tallies of scoring.h as they are when it
// is drawn (recounting each band's MultCount from its list). Records whose
// Band or Mode is outside the tables, and for the hour chart records whose
// Utc is no time, have no bar.
//
// Callers: start-up, the entry loop after each logged QSO, the band keys, the
// command words QSO/H and QSO/M. Foreground only.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Redraws the panel; n is the number of own QSOs to show (the other
// stations' QSOs of a station network are added, and counted in the charts).
void ShowStatistics(std::uint16_t n);

// " QSOs - HOUR ": until a key is pressed (the key is consumed).
void ShowHourChart();
// " QSOs-BAND-MODE ": until a key is pressed (the key is consumed).
void ShowBandModeChart();

// The charts' arithmetic, apart from their drawing.
constexpr int kChartRows = 22;
constexpr int ChartScale(int top) { return top / kChartRows + 1; }
constexpr int BarHeight(int count, int scale) {
  const int bar = count / scale;
  return count > 0 && bar == 0 ? 1 : bar;
}
static_assert(ChartScale(50) == 3 && BarHeight(50, 3) == 16 && BarHeight(10, 3) == 3);
static_assert(ChartScale(1) == 1 && BarHeight(1, 1) == 1 && BarHeight(0, 1) == 0);

// QSOs per hour 0..23 over slots 1..NextQso - 1.
std::array<int, 24> QsosPerHour();
// The hour of a Utc "HHMM", -1 when it is no time.
int UtcHour(std::string_view utc);
