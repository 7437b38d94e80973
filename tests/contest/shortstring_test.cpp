// Tests of the length-prefixed short strings of the records.
#include "contest/shortstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(ShortString, AssignmentKeepsTheFirstNCharacters) {
  struct Row {
    std::string_view text;
    std::string_view kept;
    const char* why;
  };
  const Row rows[] = {
      {"", "", "empty"},
      {"PA", "PA", "shorter than the maximum"},
      {"PA3ABC", "PA3A", "longer: cut to four"},
      {"1234", "1234", "exactly four"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A new string for each row, so nothing is left over from the row before.
    ShortString<4> s;
    s = r.text;
    EXPECT_EQ(r.kept, s.view());
    EXPECT_EQ(r.kept.size(), s.length());
  }
}

TEST(ShortString, OnlyCountedCharactersAreSignificant) {
  ShortString<14> long_call("PA3ABCDEF");
  // The copy leaves long_call unchanged for the unequal comparison below.
  ShortString<14> call = long_call;
  call = "PA3X";  // the old characters stay behind the length byte
  // One length byte and 14 characters. The raw copy shows what view() hides: "PA3X" overwrites
  // bytes 1 to 4, so byte 5 still holds the B of "PA3ABCDEF".
  std::uint8_t bytes[15];
  std::memcpy(bytes, &call, sizeof bytes);
  EXPECT_EQ(4, bytes[0]);
  EXPECT_EQ('B', bytes[5]) << "old bytes are left, as in the file format";
  EXPECT_EQ("PA3X", call.view());
  EXPECT_EQ("PA3X", call.str());
  EXPECT_TRUE(call == ShortString<4>("PA3X")) << "comparison across sizes uses the text only";
  EXPECT_FALSE(call == long_call);
  EXPECT_TRUE(call == "PA3X");
}

// A length of 200 must read as 2, or view() would run past the two characters stored.
TEST(ShortString, LengthByteAboveMaximumFromAFileReadsAsMaximum) {
  std::uint8_t bytes[3] = {200, 'N', 'H'};  // a damaged length byte
  ShortString<2> prov;
  std::memcpy(&prov, bytes, sizeof bytes);
  EXPECT_EQ(2u, prov.length());
  EXPECT_EQ("NH", prov.view());
  ShortString<2> copy;
  copy = prov.view();
  EXPECT_EQ("NH", copy.view());
}

TEST(ShortString, ZeroBytesAreTheEmptyString) {
  // Declared without a value on purpose: the comparison checks that construction itself zeroes all
  // seven bytes, the length and six characters.
  ShortString<6> date;
  std::uint8_t zeros[7] = {};
  EXPECT_EQ(0, std::memcmp(&date, zeros, sizeof zeros));
  EXPECT_TRUE(date.empty());
  date = "060626";
  date.clear();
  // After clear() only emptiness is checked, not whether the old characters are gone.
  EXPECT_TRUE(date.empty());
}

}  // namespace
