#include "contest/logrecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/logger/tempdir.h"

namespace {

QsoRecord Numbered(int n) {
  QsoRecord r{};
  r.Nr = std::to_string(n);
  r.Call = "PA" + std::to_string(n) + "X";
  return r;
}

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
    std::uint32_t want_taken;
  };
  const Row rows[] = {{0, 0, 10, 0}, {3, 0, 10, 3}, {3, 54, 10, 3}, {5, 0, 2, 2}, {4, 0, 0, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.records) + " records + " + std::to_string(row.extra) + " bytes, limit " +
                 std::to_string(row.limit));
    testdir::WriteBytes("TEST.LOG", FileOf(row.records, row.extra));
    std::vector<std::string> calls;
    const std::uint32_t in_file =
        ReadLogRecords("test.log", row.limit, [&](std::uint32_t n, const QsoRecord& r) {
          EXPECT_EQ(calls.size() + 1, n);
          EXPECT_EQ(Numbered(static_cast<int>(n)).Call.view(), r.Call.view());
          calls.push_back(r.Call.str());
        });
    EXPECT_EQ(static_cast<std::uint32_t>(row.records), in_file);
    EXPECT_EQ(row.want_taken, calls.size());
  }
}

TEST_F(LogRecords, AMissingFileEndsWithErrorTwo) {
  platform::SetExitThrows(true);
  const platform::ProgramEnded end =
      headless::Run([] { ReadLogRecords("NONE.LOG", 10, [](auto, const auto&) {}); });
  EXPECT_EQ(2, end.code);
}

}  // namespace
