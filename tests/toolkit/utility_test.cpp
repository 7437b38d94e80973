// Tests of the toolkit's text utilities.
#include "toolkit/utility.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "platform/sysclock.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {

void SomeHandler() {}

// The interrupt vectors outlive a single test, so TearDown resets them; otherwise SomeHandler
// would still fill them when the next test runs.
class Utility : public ::testing::Test {
 protected:
  void SetUp() override { headless::Start(); }
  void TearDown() override {
    timer::ResetVectors();
    headless::Stop();
  }
};

// The search runs from FFh down to 5Ah and the first empty vector wins. FDh is also the answer
// when none is empty, so the second and third rows expect the same number for different reasons.
TEST_F(Utility, FindFreeVector) {
  struct Row {
    int used_from, used_to;  // vectors set to a handler, downwards
    int free_extra;          // a vector emptied again inside that range, or -1
    int result;
    const char* why;
  };
  const Row rows[] = {
      {-1, -1, -1, 0xFF, "all empty: the highest"},
      {0xFF, 0x5A, -1, 0xFD, "none empty from FFh to 5Ah: FDh"},
      {0xFF, 0xFE, -1, 0xFD, "FFh and FEh in use, FDh empty: found FDh"},
      {0xFF, 0x5B, -1, 0x5A, "only 5Ah empty"},
      {0xFF, 0x5A, 0x80, 0x80, "one empty in the middle"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    timer::ResetVectors();
    // The check v >= 0 is what makes the -1 row set nothing: -1 >= -1 holds, and the cast would
    // turn -1 into FFh, filling the very vector that row expects to be found.
    for (int v = r.used_from; v >= r.used_to && v >= 0; --v)
      timer::SetVector(static_cast<std::uint8_t>(v), SomeHandler);
    if (r.free_extra >= 0) timer::SetVector(static_cast<std::uint8_t>(r.free_extra), nullptr);
    EXPECT_EQ(r.result, FindFreeVector());
  }
  timer::ResetVectors();
  for (int v = 0xFF; v >= 0x5A; --v) timer::SetVector(static_cast<std::uint8_t>(v), SomeHandler);
  // 59h lies just under the range, so a search that went one step too far would return 59h here
  // instead of FDh.
  timer::SetVector(0x59, nullptr);
  EXPECT_EQ(0xFD, FindFreeVector()) << "vectors below 5Ah are not searched";
}

// The 32-bit value is passed as two 16-bit halves, high half first: bit 16 is the lowest bit of
// the first argument and bit 31 its highest.
TEST_F(Utility, BitRoutines) {
  EXPECT_TRUE(TestBit(0, 1, 0));
  EXPECT_FALSE(TestBit(0, 1, 1));
  EXPECT_TRUE(TestBit(0x8000, 0, 31));
  EXPECT_TRUE(TestBit(0x0001, 0, 16));
  EXPECT_FALSE(TestBit(0, 0x8000, 16));
  EXPECT_EQ(0x7FFFFFFFu, ClearBit(0xFFFF, 0xFFFF, 31));
  EXPECT_EQ(0xFFFFFFFEu, ClearBit(0xFFFF, 0xFFFF, 0));
  EXPECT_EQ(0x00010000u, SetBit(0, 0, 16));
  EXPECT_EQ(0x80001234u, SetBit(0, 0x1234, 31));
  // 5678h ends in the digit 8, binary 1000, so bit 3 is set beforehand and the value must come
  // back unchanged.
  EXPECT_EQ(0x12345678u, SetBit(0x1234, 0x5678, 3)) << "an already set bit";
  // Outside 0..31 there is no mask to apply.
  EXPECT_FALSE(TestBit(0xFFFF, 0xFFFF, 32));
  EXPECT_EQ(0xFFFFFFFFu, ClearBit(0xFFFF, 0xFFFF, 32));
  EXPECT_EQ(0u, SetBit(0, 0, -1));
}

TEST_F(Utility, PortTablesFromTheBiosDataArea) {
  struct Row {
    std::uint8_t equipment_high;
    int com, lpt;
  };
  // Bits 1 to 3 of the byte count the serial ports and bits 6 and 7 the parallel ones. C4h is 1100
  // 0100: 010 gives 2 and 11 gives 3. The other bits must not matter, as FFh shows with 7 and 3.
  const Row rows[] = {{0xC4, 2, 3}, {0x00, 0, 0}, {0x0E, 7, 0}, {0x40, 0, 1}, {0xFF, 7, 3}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.equipment_high);
    bios::PokeByte(0x11, r.equipment_high);
    EXPECT_EQ(r.com, ComPortCount());
    EXPECT_EQ(r.lpt, LptPortCount());
  }
  // One word per port, low byte first: four serial bases at offsets 0 to 7, then three parallel
  // ones from 8. LPT2 is therefore at 0Ah and 0Bh, the two bytes cleared below.
  const std::uint16_t bases[] = {0x3F8, 0x2F8, 0x3E8, 0x2E8, 0x378, 0x278, 0x3BC};
  for (int i = 0; i < 7; ++i) {
    bios::PokeByte(static_cast<std::uint16_t>(2 * i), bases[i] & 0xFF);
    bios::PokeByte(static_cast<std::uint16_t>(2 * i + 1), bases[i] >> 8);
  }
  EXPECT_EQ(0x3F8, ComPortBase(1));
  EXPECT_EQ(0x2E8, ComPortBase(4));
  EXPECT_EQ(0x378, LptPortBase(1));
  EXPECT_EQ(0x3BC, LptPortBase(3));
  bios::PokeByte(0x0A, 0);
  bios::PokeByte(0x0B, 0);
  EXPECT_EQ(0, LptPortBase(2)) << "an absent port";
}

