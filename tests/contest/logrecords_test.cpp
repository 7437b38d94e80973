// Tests of the log records' reader and the check of a record that could be a
// QSO.
#include "contest/logrecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tempdir.h"

namespace {

// Carries n in both Nr and Call, so a record read back shows its place in the file: 12 gives "12"
// and "PA12X". The other fields stay zero.
QsoRecord Numbered(int n) {
  QsoRecord r{};
  r.Nr = std::to_string(n);
  r.Call = "PA" + std::to_string(n) + "X";
  return r;
}

// Numbers the records from 1, as the reader's callback is expected to. The extra bytes follow the
// last whole record, like one cut off in writing.
std::string FileOf(int records, std::size_t extra_bytes = 0) {
  std::string bytes;
  for (int n = 1; n <= records; ++n) {
    const QsoRecordBytes b = RecordToBytes(Numbered(n));
    bytes.append(b.begin(), b.end());
  }
  return bytes + std::string(extra_bytes, 'x');
}

using LogRecords = testdir::InTempDir;

TEST_F(LogRecords, ReadsWholeRecordsInFileOrderUpToTheLimit) {
  struct Row {
    int records;
    std::size_t extra;  // bytes of a cut-off last record
    std::uint32_t limit;
    // The smaller of records and limit: 5 records with limit 2 hand over 2.
    std::uint32_t want_taken;
  };
  // Also logs that take more than one read: a read's end, one beyond it, a
  // limit within the second read.
  const Row rows[] = {{0, 0, 10, 0},        {3, 0, 10, 3},      {3, 54, 10, 3},
                      {5, 0, 2, 2},         {4, 0, 0, 0},       {256, 0, 7000, 256},
                      {257, 30, 7000, 257}, {600, 0, 513, 513}, {3000, 0, 2999, 2999}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.records) + " records + " + std::to_string(row.extra) + " bytes, limit " +
                 std::to_string(row.limit));
    // Written in upper case but read as test.log, so on a case-sensitive file system the reader
    // must match the name whatever its case.
    testdir::WriteBytes("TEST.LOG", FileOf(row.records, row.extra));
    std::vector<std::string> calls;
    const std::uint32_t in_file =
        ReadLogRecords("test.log", row.limit, [&](std::uint32_t n, const QsoRecord& r) {
          // Checked before the push, when calls holds the n - 1 earlier records, so a skipped or
          // repeated number fails.
          EXPECT_EQ(calls.size() + 1, n);
          EXPECT_EQ(Numbered(static_cast<int>(n)).Call.view(), r.Call.view());
          calls.push_back(r.Call.str());
        });
    // The result counts the whole records in the file, whatever the limit: 5 for the row that
    // takes 2.
    EXPECT_EQ(static_cast<std::uint32_t>(row.records), in_file);
    EXPECT_EQ(row.want_taken, calls.size());
  }
}

TEST_F(LogRecords, AMissingFileEndsWithErrorTwo) {
  const platform::ProgramEnded end =
      headless::Run([] { ReadLogRecords("NONE.LOG", 10, [](auto, const auto&) {}); });
  EXPECT_EQ(2, end.code);
}

// A QSO as the entry line logs it, then one byte changed per row.
TEST(CouldBeQso, TakesWhatTheEntryLineWritesAndNothingElse) {
  QsoRecord good{};
  good.Nr = "  12";
  good.Date = "060626";
  good.Utc = "1207";
  good.Band = "80 ";
  good.Call = "PA3/DL1ABC";
  good.Rs = "59 ";
  good.Rr = "599";
  good.Prov = "NH";
  good.Mode = "CW ";
  good.Mult = "NH";
  good.Points = 1;
  ASSERT_TRUE(CouldBeQso(good));
  EXPECT_TRUE(CouldBeQso(QsoRecord{})) << "all zero: every field empty";
  QsoRecord shortened = good;
  shortened.Call = "PA3";  // the old characters behind the length do not count
  EXPECT_TRUE(CouldBeQso(shortened));

  struct Row {
    // Position in the raw record, where a text field is a length byte followed by its characters:
    // Call has its length at 21 and its first character at 22.
    std::size_t offset;
    std::uint8_t byte;
    bool passes;
    const char* why;
  };
  // The length rows exceed the field's capacity, except Call length 14: that fits, but PA3/DL1ABC
  // has 10 characters, so four zero bytes come to count as text.
  const Row rows[] = {
      {0, 5, false, "Nr length 5 of 4"},
      {5, 7, false, "Date length 7 of 6"},
      {12, 5, false, "Utc length 5"},
      {17, 4, false, "Band length 4"},
      {21, 15, false, "Call length 15 of 14"},
      {21, 14, false, "Call length 14 over zero bytes"},
      {36, 4, false, "Rs length 4"},
      {40, 4, false, "Rr length 4"},
      {44, 3, false, "Prov length 3"},
      {47, 4, false, "Mode length 4"},
      {51, 3, false, "Mult length 3"},
      {54, 2, false, "Points 2"},
      {54, 0, true, "Points 0 (a duplicate)"},
      {22, 'p', true, "a lower-case letter in the call"},
      {22, '-', false, "a dash in the call"},
      {22, 0xE1, false, "a byte above 127 in the call"},
      {22, ' ', false, "a blank in the call"},
      {6, 'A', false, "a letter in the date"},
      {13, ':', false, "a colon in the time"},
      {45, '1', false, "a digit in the province"},
      {52, '-', false, "the label printer's mark in Mult"},
      {48, 0, false, "a zero byte in the mode"},
      {1, ' ', true, "a blank in Nr"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A fresh copy of the good record for each row, so the one changed byte alone decides the
    // result.
    QsoRecordBytes b = RecordToBytes(good);
    b[r.offset] = r.byte;
    EXPECT_EQ(r.passes, CouldBeQso(RecordFromBytes(b)));
  }
}

}  // namespace
