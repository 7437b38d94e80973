// The call database, its look-up and learning, and the two look-up windows;
// see calldatabase.h. Foreground only.
#include "logger/rules/calldatabase.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/screenlayout.h"
#include "logger/log/stationlog.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/dossystem.h"
#include "platform/notes.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

constexpr std::int64_t kReservedBytes = std::int64_t{kDatabaseCapacity} * kDatabaseEntryBytes;

struct Database {
  std::vector<DatabaseEntry> entries;
  std::uint16_t loaded = 0;          // entries that came from the file
  std::vector<std::uint16_t> slots;  // for each learned entry, the QSO it came from (0: none)
  bool changed = false;
  bool reserved = false;
  std::string unreadable;                                      // why the file could not be read at start
  std::array<ShortString<2>, kMaxFoundProvinces + 1> found{};  // [1]..[7]
  int found_count = 0;
};
Database g_db;

using namespace colour;
constexpr std::uint16_t kEsc = 27;

// The search windows.
constexpr int kSearchLeft = 50, kSearchTop = 2, kSearchRight = 75, kSearchBottom = 4;
constexpr int kFoundRight = 76, kFoundBottom = 25;
constexpr std::uint8_t kTitleAttr = 11, kFrameAttr = 12;
constexpr int kSearchLength = 15;
constexpr int kFoundPerPage = 22;
static_assert(kFoundBottom - kSearchTop - 1 == kFoundPerPage, "one page fills the window's rows");

// The partial check's list: the dupe window area, six QSOs a page.
constexpr screen::Rect kList = screen::kLowerArea;
constexpr int kHitsPerPage = 6;
static_assert(kHitsPerPage < kList.Height(), "a full page leaves its last line end room");

// A text that is empty is found nowhere.
bool Contains(std::string_view haystack, std::string_view needle) {
  return !needle.empty() && haystack.find(needle) != std::string_view::npos;
}

