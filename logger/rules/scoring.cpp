// The per-band tallies and the multiplier steps; see scoring.h. Foreground only.
#include "logger/rules/scoring.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/stationlog.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace {

// The list fills from slot 1 without gaps and holds no province twice, because CheckNewMult writes
// only to the first empty slot and stops at a match. mult_count follows the number of filled
// slots.
struct BandTally {
  std::array<ShortString<2>, kProvinceSlots + 1> worked{};  // 1..12
  int mult_count = 0;
  std::uint16_t qsos = 0;
  std::int32_t points = 0;
};

// Index 0 is "no band" and stays empty: nothing ever adds to it.
std::array<BandTally, kBandCount + 1> g_bands{};

// WorkedMults returns a reference, so an out-of-range request needs an empty object that outlives
// the call.
const ShortString<2> kNone{};

bool ValidBand(int b) { return b >= 1 && b <= kBandCount; }

// Gives 0 for a record that is not Countable; callers test for that before they index g_bands.
int BandOf(const QsoRecord& r) { return Countable(r) ? BandPosition(r.Band.view()) : 0; }

void CountQso(const QsoRecord& r, int points) {
  const int b = BandOf(r);
  if (b == 0) return;
  g_bands[b].qsos = static_cast<std::uint16_t>(g_bands[b].qsos + 1);
  g_bands[b].points += points;
}
void CountQso(const QsoRecord& r) { CountQso(r, r.Points); }

// The province of r into its band's list when it is new there.
bool EnterMult(const QsoRecord& r) {
  const int b = BandOf(r);
  if (b == 0) return false;
  BandTally& t = g_bands[b];
  for (int i = 1; i <= kProvinceSlots; ++i) {
    if (t.worked[i] == r.Prov) return false;
    if (t.worked[i].empty()) {
      t.worked[i] = r.Prov.view();
      ++t.mult_count;
      return true;
    }
  }
  return false;
}

// YYMMDDHHMM of a record as a number (0 when its Date or Utc is no date or
// time): the station's time order, cheaper to compare than the text.
std::uint64_t TimeOrder(const QsoRecord& r) {
  const std::string_view d = r.Date.view(), t = r.Utc.view();
  if (d.size() != 6 || t.size() != 4) return 0;
  const char digits[10] = {d[4], d[5], d[2], d[3], d[0], d[1], t[0], t[1], t[2], t[3]};
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

// The station, band and mode of a QSO as one number for the dupe rule
// (64-bit FNV-1a): every computer computes the same.
std::uint64_t DupeHash(const QsoRecord& r) {
  std::uint64_t h = 1469598103934665603ULL;
  auto add = [&h](char c) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  };
  add(static_cast<char>(BandPosition(r.Band.view())));
  add(static_cast<char>(ModePosition(r.Mode.view())));
  for (char c : DupeKey(r.Call.view())) add(c);
  return h;
}

// One QSO of the station in its time order: an own slot or another station's.
struct StationItem {
  std::uint64_t key;
  char station;
  std::uint16_t nr;
  const QsoRecord* record;
  std::uint16_t own_slot;  // 0 for another station's
};

// Every tally from the own log and the other stations' QSOs together; the
// own slots' Mult marks as CheckNewMult sets them. Returns whether own slot
// n was a new multiplier.
bool RebuildStationTallies(std::uint16_t n) {
  std::vector<StationItem> items;
  const std::vector<const station::StationQso*> others = station::All();
  items.reserve(NextQso() + others.size());
  const char own = station::OwnStation();
  for (std::uint16_t j = 1; j < NextQso(); ++j) items.push_back({TimeOrder(Slot(j)), own, j, &Slot(j), j});
  for (const station::StationQso* q : others)
    items.push_back({TimeOrder(q->record), q->station, q->nr, &q->record, 0});
  std::stable_sort(items.begin(), items.end(), [](const StationItem& a, const StationItem& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.station != b.station) return a.station < b.station;
    return a.nr < b.nr;
  });
  ZeroTallies();
  std::unordered_set<std::uint64_t> worked;
  worked.reserve(items.size());
  bool mark = false;
  for (const StationItem& item : items) {
    const QsoRecord& r = *item.record;
    const bool first = worked.insert(DupeHash(r)).second;
    CountQso(r, first ? r.Points : 0);
    if (item.own_slot == 0) {
      EnterMult(r);
      continue;
    }
    const bool is_new = CheckNewMult(item.own_slot);
    if (item.own_slot == n) mark = is_new;
  }
  return mark;
}

// Column 56 of the entry row; the log window is current.
void ShowMultColumn(std::string_view text) {
  PlaceCursor(logcol::kMult, EntryRow());
  WriteText(text);
}

constexpr std::string_view kCheckText = "QRX - log check..";
constexpr int kCheckX = 32, kCheckY = 20, kCheckColour = 11;
// The blanks reach the last letter of the dupe window header's "SSB" (column 50).
constexpr int kNeededColumn = 13, kNeededBlanks = 38;

}  // namespace

void ZeroTallies() { g_bands = {}; }

const ShortString<2>& WorkedMults(int band, int slot) {
  if (!ValidBand(band) || slot < 1 || slot > kProvinceSlots) return kNone;
  return g_bands[band].worked[slot];
}
int MultCount(int band) { return ValidBand(band) ? g_bands[band].mult_count : 0; }
std::uint16_t BandQsos(int band) { return ValidBand(band) ? g_bands[band].qsos : 0; }
std::int32_t BandPoints(int band) { return ValidBand(band) ? g_bands[band].points : 0; }

