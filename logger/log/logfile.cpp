// The log file behind the log store's slots; see logfile.h. Foreground only.
#include "logger/log/logfile.h"

#include <algorithm>
#include <vector>

#include "contest/logrecords.h"
#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace {

constexpr int kMaxCopies = 100;  // NAME.BAK, then NAME.B01 .. NAME.B99

std::string CopyName(int i) {
  if (i == 0) return ContestFileName(".BAK");
  return ContestFileName(std::string(".B") + static_cast<char>('0' + i / 10) +
                         static_cast<char>('0' + i % 10));
}

// A record that is no QSO as the file held it and as its slot took it: the
// rewrite at quit gives the file's bytes back while the operator has not
// changed the record, so a later start finds them as the copy keeps them.
struct Damaged {
  std::uint16_t slot;
  QsoRecordBytes in_file;
  QsoRecordBytes adopted;
};
// What the last load found, for the rewrite at quit.
struct LogFileState {
  std::uint32_t beyond_capacity = 0;   // records of the file that found no slot
  std::vector<Damaged> damaged;        // in slot order
  std::vector<std::uint16_t> unsaved;  // the QSOs whose last write failed, in number order
  FileFailure failure;                 // that failure
};
LogFileState g_file;

// Whether the copy holds every damaged record of the log at its place: it
// was made of this log at an earlier start.
bool CopyHoldsTheDamage(const std::string& copy) {
  if (g_file.damaged.empty()) return false;
  RecordFile file(kQsoRecordBytes);
  file.OpenRead(copy);
  bool holds = true;
  QsoRecordBytes bytes;
  for (const Damaged& d : g_file.damaged) {
    if (d.slot > file.Size()) {
      holds = false;
      break;
    }
    file.Seek(d.slot - 1u);
    file.Read(bytes.data());
    if (bytes != d.in_file) {
      holds = false;
      break;
    }
  }
  file.Close();
  return holds;
}

// Keeps the log's bytes as they are now under the first free copy name,
// unless a copy of an earlier start already holds them (the same bytes, or
// the same damaged records while the log has no cut-off end); "" when every
// name is taken. A copy that cannot be written (a full disk) ends the start
// with the log untouched: the operator makes room and starts again.
std::string KeepOriginal(bool cut_off_end) {
  for (int i = 0; i < kMaxCopies; ++i) {
    std::string name = CopyName(i);
    if (!cut_off_end && FileExists(name) && CopyHoldsTheDamage(name)) return name;
    CopyResult result = CopyResult::kOtherExists;
    if (const auto failed = TryCopyToNewFile(LogFileName(), name, result))
      platform::ExitProgram(1, CopyFailedMessage(name, FailureText(*failed)));
    if (result != CopyResult::kOtherExists) return name;
  }
  return {};
}

// Bytes of a cut-off last record at the end of the log file.
bool EndsInAPartialRecord() {
  RecordFile bytes(1);
  bytes.OpenRead(LogFileName());
  const std::uint32_t size = bytes.Size();
  bytes.Close();
  return size % kQsoRecordBytes != 0;
}

}  // namespace

std::string DamagedLogMessage(std::uint32_t bad, std::string_view copy) {
  return LogFileName() + ": " + std::to_string(bad) +
         (bad == 1 ? " record is no QSO" : " records are no QSOs") + "; kept as " + std::string(copy) + ".  ";
}

std::string CopyFailedMessage(std::string_view copy, std::string_view reason) {
  return ContestFileMessage(copy, reason) + ". " + LogFileName() +
         " holds records that are no QSOs and is left as it is until its copy is made.";
}

std::uint32_t RecordsBeyondCapacity() { return g_file.beyond_capacity; }

std::string CapacityMessage(std::uint32_t records_in_file, std::uint16_t loaded) {
  return "Log has " + std::to_string(records_in_file) + " QSOs, room for " + std::to_string(loaded) +
         ": the rest stay in the file.  ";
}

void ResetLogFile() { g_file = {}; }

