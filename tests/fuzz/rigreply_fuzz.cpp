// Fuzzes the reader of the rig control daemon's replies: any line gives a
// frequency, a mode name or nothing, never a crash; what it gives keeps to
// the rules the poll thread relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "logger/rig/rigreply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const auto hz = rig::ParseFrequency(line)) {
    if (*hz == 0 || *hz > 1'000'000'000'000ULL) std::abort();
    const int band = rig::BandOfFrequency(*hz);
    if (band < 0 || band > kBandCount) std::abort();
  }
  if (const auto mode = rig::ParseModeName(line)) {
    if (mode->empty() || mode->size() > 12 || rig::IsErrorReport(*mode)) std::abort();
    const int m = rig::ModeOfRigMode(*mode);
    if (m < 0 || m > kModeCount) std::abort();
  }
  return 0;
}
