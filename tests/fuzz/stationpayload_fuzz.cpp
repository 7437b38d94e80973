// Fuzzes the reader of the station network's QSO payload (also the line of
// NAME.NET): any bytes give a QSO or nothing, never a crash; a QSO it gives
// keeps to what the merge and the rules rely on, and reads back the same
// after being written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "logger/log/stationlog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto q = station::DecodeQso(payload, &why);
  if (!q) {
    if (why.empty()) std::abort();
    return 0;
  }
  if (!station::ValidLetter(q->station) || q->nr < 1 || q->nr > station::kMaxNr || q->version == 0)
    std::abort();
  if (q->record.Points > 1) std::abort();
  for (char c : q->record.Call.view())
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) std::abort();
  const std::string again = station::EncodeQso(*q);
  const auto back = station::DecodeQso(again, &why);
  if (!back || station::EncodeQso(*back) != again) std::abort();
  return 0;
}