TEST_F(Utility, WaitMsWaitsTheMilliseconds) {
  for (std::uint32_t ms : {0u, 1u, 65u, 66u, 2640u}) {  // 65536 us lies between 65 and 66 ms
    SCOPED_TRACE(ms);
    const std::int64_t start = sysclock::MonotonicNs();
    WaitMs(ms);
    // Equality to the nanosecond can be asked for because the headless machine does not run on the
    // system clock, where a wait would overrun. A wait of 0 must not move the time at all.
    EXPECT_EQ(static_cast<std::int64_t>(ms) * 1'000'000, sysclock::MonotonicNs() - start);
  }
}

TEST_F(Utility, HexText) {
  struct Row {
    std::uint32_t value;
    const char* text;
  };
  // Zero gives an empty text, not "0"; other values have capital digits and no leading zeros. The
  // last two rows have the top bit set and would be negative if taken as signed.
  const Row rows[] = {{0, ""},
                      {1, "1"},
                      {15, "F"},
                      {16, "10"},
                      {255, "FF"},
                      {65536, "10000"},
                      {0xABCDEF, "ABCDEF"},
                      {0xFFFFFFFF, "FFFFFFFF"},
                      {0x80000000, "80000000"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    EXPECT_EQ(r.text, HexText(r.value));
  }
}

TEST_F(Utility, FormatReal) {
  struct Row {
    double value;
    int width, decimals;
    const char* text;
  };
  // Halves round away from zero (2.5 to 3, -2.5 to -3), and the width is only a minimum, so 12345
  // in width 2 is not cut. In the two rows where decimals is not below width, the result has an
  // exponent instead.
  const Row rows[] = {
      {1234.6, 8, 0, "    1235"}, {2.5, 4, 0, "   3"},
      {-2.5, 4, 0, "  -3"},       {0.49, 3, 0, "  0"},
      {12345, 2, 0, "12345"},     {3.14159, 8, 2, "    3.14"},
      {-1.5, 6, 1, "  -1.5"},     {1234.6, 10, 10, " 1.235E+03"},
      {1.0, 2, 3, "1.0E+00"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.value << ":" << r.width << ":" << r.decimals);
    // The old content must be replaced, not appended to.
    std::string text = "old";
    FormatReal(text, r.value, r.width, r.decimals);
    EXPECT_EQ(r.text, text);
  }
}

TEST_F(Utility, StringRoutines) {
  EXPECT_EQ("PA3ABC \x81\xE1", UpperText("pa3Abc \x81\xE1"));
  // These characters sit right beside the letter ranges, where a wrong bound would show: ` comes
  // just before a and { just after z.
  EXPECT_EQ("{}`@[", UpperText("{}`@[")) << "only a..z change";
  EXPECT_EQ("123", RemoveChar(" 1 2 3 ", ' '));
  EXPECT_EQ("", RemoveChar("aaa", 'a'));
  EXPECT_EQ("abc", RemoveChar("abc", 'x'));
  // Positions count from 1 and case is ignored, which leaves 0 free to mean not found.
  EXPECT_EQ(1, HotkeyIndex("ABCDEF", 'a'));
  EXPECT_EQ(6, HotkeyIndex("ABCDEF", 'F'));
  EXPECT_EQ(0, HotkeyIndex("ABCDEF", 'g'));
  EXPECT_EQ(2, HotkeyIndex("123", '2'));
  EXPECT_EQ(0, HotkeyIndex("", 'a'));
}

TEST_F(Utility, ReadKeyCode) {
  // Keys without a character come back as a code in the high byte with a zero low byte; E1h is an
  // ordinary character and must not be taken for such a key.
  headless::PressKeys({'a', key::kUp, key::F(12), 0xE1});
  EXPECT_EQ('a', ReadKeyCode());
  EXPECT_EQ(0x4800, ReadKeyCode());
  EXPECT_EQ(0x8600, ReadKeyCode());
  EXPECT_EQ(0xE1, ReadKeyCode());
}

TEST_F(Utility, ScreenSaverStepShowsOnlyTheText) {
  for (int k = 0; k < 2000; ++k) video::Poke(2 * k, 'x');
  ScreenSaverStep("HI", 85, 9);
  for (int k = 0; k < 2000; ++k) {
    // Position 85 puts the first letter in cell 86, one further on. Cell 86 is 80 + 6, hence
    // column 7 of row 2 when counted from 1.
    const bool text = k == 86 || k == 87;
    ASSERT_EQ(text ? 9 : 0, video::Peek(2 * k + 1)) << "cell " << k;
    if (!text) {
      ASSERT_EQ('x', video::Peek(2 * k)) << "characters stay, invisible";
    }
  }
  EXPECT_EQ('H', headless::Char(7, 2));
  EXPECT_EQ('I', headless::Char(8, 2));
  ScreenSaverStep("HI", 1999, 9);  // the text lies past the last cell
  EXPECT_EQ(0, headless::Attr(80, 25));
}

TEST_F(Utility, ScreenSaverEndsOnAPendingKeyWithoutReadingIt) {
  // Attributes that differ from cell to cell make the comparison at the end notice a screen
  // restored with a single colour or shifted.
  for (int k = 0; k < 2000; ++k) video::Poke(2 * k + 1, static_cast<std::uint8_t>(k % 256));
  std::vector<std::uint8_t> before;
  for (int i = 0; i < video::kBytes; ++i) before.push_back(video::Peek(i));
  SetTextAttribute(0x2F);
  headless::PressKeyAfterMs(3000, 'q');
  const std::int64_t start = sysclock::MonotonicNs();
  ScreenSaver("VARN(WW) ver 1.0\xE1  op.PA0XYZ");
  EXPECT_GE(sysclock::MonotonicNs() - start, 3'000'000'000LL);
  std::vector<std::uint8_t> after;
  for (int i = 0; i < video::kBytes; ++i) after.push_back(video::Peek(i));
  EXPECT_EQ(before, after);
  EXPECT_EQ(NormalAttribute(), TextAttribute());
  ASSERT_TRUE(KeyWaiting()) << "the key stays pending";
  EXPECT_EQ('q', ReadKeyChar());
}

TEST_F(Utility, ScreenSaverWithTheLongestTextAndLonger) {
  for (std::size_t n : {78u, 90u}) {
    SCOPED_TRACE(n);
    headless::PressKeyAfterMs(500, 'q');
    ScreenSaver(std::string(n, 'z'));
    // Reading the key also clears it for the next round, where a key still pending would end the
    // saver at once.
    EXPECT_EQ('q', ReadKeyChar());
  }
}

}  // namespace
