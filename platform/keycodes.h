// DOS keyboard codes as the programs read them.
//
// A key is one 16-bit code: an ordinary key is its character code (1..255) in
// the low byte; an extended key has 0 in the low byte and its scan code in the
// high byte (Up = 0x4800). ReadKeyChar hands an extended key out in two steps
// (0, then the scan code); ReadKeyCode gives the 16-bit form directly.
#pragma once

#include <cstdint>

namespace key {

using Code = std::uint16_t;

constexpr Code Extended(std::uint8_t scan) { return static_cast<Code>(scan << 8); }
constexpr bool IsExtended(Code c) { return (c & 0xFF) == 0; }
constexpr std::uint8_t ScanOf(Code c) { return static_cast<std::uint8_t>(c >> 8); }

// Plain characters with a name.
constexpr Code kBackspace = 8;
constexpr Code kTab = 9;
constexpr Code kCtrlEnter = 10;
constexpr Code kEnter = 13;
constexpr Code kEsc = 27;

// Function keys: F1..F10 are scans 59..68, F11/F12 133/134.
constexpr Code F(int n) { return Extended(static_cast<std::uint8_t>(n <= 10 ? 58 + n : 122 + n)); }
// Shift-F1..F10 84..93, Shift-F11/F12 135/136.
constexpr Code ShiftF(int n) { return Extended(static_cast<std::uint8_t>(n <= 10 ? 83 + n : 124 + n)); }
// Ctrl-F1..F10 94..103, Ctrl-F11/F12 137/138.
constexpr Code CtrlF(int n) { return Extended(static_cast<std::uint8_t>(n <= 10 ? 93 + n : 126 + n)); }
// Alt-F1..F10 104..113, Alt-F11/F12 139/140.
constexpr Code AltF(int n) { return Extended(static_cast<std::uint8_t>(n <= 10 ? 103 + n : 128 + n)); }

constexpr Code kHome = Extended(71);
constexpr Code kUp = Extended(72);
constexpr Code kPgUp = Extended(73);
constexpr Code kLeft = Extended(75);
constexpr Code kRight = Extended(77);
constexpr Code kEnd = Extended(79);
constexpr Code kDown = Extended(80);
constexpr Code kPgDn = Extended(81);
constexpr Code kIns = Extended(82);
constexpr Code kDel = Extended(83);
constexpr Code kShiftTab = Extended(15);
constexpr Code kCtrlLeft = Extended(115);
constexpr Code kCtrlRight = Extended(116);
constexpr Code kCtrlEnd = Extended(117);
constexpr Code kCtrlPgDn = Extended(118);
constexpr Code kCtrlHome = Extended(119);
constexpr Code kCtrlPgUp = Extended(132);
// Keys the programs do not use but a terminal can deliver; they keep their
// own DOS codes so that they do nothing instead of acting as the plain key.
constexpr Code kCtrlUp = Extended(141);
constexpr Code kCtrlDown = Extended(145);
constexpr Code kCtrlIns = Extended(146);
constexpr Code kCtrlDel = Extended(147);
constexpr Code kCtrlAt = Extended(3);  // Ctrl-@ / Ctrl-Space: the NUL byte

// Alt-1..Alt-9, Alt-0 are scans 120..129.
constexpr Code AltDigit(char d) {
  return Extended(static_cast<std::uint8_t>(d == '0' ? 129 : 119 + (d - '0')));
}
// Scan codes of the letter keys, A..Z, on the PC keyboard.
inline constexpr std::uint8_t kLetterScans[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};
// Alt-letter: the scan code of the letter's key on the PC keyboard; 'A'..'Z'
// or 'a'..'z', 0 for anything else.
constexpr Code AltLetter(char letter) {
  const char up = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter;
  if (up < 'A' || up > 'Z') return 0;
  return Extended(kLetterScans[up - 'A']);
}

constexpr Code Ctrl(char letter) { return static_cast<Code>((letter | 0x20) - 'a' + 1); }

static_assert(F(1) == 0x3B00 && F(10) == 0x4400 && F(11) == 0x8500 && F(12) == 0x8600);
static_assert(ShiftF(1) == Extended(84) && ShiftF(10) == Extended(93));
static_assert(CtrlF(1) == Extended(94) && CtrlF(4) == Extended(97));
static_assert(AltF(1) == Extended(104) && AltF(4) == Extended(107) && AltF(8) == Extended(111));
static_assert(AltDigit('1') == Extended(120));
static_assert(AltLetter('X') == Extended(45) && AltLetter('w') == Extended(17) && AltLetter('1') == 0);

}  // namespace key
