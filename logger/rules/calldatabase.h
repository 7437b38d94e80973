// The call database "PA_CALL.DAT": home stations with the province each was
// worked from, so that the province of a new QSO is filled in as soon as its
// call is entered, and every QSO whose call and province the database does
// not hold yet is added to it. Also the two look-up windows for a call that
// was only partly copied: the database search (Alt-D) and the partial call
// check over the log (Alt-P).
//
// An entry is at most 16 characters: the call left-aligned in 14 columns,
// then the province. Entries loaded from the file are kept as they stand
// there (a..z upper-cased, the rest of a longer line ignored) and may be
// shorter. At most 6000 entries; their room is reserved at start-up, before
// the log's capacity is computed from the free memory.
//
// File: text lines; a line that begins with ";" is a comment. The file is
// rewritten (atomically) at quit only when entries were added: every byte of
// the file as it is on disk then (read again at the rewrite: an edit made
// meanwhile is kept), the learned entries added at the end of
// its text. Before that rewrite the file as it was is kept as PA_CALL.OLD.
// A QSO re-edited during the run leaves only the entry of the call it is
// logged with at last.
//
// Callers: start-up (LoadCallDatabase), the entry loop (LookUpCall after the
// call, LearnCall and ClearFoundProvinces at completion, PartialCheck on
// Alt-P), the call editor (SearchDatabase on Alt-D), the quit sequence and
// the exit path's saving steps (SaveCallDatabase), the statistics panel and
// the word DBASE (DatabaseCount). Foreground only. A failed rewrite never
// ends the program (the old file stays); a failed read at the start does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/qsorecord.h"
#include "contest/shortstring.h"

constexpr std::string_view kCallDatabaseFile = "PA_CALL.DAT";
constexpr std::string_view kCallDatabaseBackup = "PA_CALL.OLD";
constexpr std::uint16_t kDatabaseCapacity = 6000;
constexpr std::size_t kDatabaseEntryBytes = 17;  // a short string of 16
constexpr std::size_t kDatabaseCallWidth = 14;
constexpr int kMaxFoundProvinces = 7;

using DatabaseEntry = ShortString<16>;
static_assert(sizeof(DatabaseEntry) == kDatabaseEntryBytes);

// Start-up: reserves the room of 6000 entries (once per run), empties the
// database and reads the file when it exists. A file that cannot be read (no
// access, a folder in its place, a read error) leaves the database empty for
// the run: nothing is learned and the file is never written; the start goes
// on, with CallDatabaseNote for the operator.
void LoadCallDatabase();
// Why the file could not be read at start ("" when it was, or is absent).
const std::string& CallDatabaseNote();
// Rewrites the file when entries were added since it was loaded; otherwise
// leaves it alone. "" when done, else what failed (a line for the operator).
std::string SaveCallDatabase();

// Looks the call up (the call followed by a blank when it is shorter than 14,
// so it is found as a whole call or as the end of a longer one). Keeps the
// first seven provinces found; a new QSO on the entry line (record) with an
// empty Prov gets the province of the last matching entry. Returns whether
// the call was found. The log window is current again afterwards.
bool LookUpCall(std::string_view call, QsoRecord& record);
// Adds call (padded to 14) + province, unless 6000 entries are held; slot is
// the QSO it was learned from (0: none).
void LearnCall(std::string_view call, std::string_view prov, std::uint16_t slot = 0);
// The entry learned this run from QSO slot, or none; and its removal.
const DatabaseEntry* LearnedEntryOf(std::uint16_t slot);
void ForgetLearned(std::uint16_t slot);
// Whether an entry holds the call (as LookUpCall finds it) with that province.
bool DatabaseKnows(std::string_view call, std::string_view prov);
// True when prov is one of the provinces the last look-up found.
bool IsKnownProvince(std::string_view prov);
// Empties the seven found provinces; their count stays.
void ClearFoundProvinces();
int FoundCount();
// 1..7.
std::string_view FoundProvince(int n);

// Alt-D: asks for a text and lists every entry that contains it, 22 to a
// page (Esc at a page break ends the list).
void SearchDatabase();
// Alt-P: lists, in the dupe window area, the QSOs before the entry line whose
// call contains text, six to a page (Esc at a page break ends the list).
void PartialCheck(std::string_view text);

std::uint16_t DatabaseCount();
bool DatabaseChanged();
// Entry n, 1..DatabaseCount.
const DatabaseEntry& DatabaseEntryAt(std::uint16_t n);
// The entry LearnCall stores: the call padded with blanks to 14, then prov.
DatabaseEntry MakeDatabaseEntry(std::string_view call, std::string_view prov);
// The line of one QSO in the partial check's list.
std::string PartialCheckLine(const QsoRecord& r);

// Start state: the database empty and unchanged, its reserve given back.
void ResetCallDatabase();
