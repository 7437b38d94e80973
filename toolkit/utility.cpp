// Utility routines; see utility.h.
#include "toolkit/utility.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

#include "platform/console.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {

// Collects small helpers around the emulated PC: bit tests on split 32-bit values, lookups in the
// BIOS data area, text and number conversion, key reading and a screen saver. Most helpers stand
// alone and keep nothing between calls. The saver ties several together: it saves video memory,
// draws a step, waits, moves one row down and repeats until a key is pending. Its random generator
// is the one lasting state here.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";
static_assert(kHexDigits.size() == 16);

constexpr std::uint8_t kFirstSearched = 0xFF;
constexpr std::uint8_t kLastSearched = 0x5A;
constexpr std::uint8_t kNoFreeVector = 0xFD;
static_assert(kFirstSearched - kLastSearched + 1 == 166);

constexpr std::uint16_t kEquipmentHigh = 0x11;
constexpr std::uint16_t kComBases = 0x00;
constexpr std::uint16_t kLptBases = 0x08;

// The saver's screen: 80 x 25 cells, cell k at byte 2k, its attribute at 2k + 1.
constexpr int kCells = 2000;
constexpr int kSaverCols = 80;
constexpr std::size_t kSaverMaxText = 78;
static_assert(kCells * 2 == video::kBytes && kSaverCols == video::kCols);

std::uint32_t Join(std::uint16_t high, std::uint16_t low) {
  return static_cast<std::uint32_t>(high) << 16 | low;
}
// Guards each access to BitMask, so a bit number outside 0..31 never indexes past the table.
bool ValidBit(int n) { return n >= 0 && n < static_cast<int>(BitMask.size()); }

// The generator is created and seeded from the clock on the first call; later calls continue the
// same sequence.
std::mt19937& SaverRandom() {
  static std::mt19937 random(
      static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  return random;
}

// Both ends are included, so top may be 0 but must not be negative.
int RandomUpTo(int top) { return std::uniform_int_distribution<int>(0, top)(SaverRandom()); }

}  // namespace

bool TestBit(std::uint16_t high, std::uint16_t low, int n) {
  return ValidBit(n) && (Join(high, low) & BitMask[n]) == BitMask[n];
}

// For example, high 0x0001, low 0x0000 and n = 3 give 0x00010008.
std::uint32_t SetBit(std::uint16_t high, std::uint16_t low, int n) {
  return ValidBit(n) ? Join(high, low) | BitMask[n] : Join(high, low);
}

std::uint32_t ClearBit(std::uint16_t high, std::uint16_t low, int n) {
  return ValidBit(n) ? Join(high, low) & ~BitMask[n] : Join(high, low);
}

std::uint8_t FindFreeVector() {
  // The counter is an int so that the subtraction and comparison do not wrap as a byte would.
  for (int v = kFirstSearched; v >= kLastSearched; --v)
    if (timer::GetVector(static_cast<std::uint8_t>(v)) == nullptr) return static_cast<std::uint8_t>(v);
  return kNoFreeVector;
}

// The serial count sits in bits 1..3 and the parallel count in bits 6..7: a byte of 0x44 gives 2
// serial ports and 1 parallel port.
std::uint8_t ComPortCount() { return (bios::PeekByte(kEquipmentHigh) >> 1) & 7; }
std::uint8_t LptPortCount() { return bios::PeekByte(kEquipmentHigh) >> 6; }
std::uint16_t ComPortBase(int n) {
  // Each base is a two-byte word, so COM2 is read at offset 2. The port number is not checked
  // here.
  return bios::PeekWord(static_cast<std::uint16_t>(kComBases + 2 * (n - 1)));
}
std::uint16_t LptPortBase(int n) {
  return bios::PeekWord(static_cast<std::uint16_t>(kLptBases + 2 * (n - 1)));
}

void WaitMs(std::uint32_t ms) {
  // The product fits 32 bits up to 4,294,967 ms. As an example, 140 ms is 140,000 microseconds,
  // split into CX = 2 and DX = 0x22E0.
  const std::uint32_t us = ms * 1000;  // 32-bit, as the BIOS call takes it
  const std::uint16_t cx = static_cast<std::uint16_t>(us >> 16);
  const std::uint16_t dx = static_cast<std::uint16_t>(us & 0xFFFF);
  BiosWait(static_cast<std::uint32_t>(cx) << 16 | dx);
}

