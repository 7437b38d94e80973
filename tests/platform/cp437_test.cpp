// Tests of the code page 437 translation to and from Unicode.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The rows pick both ends of the control range and samples from the letters, shades, lines and
// signs. Bytes below 0x20 have to come out as glyphs and never act as control codes.
TEST(Cp437, BytesBecomeTheirUnicodeGlyphs) {
  struct Row {
    std::uint8_t byte;
    char32_t unicode;
    const char* why;
  };
  const Row rows[] = {
      {0x00, U' ', "zero is drawn as a blank"},
      {0x01, U'\u263A', "smiley, first IBM control glyph"},
      {0x07, U'\u2022', "bullet, not the bell"},
      {0x18, U'\u2191', "up arrow"},
      {0x1B, U'\u2190', "left arrow, not Esc"},
      {0x1F, U'\u25BC', "down triangle, last control glyph"},
      {'A', U'A', "ASCII stays"},
      {0x7F, U'\u2302', "house"},
      {0x81, U'\u00FC', "u umlaut"},
      {0xB0, U'\u2591', "light shade"},
      {0xB3, U'\u2502', "single vertical"},
      {0xBA, U'\u2551', "double vertical"},
      {0xBC, U'\u255D', "double lower right"},
      {0xC4, U'\u2500', "single horizontal"},
      {0xC9, U'\u2554', "double upper left"},
      {0xCD, U'\u2550', "double horizontal"},
      {0xDA, U'\u250C', "single upper left"},
      {0xDB, U'\u2588', "full block"},
      {0xDF, U'\u2580', "upper half block"},
      {0xE1, U'\u00DF', "sharp s"},
      {0xF8, U'\u00B0', "degree"},
      {0xFF, U'\u00A0', "no-break space"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(static_cast<std::uint32_t>(r.unicode), static_cast<std::uint32_t>(cp437::ToUnicode(r.byte)));
  }
}

TEST(Cp437, EveryGlyphMapsBackToItsByte) {
  // The loop begins at 1 because bytes 0 and 0x20 both become a blank, and the way back can give
  // only one of them.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    // The result is an int, so that -1 for "not found" stays distinct from byte 255.
    EXPECT_EQ(b, cp437::FromUnicode(cp437::ToUnicode(static_cast<std::uint8_t>(b))));
  }
  EXPECT_EQ(-1, cp437::FromUnicode(U'\u20AC'));  // euro sign: not in the code page
}

// Each byte has two substitutes, a line-drawing symbol and a plain ASCII character. kNone means
// there is no symbol and only the character is left.
TEST(Cp437, NarrowTerminalsGetLineDrawingOrAscii) {
  using cp437::Acs;
  struct Row {
    std::uint8_t byte;
    Acs acs;
    char ascii;
    const char* why;
  };
  // The symbol set has single lines only, so double and mixed forms fold into them: 0xC9 becomes
  // the single upper left corner. In ASCII corners, tees and crosses all end up as '+'. A glyph
  // with neither form, like sharp s, shows as '?'.
  const Row rows[] = {
      {'x', Acs::kNone, 'x', "ASCII stays"},
      {0x00, Acs::kNone, ' ', "zero is a blank"},
      {0xC9, Acs::kUpperLeft, '+', "double corner folds into the single one"},
      {0xCD, Acs::kHLine, '-', "double horizontal"},
      {0xBA, Acs::kVLine, '|', "double vertical"},
      {0xCE, Acs::kPlus, '+', "double cross"},
      {0xB5, Acs::kRightTee, '+', "mixed tee"},
      {0xDB, Acs::kBlock, '#', "full block"},
      {0xB1, Acs::kCheckerBoard, '#', "shade"},
      {0x18, Acs::kUpArrow, '^', "arrow"},
      {0xF8, Acs::kDegree, '\'', "degree"},
      {0xE1, Acs::kNone, '?', "sharp s has no narrow form"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Both answers come from one call and are checked together, since a terminal may use either.
    const cp437::Fallback fb = cp437::NarrowFallback(r.byte);
    EXPECT_EQ(r.acs, fb.acs);
    EXPECT_EQ(r.ascii, fb.ascii);
  }
}

}  // namespace