void LoadLog() {
  std::uint16_t k = 0;
  std::uint32_t bad = 0;
  ResetLogFile();
  // A slot may hold a logged QSO only below QsoCapacity: the last one is the entry line's.
  const std::uint32_t fits = QsoCapacity() > 0 ? QsoCapacity() - 1u : 0u;
  const std::uint32_t in_file =
      ReadLogRecords(LogFileName(), fits, [&k, &bad](std::uint32_t n, const QsoRecord& record) {
        k = static_cast<std::uint16_t>(n);
        AdoptLoadedRecord(k, record);
        if (CouldBeQso(record)) return;
        ++bad;
        g_file.damaged.push_back({k, RecordToBytes(record), RecordToBytes(Slot(k))});
      });
  const bool cut_off_end = EndsInAPartialRecord();
  if (cut_off_end) ++bad;
  g_file.beyond_capacity = in_file - k;
  FinishLoad(k);
  // A file the logger did not write whole is kept as it is before anything
  // writes to it: the one-QSO writes and the rewrite at quit change it.
  if (bad > 0) {
    const std::string copy = KeepOriginal(cut_off_end);
    if (copy.empty())
      platform::ExitProgram(1, LogFileName() + " holds records that are no QSOs, and " + CopyName(0) + ", " +
                                   CopyName(1) + " .. " + CopyName(kMaxCopies - 1) +
                                   " are all taken for its copy: move some of them away.");
    ErrorBox(DamagedLogMessage(bad, copy));
  }
  if (g_file.beyond_capacity > 0) ErrorBox(CapacityMessage(in_file, k));
}

namespace {

// Whether the operator left the record as it was loaded: every field but the
// multiplier mark, which the tallies set anew at every start.
bool SameButForMult(const QsoRecord& slot, const QsoRecordBytes& adopted) {
  QsoRecord a = slot;
  a.Mult = RecordFromBytes(adopted).Mult;  // the whole field, bytes behind the length too
  return RecordToBytes(a) == adopted;
}

// Writes one slot's record in place; false (and the failure kept) when it is not on disk.
bool WriteRecord(std::uint16_t n) {
  const QsoRecord& record = Slot(n);
  const auto failed =
      TryWriteRecordDurably(LogFileName(), static_cast<std::uint32_t>(n - 1), &record, kQsoRecordBytes);
  if (failed) {
    g_file.failure = *failed;
    return false;
  }
  LockLogItself();  // the log's first record made the file
  return true;
}

void AddUnsaved(std::uint16_t n) {
  const auto at = std::lower_bound(g_file.unsaved.begin(), g_file.unsaved.end(), n);
  if (at == g_file.unsaved.end() || *at != n) g_file.unsaved.insert(at, n);
}

std::string WhatToDo() {
  switch (KindOf(g_file.failure)) {
    case FailureKind::kDiskFull:
      return "Make room on the disk (move or delete files), then press Enter.";
    case FailureKind::kNoAccess:
      return "Make the folder or the file writable again, then press Enter.";
    case FailureKind::kDeviceGone:
      return "Put the disk or stick back in place, then press Enter.";
    case FailureKind::kRefused:
      return "Put a plain file (or nothing) under that name, then press Enter.";
    case FailureKind::kOther:
      break;
  }
  return "Mend the cause, then press Enter.";
}

std::string QsoList() {
  if (g_file.unsaved.size() == 1) return "QSO " + std::to_string(g_file.unsaved.front()) + " is";
  return std::to_string(g_file.unsaved.size()) + " QSOs (" + std::to_string(g_file.unsaved.front()) + ".." +
         std::to_string(g_file.unsaved.back()) + ") are";
}

// The box over the log window: what failed, what to do; Enter tries again
// until the QSOs are on disk, Esc goes on with them in memory.
void UnsavedBox() {
  constexpr std::uint8_t kText = 79, kFrame = 78;  // white and yellow on red
  constexpr int kLeft = 4, kTop = 8, kRight = 77, kBottom = 15;
  const std::uint8_t remembered = TextAttribute();
  OpenPopup(kLeft, kTop, kRight, kBottom, " QSO NOT ON DISK ", kText, kFrame);
  while (!g_file.unsaved.empty()) {
    SetTextAttribute(kText);
    ClearWindow();
    PutString(2, 1, QsoList() + " not on disk: " + LogFileName() + " cannot be written.", kText);
    PutString(2, 2, "Reason: " + UnsavedReason() + ".", kText);
    PutString(2, 3, "Nothing is lost: it stays in memory and is written before the next QSO.", kText);
    PutString(2, 4, WhatToDo(), kText);
    PutString(2, 6, "Enter: try again now          Esc: go on with the contest", kFrame);
    std::uint16_t key = 0;
    while (key != key::kEnter && key != key::kEsc) key = ReadKeyCode();
    if (key == key::kEsc || WriteUnsavedQsos()) break;
  }
  ClosePopup();
  SetTextAttribute(remembered);
}

}  // namespace

