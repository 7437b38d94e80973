// The log file's records, read in file order; see logrecords.h.
#include "contest/logrecords.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "platform/dosfile.h"

namespace {

// Each kind is one bit, so a field can allow several with |, and the 0 KindOf gives for other
// bytes matches no mask.
enum Kind : unsigned { kDigit = 1, kBlank = 2, kLetter = 4, kSlash = 8 };

// offset is the position of the field's length byte; size counts the character bytes behind it.
struct Field {
  std::size_t offset;
  std::size_t size;
  unsigned allowed;
};

constexpr std::array<Field, 10> kFields = {{
    {offsetof(QsoRecord, Nr), 4, kDigit | kBlank},
    {offsetof(QsoRecord, Date), 6, kDigit},
    {offsetof(QsoRecord, Utc), 4, kDigit},
    {offsetof(QsoRecord, Band), 3, kDigit | kBlank},
    {offsetof(QsoRecord, Call), 14, kLetter | kDigit | kSlash},
    {offsetof(QsoRecord, Rs), 3, kDigit | kBlank},
    {offsetof(QsoRecord, Rr), 3, kDigit | kBlank},
    {offsetof(QsoRecord, Prov), 2, kLetter},
    {offsetof(QsoRecord, Mode), 3, kLetter | kBlank},
    {offsetof(QsoRecord, Mult), 2, kLetter},
}};
// Mult starts at 51 and takes a length byte and 2 characters, so 51 + 2 + 1 must give 54. Only the
// last entry is tied down here; a wrong row further up would still compile.
static_assert(kFields.back().offset + kFields.back().size + 1 == offsetof(QsoRecord, Points));

constexpr unsigned KindOf(std::uint8_t c) {
  if (c >= '0' && c <= '9') return kDigit;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return kLetter;
  if (c == ' ') return kBlank;
  if (c == '/') return kSlash;
  return 0;
}

}  // namespace

bool CouldBeQso(const QsoRecord& record) {
  // The raw bytes are needed: ShortString::length() reads an oversized length byte as N and would
  // hide the damage looked for here.
  const QsoRecordBytes bytes = RecordToBytes(record);
  for (const Field& f : kFields) {
    const std::size_t length = bytes[f.offset];
    if (length > f.size) return false;
    for (std::size_t i = 1; i <= length; ++i)
      if ((KindOf(bytes[f.offset + i]) & f.allowed) == 0) return false;
  }
  return record.Points <= 1;
}

std::uint32_t ReadLogRecords(std::string_view name, std::uint32_t max_records,
                             const std::function<void(std::uint32_t, const QsoRecord&)>& take,
                             platform::SourceLoc where) {
  RecordFile file(kQsoRecordBytes);
  file.OpenRead(name, where);
  const std::uint32_t in_file = file.Size(where);
  // A few reads of many records each: few system calls, and no second copy
  // of the whole log in memory beside the table it is read into.
  constexpr std::uint32_t kRecordsPerRead = 256;
  const std::uint32_t wanted = std::min(in_file, max_records);
  // With 600 records wanted, the reads take 256, 256 and 88; the last count is cut so that no read
  // goes past the whole records.
  std::vector<QsoRecord> block(std::min(wanted, kRecordsPerRead));
  for (std::uint32_t done = 0; done < wanted;) {
    const std::uint32_t count = std::min(wanted - done, kRecordsPerRead);
    file.ReadMany(block.data(), count, where);
    // The next read overwrites the block, so take must copy a record it wants to keep.
    for (std::uint32_t i = 0; i < count; ++i) take(done + i + 1, block[i]);
    done += count;
  }
  file.Close(where);
  // The full count, not the number handed over, lets the caller notice a log that was cut.
  return in_file;
}
