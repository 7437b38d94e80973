// The call database, its look-up and learning, and the two look-up windows;
// see calldatabase.h. Foreground only.
#include "logger/rules/calldatabase.h"

#include <array>
#include <vector>

#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/screenlayout.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/dossystem.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

constexpr std::int64_t kReservedBytes = std::int64_t{kDatabaseCapacity} * kDatabaseEntryBytes;

// A comment line of the file and the number of entries that came before it.
struct CommentLine {
  // With a comment, an entry and a second comment in the file, the two comments get 0 and 1.
  // SaveCallDatabase puts them back by this number.
  std::uint16_t after_entries;
  std::string text;
};

struct Database {
  std::vector<DatabaseEntry> entries;
  // Entries from this index on were added by LearnCall, which appends and never inserts.
  std::uint16_t loaded = 0;  // entries that came from the file
  std::vector<CommentLine> comments;
  bool changed = false;
  bool reserved = false;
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

void LoadCallDatabase() {
  // Reserved once, however often the database is loaded; ResetCallDatabase gives the same amount
  // back.
  if (!g_db.reserved) {
    ReserveMemory(kReservedBytes);
    g_db.reserved = true;
  }
  g_db.entries.clear();
  // Room for the full capacity at once: LearnCall stops at that size, so its additions do not move
  // the entries already there.
  g_db.entries.reserve(kDatabaseCapacity);
  g_db.comments.clear();
  g_db.loaded = 0;
  g_db.changed = false;
  if (!FileExists(kCallDatabaseFile)) return;
  TextFile file;
  file.OpenRead(kCallDatabaseFile);
  while (!file.Eof() && g_db.entries.size() < kDatabaseCapacity) {
    std::string line = file.ReadLine();
    if (line.starts_with(';')) {
      g_db.comments.push_back({static_cast<std::uint16_t>(g_db.entries.size()), std::move(line)});
      continue;
    }
    // Raised to capitals because the look-ups compare character by character. An empty line
    // becomes an empty entry, which matches no search but keeps its place when the file is
    // written.
    g_db.entries.emplace_back(UpperText(std::string_view(line).substr(0, DatabaseEntry::kMaxLength)));
  }
  file.Close();
  g_db.loaded = static_cast<std::uint16_t>(g_db.entries.size());
}

void SaveCallDatabase() {
  if (!g_db.changed) return;
  TextFile file;
  file.Create(kCallDatabaseFile);
  std::size_t c = 0;
  // The counter c is shared by all calls and moves forward only, so a comment is written once and
  // in the file's order.
  const auto comments_before = [&](std::size_t entry) {
    for (; c < g_db.comments.size() && g_db.comments[c].after_entries <= entry; ++c)
      file.WriteLine(g_db.comments[c].text);
  };
  for (std::size_t e = 0; e < g_db.entries.size(); ++e) {
    // Entry number loaded is the first learned one. With two entries and a closing comment in the
    // file, that comment has after_entries 2 and is written at e = 2, ahead of the learned entry.
    if (e <= g_db.loaded) comments_before(e);
    file.WriteLine(g_db.entries[e].view());
  }
  comments_before(g_db.loaded);  // comments behind the last entry of the file
  file.Close();
  g_db.changed = false;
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

void LearnCall(std::string_view call, std::string_view prov) {
  // A full database ignores the new call without a message. There is no test for duplicates: a
  // call learned twice gives two entries, and LookUpCall finds both.
  if (g_db.entries.size() >= kDatabaseCapacity) return;
  g_db.entries.push_back(MakeDatabaseEntry(call, prov));
  g_db.changed = true;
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
  // In capitals, as LoadCallDatabase stores the entries. An empty input matches nothing and ends
  // in "Nothing found".
  const std::string text = UpperText(ReadLine(kSearchLength));
  ClosePopup();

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
    WriteText(number + " " + g_db.entries[e].str());
    // The 22nd hit stands on the window's last row. Its line end waits until a key was pressed,
    // since it would scroll the page's first hit away unread.
    if (++page != kFoundPerPage) {
      WriteLine();
      continue;
    }
    page = 0;
    key = ReadKeyCode();
    WriteLine();
  }
  if (!found) WriteText("  Nothing found...");
  // Keeps the last, partly filled page or the "Nothing found" text on the screen until a key
  // comes; ClosePopup would remove it at once.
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
  // Stops before CurQso(), so the QSO being edited is not reported as a match of its own call.
  for (std::uint16_t i = 1; i < CurQso() && key != kEsc; ++i) {
    const QsoRecord& r = Slot(i);
    if (!Contains(r.Call.view(), wanted)) continue;
    WriteLine(PartialCheckLine(r));
    // Eight hits show six, wait for a key, clear the window and show two; these stay on the screen
    // without a further wait. Esc at the wait ends the list.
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