bool WriteUnsavedQsos() {
  while (!g_file.unsaved.empty() && WriteRecord(g_file.unsaved.front()))
    g_file.unsaved.erase(g_file.unsaved.begin());
  return g_file.unsaved.empty();
}

bool WriteQso(std::uint16_t n) {
  // A QSO is never written behind one that is not on disk: its place would be a gap.
  if (WriteUnsavedQsos() && WriteRecord(n)) return true;
  AddUnsaved(n);
  UnsavedBox();
  return g_file.unsaved.empty();
}

const std::vector<std::uint16_t>& UnsavedQsos() { return g_file.unsaved; }
std::string UnsavedReason() { return FailureText(g_file.failure); }
std::string UnsavedQuestion() { return QsoList() + " not on disk: " + UnsavedReason() + "."; }
std::string UnsavedMessage() {
  if (g_file.unsaved.empty()) return {};
  return QsoList() + " not on disk: " + LogFileName() + " cannot be written (" + UnsavedReason() + ")";
}

bool SaveLog() {
  // A QSO whose box is still open (a signal ends the program there) is logged
  // although the entry line has not moved on yet.
  std::uint32_t logged = NextQso() - 1u;
  if (!g_file.unsaved.empty()) logged = std::max<std::uint32_t>(logged, g_file.unsaved.back());
  // In place first: a few records need room where the whole rewrite needs a whole copy.
  WriteUnsavedQsos();
  std::string out;
  out.reserve(static_cast<std::size_t>(logged) * kQsoRecordBytes);
  const auto put = [&out](const void* bytes) {
    out.append(static_cast<const char*>(bytes), kQsoRecordBytes);
  };
  std::size_t next_damaged = 0;
  for (std::uint32_t n = 1; n <= logged; ++n) {
    const QsoRecord& slot = Slot(static_cast<std::uint16_t>(n));
    while (next_damaged < g_file.damaged.size() && g_file.damaged[next_damaged].slot < n) ++next_damaged;
    const bool damaged = next_damaged < g_file.damaged.size() && g_file.damaged[next_damaged].slot == n;
    if (damaged && SameButForMult(slot, g_file.damaged[next_damaged].adopted))
      put(g_file.damaged[next_damaged].in_file.data());  // unchanged: the file's own bytes
    else
      put(&slot);
  }
  // The records that did not fit the slots go back behind them, unchanged;
  // the old file stays whole until the new one is in place.
  if (g_file.beyond_capacity > 0 && FileExists(LogFileName())) {
    RecordFile old(kQsoRecordBytes);
    old.OpenRead(LogFileName());
    const std::uint32_t size = old.Size();
    if (size > logged) {
      std::string rest(std::size_t{size - logged} * kQsoRecordBytes, '\0');
      old.Seek(logged);
      old.ReadMany(rest.data(), size - logged);  // in one read
      out += rest;
    }
    old.Close();
  }
  if (const auto failed = TryReplaceFile(LogFileName(), out)) {
    g_file.failure = *failed;
    // The in-place file holds every QSO unless one of them is still waiting.
    return g_file.unsaved.empty();
  }
  g_file.unsaved.clear();
  return true;
}
