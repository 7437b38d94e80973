#include "platform/keycodes.h"

namespace key {

namespace {
// Scan codes of the letter keys, A..Z, on the PC keyboard.
constexpr std::uint8_t kLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
}  // namespace

Code AltLetter(char letter) {
  const char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  if (up < 'A' || up > 'Z') return 0;
  return Extended(kLetterScans[up - 'A']);
}

}  // namespace key
