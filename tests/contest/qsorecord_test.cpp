// Tests of the 55-byte QSO record: its fields' layout and its bytes.
#include "contest/qsorecord.h"

#include <gtest/gtest.h>

namespace {

// Every field gets a value, so each row of the layout table has non-zero bytes to compare.
QsoRecord SampleRecord() {
  QsoRecord r{};
  r.Nr = "  42";
  r.Date = "060626";
  r.Utc = "1207";
  r.Band = "20 ";
  r.Call = "PA3ABC";
  r.Rs = "599";
  r.Rr = "579";
  r.Prov = "NH";
  r.Mode = "CW ";
  r.Mult = "NH";
  r.Points = 1;
  return r;
}

TEST(QsoRecord, BytesFollowTheFileLayout) {
  const QsoRecordBytes b = RecordToBytes(SampleRecord());
  struct Row {
    std::size_t offset;
    std::string_view bytes;  // length byte then the characters
    const char* field;
  };
  // A hex escape takes in every hex digit after it, so the length byte stands in its own literal
  // where the text starts with a digit or with the C of "CW ". "\x06PA3ABC" needs no split, as P
  // is no hex digit.
  const Row rows[] = {
      {0, "\x04  42", "Nr"},
      {5,
       "\x06"
       "060626",
       "Date"},
      {12,
       "\x04"
       "1207",
       "Utc"},
      {17,
       "\x03"
       "20 ",
       "Band"},
      {21, "\x06PA3ABC", "Call"},
      {36,
       "\x03"
       "599",
       "Rs"},
      {40,
       "\x03"
       "579",
       "Rr"},
      {44, "\x02NH", "Prov"},
      {47,
       "\x03"
       "CW ",
       "Mode"},
      {51, "\x02NH", "Mult"},
      {54, "\x01", "Points"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.field);
    // Only the length byte and the counted characters are compared: Call covers bytes 21 to 27,
    // and the unused bytes up to Rs at 36 are not looked at.
    for (std::size_t i = 0; i < r.bytes.size(); ++i)
      EXPECT_EQ(static_cast<std::uint8_t>(r.bytes[i]), b[r.offset + i]) << "byte " << r.offset + i;
  }
  const QsoRecord back = RecordFromBytes(b);
  EXPECT_EQ("PA3ABC", back.Call.view());
  EXPECT_EQ(1, back.Points);
  // Comparing the whole array also covers the bytes the table skips.
  EXPECT_EQ(b, RecordToBytes(back));
}

TEST(QsoRecord, FreshRecordIsZeroBytes) {
  const QsoRecordBytes b = RecordToBytes(kEmptyRecord);
  for (std::uint8_t byte : b) EXPECT_EQ(0, byte);
}

TEST(QsoRecord, TablesAreIndexedFromOneWithNoneAtZero) {
  EXPECT_EQ("160", BandCode(1));
  EXPECT_EQ("10 ", BandCode(6));
  EXPECT_EQ("", BandCode(0));
  // One past the last band, 6, gives the same empty text as 0.
  EXPECT_EQ("", BandCode(7));
  EXPECT_EQ("SSB", ModeCode(1));
  EXPECT_EQ("CW ", ModeCode(2));
  EXPECT_EQ("59 ", DefaultRstOf(1));
  EXPECT_EQ("599", DefaultRstOf(2));
  EXPECT_EQ("", DefaultRstOf(0)) << "an unknown mode has no default report";
  // Text that is not in the table gives position 0, the index for none.
  EXPECT_EQ(0, BandPosition("2m "));
  EXPECT_EQ(0, ModePosition("RTY"));
}

}  // namespace