std::string Padded(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

namespace {

constexpr char kCtrlZ = 0x1A;

// The entries of the file's text, as TextFile reads lines: CR LF, LF or CR
// end a line, a Ctrl-Z ends the text; comment lines give none.
void ParseEntries(std::string_view text) {
  std::size_t at = 0;
  const std::size_t end = std::min(text.size(), text.find(kCtrlZ));
  while (at < end && g_db.entries.size() < kDatabaseCapacity) {
    std::size_t stop = at;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    const std::string_view line = text.substr(at, stop - at);
    at = stop;
    if (at < end && text[at] == '\r') ++at;
    if (at < end && text[at] == '\n' && (at == stop || text[at - 1] == '\r')) ++at;
    if (!line.starts_with(';'))
      g_db.entries.emplace_back(UpperText(line.substr(0, DatabaseEntry::kMaxLength)));
  }
}

// The bytes to write: the file's own bytes, every one, with the learned
// entries at the end of its text (before a Ctrl-Z, where a reader stops).
std::string WithLearnedEntries(const std::string& base) {
  std::string lines;
  for (std::size_t e = g_db.loaded; e < g_db.entries.size(); ++e) lines += g_db.entries[e].str() + "\r\n";
  const std::size_t text_end = std::min(base.size(), base.find(kCtrlZ));
  std::string out = base.substr(0, text_end);
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
  return out + lines + base.substr(text_end);
}

std::string NotWritten(const FileFailure& failed) {
  return std::string(kCallDatabaseFile) + " not written: " + FailureText(failed);
}

}  // namespace

void LoadCallDatabase() {
  if (!g_db.reserved) {
    ReserveMemory(kReservedBytes);
    g_db.reserved = true;
  }
  g_db.entries.clear();
  g_db.entries.reserve(kDatabaseCapacity);
  g_db.slots.clear();
  g_db.loaded = 0;
  g_db.changed = false;
  g_db.unreadable.clear();
  // The file's bytes are not kept: the rewrite at quit reads it again.
  std::string bytes;
  if (const auto failed = TryReadWholeFile(kCallDatabaseFile, bytes, nullptr)) {
    g_db.unreadable = std::string(kCallDatabaseFile) + " cannot be read (" + FailureText(*failed) +
                      "): no call database this run, the file is left as it is";
    notes::Log(g_db.unreadable);
  }
  ParseEntries(bytes);
  g_db.loaded = static_cast<std::uint16_t>(g_db.entries.size());
}

const std::string& CallDatabaseNote() { return g_db.unreadable; }

std::string SaveCallDatabase() {
  if (!g_db.changed || !g_db.unreadable.empty()) return {};
  // The learned entries go into the file as it is on disk now (also when an
  // editor or another program changed it meanwhile), never an older copy
  // over it. One that cannot be read now (its access taken away, a folder or
  // a device put in its place) is left as it is: the learned calls are not
  // written.
  std::string now;
  FileStamp stamp;
  if (const auto failed = TryReadWholeFile(kCallDatabaseFile, now, &stamp))
    return std::string(kCallDatabaseFile) + " not written: it cannot be read (" + FailureText(*failed) + ")";
  // The file as it was is kept before it is rewritten.
  if (stamp.exists) {
    std::string kept;
    FileStamp kept_stamp;
    const bool same =
        !TryReadWholeFile(kCallDatabaseBackup, kept, &kept_stamp) && kept_stamp.exists && kept == now;
    if (!same)
      if (const auto failed = TryReplaceFile(kCallDatabaseBackup, now))
        return std::string(kCallDatabaseFile) + " not written: no copy " + std::string(kCallDatabaseBackup) +
               " (" + FailureText(*failed) + ")";
  }
  if (const auto failed = TryReplaceFile(kCallDatabaseFile, WithLearnedEntries(now)))
    return NotWritten(*failed);
  g_db.loaded = static_cast<std::uint16_t>(g_db.entries.size());
  g_db.slots.clear();
  g_db.changed = false;
  return {};
}

bool LookUpCall(std::string_view call, QsoRecord& record) {
  g_db.found_count = 0;
  bool hit = false;
  std::string_view last;
  std::string key(call.substr(0, kDatabaseCallWidth));
  // The blank marks the end of a shorter call, so "K1AB" does not match an entry for "K1ABC". A
  // call that fills the whole width needs none.
  if (key.size() < kDatabaseCallWidth) key += ' ';
  for (const DatabaseEntry& entry : g_db.entries) {
    const std::string_view text = entry.view();
    if (!Contains(text, key)) continue;
    hit = true;
    // The province is whatever stands behind the call's fixed width; an entry no longer than that
    // gives an empty one.
    last = text.size() > kDatabaseCallWidth ? text.substr(kDatabaseCallWidth) : std::string_view();
    // Fills from [1] and stops at the array's end, while last goes on: with more hits than slots,
    // the final hit still supplies the province below.
    if (g_db.found_count < kMaxFoundProvinces) g_db.found[++g_db.found_count] = last;
  }
  // A logged QSO or a province already entered is left alone. Learned entries stand at the end, so
  // the most recently learned match wins.
  if (CurQso() == NextQso() && record.Prov.empty()) record.Prov = last;
  SetBackground(kGreen);
  SelectLogWindow();
  return hit;
}

DatabaseEntry MakeDatabaseEntry(std::string_view call, std::string_view prov) {
  // Padding puts the province at the column where LookUpCall cuts the entry, however short the
  // call is.
  return DatabaseEntry(Padded(call, kDatabaseCallWidth) + std::string(prov.substr(0, 2)));
}

void LearnCall(std::string_view call, std::string_view prov, std::uint16_t slot) {
  // A file not read is never rewritten, so nothing is learned into it.
  if (g_db.entries.size() >= kDatabaseCapacity || !g_db.unreadable.empty()) return;
  g_db.entries.push_back(MakeDatabaseEntry(call, prov));
  g_db.slots.push_back(slot);
  g_db.changed = true;
}

const DatabaseEntry* LearnedEntryOf(std::uint16_t slot) {
  for (std::size_t i = 0; slot != 0 && i < g_db.slots.size(); ++i)
    if (g_db.slots[i] == slot) return &g_db.entries[g_db.loaded + i];
  return nullptr;
}

void ForgetLearned(std::uint16_t slot) {
  for (std::size_t i = 0; slot != 0 && i < g_db.slots.size(); ++i) {
    if (g_db.slots[i] != slot) continue;
    g_db.entries.erase(g_db.entries.begin() + static_cast<std::ptrdiff_t>(g_db.loaded + i));
    g_db.slots.erase(g_db.slots.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  g_db.changed = g_db.entries.size() > g_db.loaded;
}

bool DatabaseKnows(std::string_view call, std::string_view prov) {
  std::string key(call.substr(0, kDatabaseCallWidth));
  if (key.size() < kDatabaseCallWidth) key += ' ';
  for (const DatabaseEntry& entry : g_db.entries) {
    const std::string_view text = entry.view();
    if (Contains(text, key) && text.size() > kDatabaseCallWidth && text.substr(kDatabaseCallWidth) == prov)
      return true;
  }
  return false;
}

// Answers for the provinces that the last LookUpCall kept, so that look-up has to come first.
bool IsKnownProvince(std::string_view prov) {
  for (int i = 1; i <= g_db.found_count; ++i)
    if (g_db.found[i] == prov) return true;
  return false;
}

void ClearFoundProvinces() {
  for (int i = 1; i <= kMaxFoundProvinces; ++i) g_db.found[i].clear();
}

int FoundCount() { return g_db.found_count; }
std::string_view FoundProvince(int n) {
  return n >= 1 && n <= kMaxFoundProvinces ? g_db.found[n].view() : std::string_view();
}

void SearchDatabase() {
  OpenPopup(kSearchLeft, kSearchTop, kSearchRight, kSearchBottom, " SEARCH DBASE ", kTitleAttr, kFrameAttr);
  ClearWindow();
  PlaceCursor(3, 1);
  const std::optional<std::string> typed = ReadLineOrEsc(kSearchLength);
  ClosePopup();
  if (!typed) return;  // Esc: no search
  const std::string text = UpperText(*typed);

  OpenPopup(kSearchLeft, kSearchTop, kFoundRight, kFoundBottom, " FOUND in DBASE ", kTitleAttr, kFrameAttr);
  ClearWindow();
  bool found = false;
  int n = 0, page = 0;
  std::uint16_t key = 0;
  for (std::size_t e = 0; e < g_db.entries.size() && key != kEsc; ++e) {
    if (!Contains(g_db.entries[e].view(), text)) continue;
    found = true;
    ++n;
    std::string number = std::to_string(n);
    if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
    WriteGlyphs(number + " " + g_db.entries[e].str());
    if (++page != kFoundPerPage) {
      WriteLine();
      continue;
    }
    page = 0;
    key = ReadKeyCode();
    WriteLine();
  }
  if (!found) WriteText("  Nothing found...");
  ReadKeyCode();
  ClosePopup();
}

std::string PartialCheckLine(const QsoRecord& r) {
  // The number and the call are padded because their lengths vary; without that the columns behind
  // them would not line up.
  std::string line = " " + Padded(r.Nr.view(), 4);
  for (const std::string& field : {r.Utc.str(), Padded(r.Call.view(), kDatabaseCallWidth), r.Band.str(),
                                   r.Mode.str(), r.Rr.str(), r.Prov.str()})
    line += " " + field;
  if (!r.Mult.empty()) line += "    MULT";
  return line;
}

void PartialCheck(std::string_view text) {
  const std::string wanted(text);  // the text may be the entry line's own call
  SetBackground(kBlue);
  screen::SelectWindow(kList);
  ClearWindow();
  SetTextColour(kWhite);
  int hits = 0;
  std::uint16_t key = 0;
  for (std::uint16_t i = 1; i < CurQso() && key != kEsc; ++i) {
    const QsoRecord& r = Slot(i);
    if (!Contains(r.Call.view(), wanted)) continue;
    WriteGlyphs(PartialCheckLine(r));
    WriteLine();
    if (++hits % kHitsPerPage != 0) continue;
    key = ReadKeyCode();
    ClearWindow();
  }
  // The other stations' QSOs, each with its station's letter.
  for (const station::StationQso* q : station::All()) {
    if (key == kEsc) break;
    if (!Contains(q->record.Call.view(), wanted)) continue;
    WriteLine(std::string(1, q->station) + PartialCheckLine(q->record));
    if (++hits % kHitsPerPage != 0) continue;
    key = ReadKeyCode();
    ClearWindow();
  }
  SetTextColour(kWhite);
  SetBackground(kGreen);
  SelectLogWindow();
}

std::uint16_t DatabaseCount() { return static_cast<std::uint16_t>(g_db.entries.size()); }
bool DatabaseChanged() { return g_db.changed; }
const DatabaseEntry& DatabaseEntryAt(std::uint16_t n) {
  static const DatabaseEntry kNone;
  // Numbers start at 1. For 0 or a number past the end the caller gets a reference to a static
  // empty entry, which stays valid.
  return n >= 1 && n <= g_db.entries.size() ? g_db.entries[n - 1u] : kNone;
}

void ResetCallDatabase() {
  // Has to come before the assignment, which sets reserved back to false. The assignment also
  // drops learned calls not yet written by SaveCallDatabase.
  if (g_db.reserved) ReleaseMemory(kReservedBytes);
  g_db = Database{};
}