std::string HexText(std::uint32_t value) {
  if (value == 0) return {};
  // The highest set bit decides the length: for 0x1A3 it is bit 8, and 8 / 4 + 1 gives 3 digits.
  // The loop then fills them from the right.
  const int digits = (31 - std::countl_zero(value)) / 4 + 1;
  std::string text(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0; --i, value >>= 4)
    text[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
  return text;
}

std::string RemoveChar(std::string_view text, char ch) {
  std::string out;
  for (char c : text)
    if (c != ch) out.push_back(c);
  return out;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::uint16_t ReadKeyCode() {
  // An extended key arrives as a 0 followed by its scan code, so a second read is needed. Results
  // below 256 are therefore characters; Up, with scan code 0x48, becomes 0x4800.
  const std::uint8_t ch = ReadKeyChar();
  if (ch != 0) return ch;
  return static_cast<std::uint16_t>(ReadKeyChar() << 8);
}

void FormatReal(std::string& text, double value, int width, int decimals) {
  char buf[512];
  // Rounding first matters for halves: printf alone commonly turns 2.5 into 2, while std::round
  // makes it 3.
  if (decimals == 0)
    std::snprintf(buf, sizeof buf, "%*.0f", width, std::round(value));
  else if (decimals > 0 && decimals < width)
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, value);
  else
    std::snprintf(buf, sizeof buf, "%*.*E", width, std::max(1, width - 7), value);
  text = buf;
}

std::uint8_t HotkeyIndex(std::string_view hotkeys, char ch) {
  // Only ch is upper-cased, so letters in hotkeys must already be capitals to be found.
  const char upper = UpperText(std::string_view(&ch, 1))[0];
  const std::size_t at = hotkeys.find(upper);
  return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(at + 1);
}

void ScreenSaverStep(std::string_view text, int p, std::uint8_t colour) {
  const int n = static_cast<int>(text.size());
  // Blackening only the attributes hides old characters without erasing them; the cells after the
  // text are treated the same way below.
  for (int k = 0; k <= p; ++k) video::Poke(2 * k + 1, 0);
  for (int i = 0; i < n; ++i) {
    const int k = p + 1 + i;
    video::Poke(2 * k, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]));
    video::Poke(2 * k + 1, colour);
  }
  for (int k = p + n + 1; k < kCells; ++k) video::Poke(2 * k + 1, 0);
}

void ScreenSaver(std::string_view text) {
  text = text.substr(0, std::min(text.size(), kSaverMaxText));
  const int n = static_cast<int>(text.size());
  std::array<std::uint8_t, video::kBytes> saved{};
  for (int i = 0; i < video::kBytes; ++i) saved[static_cast<std::size_t>(i)] = video::Peek(i);

  int p = 0;
  std::uint8_t colour = 0;
  auto new_fall = [&] {
    // The start lies in 1..79 - n, so the text fits in the top row. With the longest text, 78
    // characters, the range shrinks to the single value 1.
    p = RandomUpTo(kSaverCols - 2 - n) + 1;
    colour = static_cast<std::uint8_t>(RandomUpTo(13) + 1);
  };
  new_fall();
  do {
    ScreenSaverStep(text, p, colour);
    // The wait shortens as the text falls: p = 1 gives 2640 ms, p = 81 gives 170 ms and p = 1921
    // gives 141 ms. p is at least 1, so the division is defined.
    WaitMs(static_cast<std::uint32_t>(2500 / p + 140));
    // One row down is 80 cells. A fall from p = 1 ends at 1921 after 24 moves; the next value,
    // 2001, starts a new fall before anything is drawn past the last cell.
    p += kSaverCols;
    if (p > kCells) new_fall();
  } while (!KeyWaiting());

  for (int i = 0; i < video::kBytes; ++i) video::Poke(i, saved[static_cast<std::size_t>(i)]);
  SetTextAttribute(NormalAttribute());
}

std::optional<long> WholeNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string_view digits = text.substr(first, last - first + 1);
  long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing must use up every character: "42" passes, while "4 2" stops at the blank and is
  // refused. A leading minus is accepted, a leading plus is not.
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}
