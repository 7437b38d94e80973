// Code page 437, the PC's character set, as the terminal backend draws it:
// every byte to its Unicode character (the IBM glyphs for the control codes
// 01h..1Fh and 7Fh included; 0 is drawn as a blank), and, for a terminal
// whose locale is not UTF-8, the nearest line-drawing (ACS) glyph or a
// plain ASCII stand-in. Pure data and lookups; any thread.
#pragma once

#include <cstdint>

namespace cp437 {

// The Unicode character that shows the byte.
char32_t ToUnicode(std::uint8_t byte);
// The byte that shows the character; -1 when code page 437 has none.
int FromUnicode(char32_t ch);

// Line-drawing glyphs every terminal's alternate character set offers.
// Double lines fold into single ones.
enum class Acs : std::uint8_t {
  kNone,  // not a line-drawing glyph: use the ASCII stand-in
  kVLine,
  kHLine,
  kUpperLeft,
  kUpperRight,
  kLowerLeft,
  kLowerRight,
  kLeftTee,    // ├
  kRightTee,   // ┤
  kTopTee,     // ┬
  kBottomTee,  // ┴
  kPlus,
  kBlock,
  kCheckerBoard,
  kUpArrow,
  kDownArrow,
  kRightArrow,
  kLeftArrow,
  kDegree,
  kPlusMinus,
  kBullet,
  kLessEqual,
  kGreaterEqual,
  kPi,
  kSterling,
  kDiamond,
};

struct Fallback {
  Acs acs;
  char ascii;  // shown when acs is kNone, or when the terminal lacks the glyph
};
Fallback NarrowFallback(std::uint8_t byte);

}  // namespace cp437
