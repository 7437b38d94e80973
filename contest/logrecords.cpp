// The log file's records, read in file order; see logrecords.h.
#include "contest/logrecords.h"

#include "platform/dosfile.h"

std::uint32_t ReadLogRecords(std::string_view name, std::uint32_t max_records,
                             const std::function<void(std::uint32_t, const QsoRecord&)>& take,
                             platform::SourceLoc where) {
  RecordFile file(kQsoRecordBytes);
  file.OpenRead(name, where);
  const std::uint32_t in_file = file.Size(where);
  QsoRecord record;
  for (std::uint32_t n = 1; n <= in_file && n <= max_records; ++n) {
    file.Read(&record, where);
    take(n, record);
  }
  file.Close(where);
  return in_file;
}
