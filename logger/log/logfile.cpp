// The log file behind the log store's slots; see logfile.h. Foreground only.
#include "logger/log/logfile.h"

#include "contest/logrecords.h"
#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/rules/scoring.h"
#include "platform/dosfile.h"
#include "toolkit/window.h"

namespace {

std::uint32_t g_beyond_capacity = 0;

}  // namespace

std::uint32_t RecordsBeyondCapacity() { return g_beyond_capacity; }

std::string CapacityMessage(std::uint32_t records_in_file, std::uint16_t loaded) {
  return "Log has " + std::to_string(records_in_file) + " QSOs, room for " + std::to_string(loaded) +
         ": the rest stay in the file.  ";
}

void LoadLog() {
  std::uint16_t k = 0;
  // A slot may hold a logged QSO only below QsoCapacity: the last one is the entry line's.
  const std::uint32_t fits = QsoCapacity() > 0 ? QsoCapacity() - 1u : 0u;
  const std::uint32_t in_file =
      ReadLogRecords(LogFileName(), fits, [&k](std::uint32_t n, const QsoRecord& record) {
        k = static_cast<std::uint16_t>(n);
        AdoptLoadedRecord(k, record);
        TallyLoadedRecord(k);
      });
  g_beyond_capacity = in_file - k;
  FinishLoad(k);
  if (g_beyond_capacity > 0) ErrorBox(CapacityMessage(in_file, k));
}

void WriteQso(std::uint16_t n) {
  const QsoRecord& record = Slot(n);
  WriteRecordDurably(LogFileName(), static_cast<std::uint32_t>(n - 1), &record, kQsoRecordBytes);
}

void SaveLog() {
  const std::uint32_t logged = NextQso() - 1u;
  RecordFile out(kQsoRecordBytes);
  out.Create(LogFileName());
  for (std::uint32_t n = 1; n <= logged; ++n) out.Write(&Slot(static_cast<std::uint16_t>(n)));
  // The records that did not fit the slots go back behind them, unchanged;
  // the old file stays whole until the new one is in place.
  if (g_beyond_capacity > 0 && FileExists(LogFileName())) {
    RecordFile old(kQsoRecordBytes);
    old.OpenRead(LogFileName());
    QsoRecordBytes bytes;
    for (std::uint32_t r = logged; r < old.Size(); ++r) {
      old.Seek(r);
      old.Read(bytes.data());
      out.Write(bytes.data());
    }
    old.Close();
  }
  out.Close();
}
