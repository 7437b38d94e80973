// The sixteen text colours of the PC's colour text mode, as SetTextColour,
// SetBackground (0..7) and the attribute byte (background * 16 + colour)
// take them. Both programs' screens use these names.
#pragma once

#include <cstdint>

namespace colour {

enum : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

// The attribute byte of a colour on a background.
constexpr std::uint8_t Attribute(int foreground, int background) {
  return static_cast<std::uint8_t>(background * 16 + foreground);
}
static_assert(Attribute(kWhite, kGreen) == 0x2F && Attribute(kYellow, kBlue) == 0x1E);

}  // namespace colour
