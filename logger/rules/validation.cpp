// The call checks and the dupe window; see validation.h. Foreground only.
#include "logger/rules/validation.h"

#include <cstddef>
#include <cstdio>

#include "contest/qsorecord.h"
#include "logger/keyer/memories.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/stationlog.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace {

using namespace colour;
constexpr int kBlinkLightMagenta = 141;

constexpr std::string_view kDigitWarning = " call require a digit...";
constexpr int kWarnLeft = 20, kWarnRight = 45, kWarnRow = 22;
constexpr int kBeepHz = 300, kBeepMs = 500;

constexpr std::string_view kDupeHeader = "              CW                               SSB";
constexpr std::array<std::string_view, kBandCount> kBandLabels = {"160", " 80", " 40", " 20", " 15", " 10"};
static_assert(kDupeHeader.size() == 14 + 2 + 31 + 3);

constexpr std::string_view kUnvalid = "unvalid QSO...";
constexpr int kUnvalidColumn = 25;
constexpr int kCwColumn = 5, kSsbColumn = 31;
// A duplicate is also named where the eye is, left of the header's first
// label, in white on red: the window's next redraw or clearing takes it away.
constexpr std::string_view kDupeMark = " DUPE ";
constexpr int kDupeMarkColumn = 2;
static_assert(kDupeMarkColumn + kDupeMark.size() <= kDupeHeader.find_first_not_of(' ') + 1);
constexpr int kStationDupeColumn = 40;
static_assert(kStationDupeColumn > kUnvalidColumn + 14 && kStationDupeColumn + 6 < 48);

// The dupe window column of a mode, 0 for a mode that has none.
int ModeColumn(std::string_view mode) {
  if (mode == ModeCode(2)) return kCwColumn;
  if (mode == ModeCode(1)) return kSsbColumn;
  return 0;
}

// "Nr Utc Call Rr Prov" of an earlier QSO, Nr right-aligned in 4.
std::string DupeLine(const QsoRecord& r) {
  char nr[8];
  std::snprintf(nr, sizeof nr, "%4.*s", static_cast<int>(r.Nr.length()), r.Nr.view().data());
  std::string line(nr);
  for (std::string_view field : {r.Utc.view(), r.Call.view(), r.Rr.view(), r.Prov.view()}) {
    line += ' ';
    line += field;
  }
  return line;
}

void DrawEmptyDupeWindow() {
  SetBackground(kBlue);
  screen::SelectWindow(kDupeWindow);
  ClearWindow();
  SetTextColour(kWhite);
  WriteLine(kDupeHeader);
  for (std::size_t b = 0; b < kBandLabels.size(); ++b) {
    if (b + 1 < kBandLabels.size())
      WriteLine(kBandLabels[b]);
    else
      WriteText(kBandLabels[b]);
  }
}

}  // namespace

void CheckCallDigit(std::string_view call) {
  for (char c : call)
    if (c >= '0' && c <= '9') return;
  SetTextWindow(kWarnLeft, kWarnRow, kWarnRight, kWarnRow);
  SetBackground(kMagenta);
  SetTextColour(kWhite);
  ClearWindow();
  WriteText(kDigitWarning);
  ToneOn(kBeepHz);
  Pause(kBeepMs);
  ToneOff();
  SelectLogWindow();
}

bool IsHomePrefix(std::string_view call) {
  if (call.size() < 2) return false;
  for (std::string_view prefix : HomePrefixes)
    if (call.substr(0, 2) == prefix) return true;
  return false;
}

std::string DupeKey(std::string_view call) {
  std::string key(call.substr(0, ShortString<14>::kMaxLength));
  // Positions are 1-based; scanning from the end, so a deletion never moves a
  // character that is still to be looked at.
  for (std::size_t p = key.size(); p >= 1; --p) {
    if (key[p - 1] != '/') continue;
    if (p >= 2 && p <= 4)
      key.erase(p - 1, 1);
    else if (p >= 5)
      key.resize(p - 1);
  }
  return key;
}

bool CheckDupe(std::string_view call, std::string_view band, std::string_view mode) {
  bool found = false;
  DrawEmptyDupeWindow();
  const bool home = IsHomePrefix(call);
  const std::string key = DupeKey(call);
  const std::uint16_t cur = CurQso();
  for (std::uint16_t i = 1; i <= cur; ++i) {
    if (!home) {
      SetTextColour(kBlinkLightMagenta);
      PutText(kUnvalidColumn, 1, kUnvalid);
      SetTextColour(kWhite);
    }
    if (i == cur) continue;
    const QsoRecord& r = Slot(i);
    // A record of a band or mode outside the tables has no place in the
    // window; the entry line never makes one.
    const int row = 1 + BandPosition(r.Band.view());
    const int column = ModeColumn(r.Mode.view());
    if (row == 1 || column == 0) continue;
    if (key != DupeKey(r.Call.view())) continue;
    if (band == r.Band.view() && mode == r.Mode.view()) {
      RedirectToDupeMessage();
      SetTextColour(kLightRed);
      found = true;
    } else {
      SetTextColour(kWhite);
    }
    // Written without wrap: a long call in the SSB column ends on the
    // window's last cell, and on the last row a wrap would scroll it.
    PutText(column, row, DupeLine(r));
  }
  char found_at = 0;
  for (const station::StationQso* q : station::All()) {
    const QsoRecord& r = q->record;
    const int row = 1 + BandPosition(r.Band.view());
    const int column = ModeColumn(r.Mode.view());
    if (row == 1 || column == 0 || key != DupeKey(r.Call.view())) continue;
    if (band == r.Band.view() && mode == r.Mode.view()) {
      if (!found) RedirectToDupeMessage();
      SetTextColour(kLightRed);
      found = true;
      if (found_at == 0) found_at = q->station;
    } else {
      SetTextColour(kWhite);
    }
    // The other station's letter before its number.
    PutText(column, row, std::string(1, q->station) + DupeLine(r));
  }
  if (found_at != 0) {  // on the header row, between "unvalid QSO..." and SSB
    SetTextColour(kLightRed);
    PutText(kStationDupeColumn, 1, "DUPE:" + std::string(1, found_at));
  }
  if (found) {
    SetBackground(kRed);
    SetTextColour(kWhite);
    PutText(kDupeMarkColumn, 1, kDupeMark);
    SetBackground(kBlue);
  }
  SetTextColour(kWhite);
  SelectLogWindow();
  if (found) {
    SetTextColour(kLightRed);
    PlaceCursor(logcol::kCall, EntryRow());
    WriteText(CurrentRecord().Call.view());
    SetTextColour(kWhite);
  }
  return found;
}
