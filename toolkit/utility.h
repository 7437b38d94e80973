// Small routines both programs share: the free interrupt vector for the Morse
// sequencer, 32-bit bit masks for the keying ports, the serial and parallel
// port counts and bases from the BIOS data area, a millisecond wait through
// the BIOS, hexadecimal and real-number formatting, two string routines, the
// extended-key reader and hot-key lookup of the menus, and the screen saver.
//
// Text is std::string holding code page 437 bytes.
//
// Callers: start-up of both programs (vector finder, port tables), the keyer
// set-up (bit masks), the menus of toolkit/window.h, Alt-M. Foreground only;
// FindFreeVector runs before any of the program's handlers is installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Entry n is 2 to the power n.
inline constexpr std::array<std::uint32_t, 32> BitMask = [] {
  std::array<std::uint32_t, 32> masks{};
  for (std::size_t n = 0; n < masks.size(); ++n) masks[n] = std::uint32_t{1} << n;
  return masks;
}();
static_assert(BitMask[0] == 1 && BitMask[31] == 0x80000000u);

// The value is passed as high and low word; n is 0..31. For any other n,
// TestBit is false and SetBit and ClearBit give the value unchanged.
bool TestBit(std::uint16_t high, std::uint16_t low, int n);
std::uint32_t SetBit(std::uint16_t high, std::uint16_t low, int n);
std::uint32_t ClearBit(std::uint16_t high, std::uint16_t low, int n);

// The highest interrupt number from FFh down to 5Ah whose vector is empty;
// FDh when none is.
std::uint8_t FindFreeVector();

// From the BIOS data area: the counts in the equipment byte at 0040h:0011h,
// the bases of COMn (n = 1..4) at 0040h:00h.. and LPTn (n = 1..3) at 0040h:08h..;
// 0 for an absent port.
std::uint8_t ComPortCount();
std::uint16_t ComPortBase(int n);
std::uint8_t LptPortCount();
std::uint16_t LptPortBase(int n);

// Waits through BIOS 15h/86h with the microseconds split into CX:DX.
void WaitMs(std::uint32_t ms);

// Upper-case hexadecimal without leading zeros; 0 gives "".
std::string HexText(std::uint32_t value);
// The text without any occurrence of ch.
std::string RemoveChar(std::string_view text, char ch);
// "a".."z" turned into "A".."Z"; every other byte unchanged.
std::string UpperText(std::string_view text);
// The number the whole text holds, blanks around it allowed; nothing for
// anything else (no digits, other characters, too large for a long).
std::optional<long> WholeNumber(std::string_view text);

// One key: a normal key gives its character code, an extended key its scan
// code x 256.
std::uint16_t ReadKeyCode();

// The value right-aligned in width: fixed point with decimals when decimals
// < width, else floating-point notation; with 0 decimals the value rounded to
// the nearest integer, halves away from zero.
void FormatReal(std::string& text, double value, int width, int decimals);

// Position (1-based) of the upper-cased character in hotkeys, 0 when absent.
std::uint8_t HotkeyIndex(std::string_view hotkeys, char ch);

// Falling-text screen saver on the whole screen until a key is pending; the
// key stays unread. The screen is given back and the text attribute set to the
// one the program started with. Text longer than 78 characters is cut.
void ScreenSaver(std::string_view text);
// One step of a fall: every cell black on black, except the text in colour in
// cells p + 1 .. p + n (cells counted 0..1999 from the top left).
void ScreenSaverStep(std::string_view text, int p, std::uint8_t colour);