int RecountMultCount(int band) {
  if (!ValidBand(band)) return 0;
  int n = 0;
  for (int i = 1; i <= kProvinceSlots; ++i)
    if (!g_bands[band].worked[i].empty()) ++n;
  g_bands[band].mult_count = n;
  return n;
}

std::int32_t TotalMults() {
  std::int32_t total = 0;
  for (int b = 1; b <= kBandCount; ++b) total += g_bands[b].mult_count;
  return total;
}
std::int32_t TotalPoints() {
  std::int32_t total = 0;
  for (int b = 1; b <= kBandCount; ++b) total += g_bands[b].points;
  return total;
}
// Multiplies the two sums rather than adding up per-band products: 2 multipliers with 10 points on
// one band and 1 with 5 on another give 3 * 15 = 45, not 25.
std::int32_t Score() { return TotalMults() * TotalPoints(); }

bool Countable(const QsoRecord& r) {
  return BandPosition(r.Band.view()) != 0 && ModePosition(r.Mode.view()) != 0;
}

bool CheckNewMult(std::uint16_t n) {
  QsoRecord& r = Slot(n);
  const int b = BandOf(r);
  if (b == 0) {
    r.Mult.clear();
    return false;
  }
  BandTally& t = g_bands[b];
  // Compared with the filled slots and the first empty one, so an empty
  // province is never new while the band has room; a full band takes no more.
  for (int i = 1; i <= kProvinceSlots; ++i) {
    // Has to stay ahead of the empty-slot test, or an empty province would be entered and raise
    // mult_count.
    if (t.worked[i] == r.Prov) break;
    if (t.worked[i].empty()) {
      t.worked[i] = r.Prov.view();
      ++t.mult_count;
      // Mult is left as it stands here; filling it in for a new multiplier is up to the caller, as
      // RecountLog does.
      return true;
    }
  }
  r.Mult.clear();
  return false;
}

void TallyLoadedRecord(std::uint16_t k) {
  CheckNewMult(k);
  CountQso(Slot(k));
}

void TallyLoadedLog() {
  if (station::Count() > 0) {
    RebuildStationTallies(0);
    return;
  }
  for (std::uint16_t k = 1; k < NextQso(); ++k) TallyLoadedRecord(k);
}

void RecountStation() {
  if (station::Count() > 0) {
    RebuildStationTallies(0);
    return;
  }
  ZeroTallies();
  for (std::uint16_t j = 1; j < NextQso(); ++j) {
    CountQso(Slot(j));
    CheckNewMult(j);
  }
}

namespace {
bool EntryLineCounts(int band) { return ValidBand(band) && Countable(CurrentRecord()); }
}  // namespace

void AddBandPoints(int band, int points) {
  if (EntryLineCounts(band)) g_bands[band].points += points;
}

void AddBandQso(int band) {
  if (EntryLineCounts(band)) g_bands[band].qsos = static_cast<std::uint16_t>(g_bands[band].qsos + 1);
}

void RecountLog(std::uint16_t n) {
  ShowMessageBox(kCheckX, kCheckY, kCheckText, kCheckColour);
  if (EntryFlags().duplicate) Slot(n).Points = 0;
  std::string mark = "  ";
  if (station::Count() > 0) {
    QsoRecord& r = Slot(n);
    const bool is_new = RebuildStationTallies(n);
    if (is_new) r.Mult = r.Prov.view();
    mark = is_new ? r.Prov.str() : "  ";
    ClosePopup();
    ShowMultColumn(mark);
    return;
  }
  ZeroTallies();
  for (std::uint16_t j = 1; j < NextQso(); ++j) {
    QsoRecord& r = Slot(j);
    CountQso(r);
    const bool is_new = CheckNewMult(j);
    if (j != n) continue;
    if (is_new) r.Mult = r.Prov.view();
    mark = is_new ? r.Prov.str() : "  ";
  }
  ClosePopup();
  ShowMultColumn(mark);
}

void ShowNeeded(std::string_view prov) {
  // Saved because SetTextWindow puts the cursor at 1,1.
  const int x0 = CursorX(), y0 = CursorY();
  std::string text = " \"" + std::string(prov) + "\" needed -> ";
  for (int b = 1; b <= kBandCount; ++b) {
    bool needed = true;
    // Stopping at MultCount is enough because the filled slots have no gaps.
    for (int j = 1; j <= MultCount(b); ++j)
      if (WorkedMults(b, j) == prov) needed = false;
    if (!needed) continue;
    text += BandCode(b);
    text += ' ';
  }
  // The dupe window area, neither cleared nor recoloured.
  SetTextWindow(1, 19, 61, 25);
  PlaceCursor(kNeededColumn, 1);
  // Blanks columns 13..49 first, so that a shorter text leaves no tail of the one before.
  WriteText(std::string(kNeededBlanks, ' '));
  PlaceCursor(kNeededColumn, 1);
  WriteText(text);
  SelectLogWindow();
  // The position is relative to the window, so it can be restored only once the log window is
  // selected again.
  PlaceCursor(x0, y0);
}
