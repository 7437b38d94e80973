// Tests of the run-time error report.
#include "platform/runerror.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/exit.h"
#include "platform/headless.h"

namespace {

using platform::IoKind;

// The DOS number depends on the direction as well as on errno: EIO gives 100 when reading, 101
// when writing and 5 when opening, so the table has a row for each.
TEST(RunError, ErrnoBecomesTheDosErrorOfItsDirection) {
  struct Row {
    int sys_errno;
    IoKind kind;
    int dos;
    const char* why;
  };
  const Row rows[] = {
      {ENOENT, IoKind::kOpen, 2, "missing file"},       {ENOTDIR, IoKind::kOpen, 3, "path through a file"},
      {EMFILE, IoKind::kOpen, 4, "out of descriptors"}, {EACCES, IoKind::kOpen, 5, "permission"},
      {EPERM, IoKind::kWrite, 5, "not permitted"},      {EISDIR, IoKind::kOpen, 5, "a directory"},
      {EBADF, IoKind::kRead, 6, "bad descriptor"},      {EROFS, IoKind::kOpen, 150, "read-only file system"},
      {ENOSPC, IoKind::kWrite, 101, "disk full"},       {EFBIG, IoKind::kWrite, 101, "file too large"},
      {EDQUOT, IoKind::kWrite, 101, "quota"},           {EIO, IoKind::kRead, 100, "I/O error reading"},
      {EIO, IoKind::kWrite, 101, "I/O error writing"},  {EIO, IoKind::kOpen, 5, "I/O error opening"},
  };
  for (const Row& r : rows) {
    // Puts the row's reason into a failure message, which would otherwise show just two numbers.
    SCOPED_TRACE(r.why);
    EXPECT_EQ(r.dos, platform::DosErrorFor(r.sys_errno, r.kind));
  }
}

TEST(RunError, MeaningsOfTheNumbers) {
  EXPECT_EQ("File not found", platform::DosErrorMeaning(2));
  EXPECT_EQ("Disk write error", platform::DosErrorMeaning(101));
  EXPECT_EQ("Invalid numeric format", platform::DosErrorMeaning(106));
  // 99 stands for a number without a meaning of its own, which still yields a text.
  EXPECT_EQ("Unknown error", platform::DosErrorMeaning(99));
}

TEST(RunError, ReportLineNamesNumberOperationFileReasonAndPosition) {
  // Taken once and passed to both calls, so both reports carry the number of this line, not of the
  // call.
  const auto here = platform::SourceLoc::current();
  const std::string line =
      platform::RunTimeErrorText(101, "write", "CONTEST.LOG", "No space left on device", here);
  EXPECT_EQ(
      "Runtime error 101 (Disk write error) during write of \"CONTEST.LOG\": No space left on device, at "
      "tests/platform/runerror_test.cpp:" +
          std::to_string(here.line()),
      line);
  // With file and reason empty, the quoted name and the colon part drop out and the position
  // follows the operation directly.
  EXPECT_EQ("Runtime error 203 (Heap overflow error) during allocate, at tests/platform/runerror_test.cpp:" +
                std::to_string(here.line()),
            platform::RunTimeErrorText(203, "allocate", "", "", here));
}

TEST(RunError, EndsThroughTheExitPathWithTheErrorNumber) {
  headless::Start();
  int line = 0;
  const platform::ProgramEnded end = headless::Run([&] {
    // Must stay directly above the call, as + 1 names the next line. It is set first because
    // RunTimeError ends the run.
    line = __LINE__ + 1;
    platform::RunTimeError(2, "open", "DEMO.PAR", ENOENT);
  });
  headless::Stop();
  EXPECT_EQ(2, end.code);
  EXPECT_EQ(
      "Runtime error 2 (File not found) during open of \"DEMO.PAR\": No such file or directory, at "
      "tests/platform/runerror_test.cpp:" +
          std::to_string(line),
      end.message);
}

// A report longer than the terminal is broken between words, never inside one.
TEST(RunError, LongMessagesBreakBetweenWords) {
  struct Row {
    const char* text;
    std::size_t width;
    const char* fitted;
  };
  // Width 11 just holds the 11 characters of "exactly ten". At 9, "three four" needs 10 and
  // breaks. A line end already in the text stays. A word longer than the width is cut: 12 letters
  // at 5 leave "kl", and "kl xy" fits exactly.
  const Row rows[] = {
      {"short line", 80, "short line"},
      {"exactly ten", 11, "exactly ten"},
      {"one two three four", 9, "one two\nthree\nfour"},
      {"first line\nsecond long line", 8, "first\nline\nsecond\nlong\nline"},
      {"abcdefghijkl xy", 5, "abcde\nfghij\nkl xy"},
  };
  for (const Row& r : rows) EXPECT_EQ(r.fitted, platform::FitToColumns(r.text, r.width)) << r.text;

  // A fixed position keeps the report's length independent of where this test stands.
  const std::string report =
      platform::RunTimeErrorText(101, "write", "/media/stick/VARN2026/VARN.LOG", "No space left on device",
                                 platform::SourceLoc::current("logfile.cpp", 120));
  // A shorter report would need no break, and the checks below would prove nothing.
  ASSERT_GT(report.size(), platform::kMessageColumns);
  const std::string fitted = platform::FitToColumns(report);
  std::string joined;
  std::size_t start = 0;
  for (std::size_t end; (end = fitted.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_LE(end - start, platform::kMessageColumns);
    // One blank for each line end restores the report only if each break replaced exactly one
    // blank; a cut inside a word would leave an extra one.
    joined += fitted.substr(start, end - start) + " ";
  }
  // The last line has no line end after it, so the loop leaves it over.
  joined += fitted.substr(start);
  EXPECT_EQ(report, joined) << "only blanks became line ends";
}

}  // namespace
