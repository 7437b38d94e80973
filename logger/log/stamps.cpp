// The QSO time stamps; see stamps.h.
#include "logger/log/stamps.h"

#include <string_view>

#include "platform/dosclock.h"

namespace {

// Builds the date and time texts of a QSO from the clock's BCD bytes and the tick count. This
// helper pads with a blank, which the time stamp later turns into a zero.
std::string TwoDigits(unsigned n) {
  std::string s = n < 10 ? " " + std::to_string(n) : std::to_string(n);
  return s.size() > 2 ? s.substr(s.size() - 2) : s;
}

}  // namespace

std::string HexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string StampDate() {
  const BiosDateBcd d = BiosDate();
  return HexByte(d.day) + HexByte(d.month) + HexByte(d.year);
}

std::string StampTimeFromTicks(std::uint32_t ticks) {
  // 600000 ticks give 9 hours, remainder 10185, hence 9 minutes: "0909".
  const unsigned hours = ticks / 65535;
  const unsigned minutes = (ticks % 65535) / 1092;
  std::string text = TwoDigits(hours) + TwoDigits(minutes);
  for (char& c : text)
    if (c == ' ') c = '0';
  return text;
}

std::string StampTime() { return StampTimeFromTicks(BiosTickCount()); }
