// Fuzz target for the key decoder: random bytes in random pieces, with Esc
// timeouts between them. Checks that every code is a DOS key code the
// decoder can give, that nothing stays kept after a timeout, and that the
// result does not depend on how the bytes between two timeouts were split.
//
// Input: byte 0 = options (bit 0 linux_console, bit 1 eight_bit_alt); then
// pieces, each a control byte (low 4 bits = length, bit 4 = timeout after
// it) followed by that many bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/keydecoder.h"

namespace {

// Every extended code the decoder may hand out.
std::set<key::Code> ExtendedCodes() {
  std::set<key::Code> codes;
  for (int n = 1; n <= 12; ++n) codes.insert({key::F(n), key::ShiftF(n), key::CtrlF(n), key::AltF(n)});
  for (char c = 'a'; c <= 'z'; ++c) codes.insert(key::AltLetter(c));
  for (char d = '0'; d <= '9'; ++d) codes.insert(key::AltDigit(d));
  codes.insert({key::kHome,     key::kUp,       key::kPgUp,      key::kLeft,     key::kRight,
                key::kEnd,      key::kDown,     key::kPgDn,      key::kIns,      key::kDel,
                key::kShiftTab, key::kCtrlLeft, key::kCtrlRight, key::kCtrlEnd,  key::kCtrlPgDn,
                key::kCtrlHome, key::kCtrlPgUp, key::kCtrlUp,    key::kCtrlDown, key::kCtrlIns,
                key::kCtrlDel,  key::kCtrlAt});
  return codes;
}

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::set<key::Code> extended = ExtendedCodes();
  if (size == 0) return 0;
  const KeyDecoderOptions options{.linux_console = (data[0] & 1) != 0, .eight_bit_alt = (data[0] & 2) != 0};
  KeyDecoder pieces(options);  // fed piece by piece
  KeyDecoder whole(options);   // fed everything between two timeouts at once
  std::vector<key::Code> a;
  std::vector<key::Code> b;
  std::string segment;
  std::size_t i = 1;
  while (i < size) {
    const std::uint8_t control = data[i++];
    const std::size_t length = std::min<std::size_t>(control & 0x0F, size - i);
    const std::string_view piece(reinterpret_cast<const char*>(data + i), length);
    i += length;
    pieces.Feed(piece, a);
    segment += piece;
    if ((control & 0x10) != 0 || i >= size) {
      pieces.Timeout(a);
      whole.Feed(segment, b);
      whole.Timeout(b);
      segment.clear();
      Check(!pieces.Pending() && !whole.Pending());
    }
  }
  Check(a == b);
  for (key::Code c : a) {
    Check(c != 0);
    Check(c <= 0xFF || (key::IsExtended(c) && extended.count(c) == 1));
  }
  return 0;
}
