// Tests of the DOS-style file layer: records, text files, their errors.
#include "platform/dosfile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/headless.h"
#include "tests/inchild.h"
#include "tests/tempfolder.h"

namespace {

namespace fs = std::filesystem;

using testdir::Names;
using testdir::ReadBytes;
using testdir::WriteBytes;
using testtools::InChild;

// The tests use bare file names, which refer to the fixture's own folder; Names() lists what is in
// it.
class DosFile : public testdir::InTempFolder {};

TEST_F(DosFile, TextRoundTripWithCrLfAndShortFile) {
  TextFile f;
  f.Create("DEMO.PAR");
  f.WriteLine("PA3ABC");
  // Write adds no line end, so "12" and "34" become one line. A number written in pieces is read
  // back as 1234.
  f.Write("12");
  f.WriteLine("34");
  f.WriteLine();
  f.Close();
  EXPECT_EQ("PA3ABC\r\n1234\r\n\r\n", ReadBytes("DEMO.PAR"));

  f.OpenRead("DEMO.PAR");
  EXPECT_EQ("PA3ABC", f.ReadLine());
  // ReadNumber also takes the line end behind the number. The next ReadLine therefore gets the
  // empty third line and not the rest of this one.
  EXPECT_EQ(1234, f.ReadNumber());
  EXPECT_FALSE(f.Eof());
  EXPECT_EQ("", f.ReadLine());
  EXPECT_TRUE(f.Eof());
  EXPECT_EQ("", f.ReadLine()) << "a line past the end reads empty (a short operator file)";
  f.Close();
}

TEST_F(DosFile, ReadingTakesEveryLineEndAndCtrlZ) {
  struct Row {
    std::string bytes;
    std::vector<std::string> lines;
    const char* why;
  };
  // The literal with Ctrl-Z in the middle is written in two parts, because C is a hex digit and
  // "\x1aC" would be read as one longer escape. No row expects an extra empty line after a final
  // line end or Ctrl-Z.
  const Row rows[] = {
      {"A\r\nB\r\n", {"A", "B"}, "DOS lines"},
      {"A\nB\n", {"A", "B"}, "LF only"},
      {"A\r\nB", {"A", "B"}, "last line without line end"},
      {"A\rB\r", {"A", "B"}, "CR only"},
      {"A\r\n\r\nB", {"A", "", "B"}, "empty line kept"},
      {"A\r\nB\r\n\x1a", {"A", "B"}, "Ctrl-Z at the end"},
      {"A\r\nB\x1a"
       "C\r\n",
       {"A", "B"},
       "Ctrl-Z ends the text"},
      {"", {}, "empty file"},
      {std::string(5000, 'x') + "\n" + "y", {std::string(5000, 'x'), "y"}, "line longer than one read"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    WriteBytes("T.TXT", r.bytes);
    TextFile f;
    f.OpenRead("T.TXT");
    std::vector<std::string> got;
    while (!f.Eof()) got.push_back(f.ReadLine());
    f.Close();
    EXPECT_EQ(r.lines, got);
  }
}

// Blanks or tabs may stand before the number, and text may follow it after a blank.
TEST_F(DosFile, ReadNumberTakesTheNumberAndSkipsTheRest) {
  struct Row {
    std::string line;
    long value;
    const char* why;
  };
  const Row rows[] = {
      {"1020\r\n", 1020, "plain"},         {"  42  rest\r\n", 42, "blanks and text after"},
      {"\t7\n", 7, "tab before"},          {"-5\r\n", -5, "negative"},
      {"+9", 9, "plus sign, no line end"}, {"0\r\n", 0, "zero"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A second line is added only if the first one is ended. Behind "+9" the word NEXT would run
    // into the number, so that row checks instead that reading past the end gives an empty line.
    const bool has_next = r.line.back() == '\n';
    WriteBytes("N.TXT", r.line + (has_next ? "NEXT\r\n" : ""));
    TextFile f;
    f.OpenRead("N.TXT");
    EXPECT_EQ(r.value, f.ReadNumber());
    EXPECT_EQ(has_next ? "NEXT" : "", f.ReadLine()) << "rest of the number's line skipped";
    f.Close();
  }
}

TEST_F(DosFile, LineThatIsNoNumberIsError106AndEndOfFileIs100) {
  struct Row {
    std::string bytes;
    int code;
    const char* why;
  };
  // "12abc" is refused, while "42  rest" in the test above is accepted: the number has to end at a
  // blank or at the line end. Twenty nines do not fit a long. An empty line is a bad number (106),
  // but an empty file is the end of the file (100).
  const Row rows[] = {
      {"\r\n", 106, "empty line"},
      {"abc\r\n", 106, "letters"},
      {"12abc\r\n", 106, "digits run into letters"},
      {"1.5\r\n", 106, "decimal point"},
      {"+-3\r\n", 106, "two signs"},
      {"99999999999999999999\r\n", 106, "out of range"},
      {"", 100, "nothing left to read"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    WriteBytes("N.TXT", r.bytes);
    // A runtime error ends the program, so the code runs inside headless::Run, which hands back
    // the exit code and the message.
    const auto end = headless::Run([] {
      TextFile f;
      f.OpenRead("N.TXT");
      f.ReadNumber();
    });
    EXPECT_EQ(r.code, end.code) << end.message;
    EXPECT_NE(std::string::npos, end.message.find("during read of \"N.TXT\"")) << end.message;
  }
}

// Positions count whole records from 0, and each read or write moves on by one. Record 1 thus
// begins at byte 55.
TEST_F(DosFile, RecordFileSeekReadWriteAndSize) {
  auto rec = [](char c) { return std::string(55, c); };
  RecordFile f(55);
  f.Create("C.LOG");
  for (char c : {'a', 'b', 'c'}) f.Write(rec(c).data());
  EXPECT_EQ(3u, f.Size());
  f.Close();
  EXPECT_EQ(rec('a') + rec('b') + rec('c'), ReadBytes("C.LOG"));

  f.OpenUpdate("C.LOG");
  f.Seek(1);
  f.Write(rec('B').data());
  // Overwriting record 1 leaves the position at 2, with the file still three records long.
  EXPECT_EQ(2u, f.Position());
  f.Seek(0);
  std::string got(55, '?');
  f.Read(got.data());
  EXPECT_EQ(rec('a'), got);
  f.Read(got.data());
  EXPECT_EQ(rec('B'), got);
  // Position 3 is just behind the last record, so this write extends the file to four.
  f.Seek(3);
  f.Write(rec('d').data());
  EXPECT_EQ(4u, f.Size());
  EXPECT_TRUE(f.Eof());
  f.Close();
  EXPECT_EQ(4u * 55, ReadBytes("C.LOG").size());

  // Going to the end is allowed; only the read there fails, with error 100.
  const auto end = headless::Run([&] {
    f.OpenRead("C.LOG");
    f.Seek(4);
    f.Read(got.data());
  });
  EXPECT_EQ(100, end.code) << end.message;
}

TEST_F(DosFile, PartialLastRecordDoesNotCount) {
  // 120 bytes are two whole records and 10 bytes over. The rest counts neither for the size nor
  // for the end of the file, so the loop stops after two reads and does not fail on a short one.
  WriteBytes("P.LOG", std::string(55 * 2 + 10, 'x'));
  RecordFile f(55);
  f.OpenRead("P.LOG");
  EXPECT_EQ(2u, f.Size());
  std::string got(55, '?');
  int n = 0;
  while (!f.Eof()) {
    f.Read(got.data());
    ++n;
  }
  EXPECT_EQ(2, n);
  f.Close();
}

TEST_F(DosFile, MissingFileIsError2WithNameAndCallerPosition) {
  int line = 0;
  const auto end = headless::Run([&] {
    TextFile f;
    // The message has to name the line of the OpenRead call. That call must stay directly below
    // this line, or the expected number is wrong.
    line = __LINE__ + 1;
    f.OpenRead("NOPE.PAR");
  });
  EXPECT_EQ(2, end.code);
  EXPECT_EQ(
      "Runtime error 2 (File not found) during open of \"NOPE.PAR\": No such file or directory, at "
      "tests/platform/dosfile_test.cpp:" +
          std::to_string(line),
      end.message);
  struct Row {
    std::function<void()> open;
    const char* why;
  };
  const Row rows[] = {
      {[] { RecordFile(55).OpenRead("NOPE.LOG"); }, "record file for reading"},
      {[] { RecordFile(55).OpenUpdate("NOPE.LOG"); }, "record file for update"},
      {[] { TextFile().Append("NOPE.QSL"); }, "text file for appending"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(2, headless::Run(r.open).code);
  }
  // Opening for update or appending must not create a missing file; only Create does that.
  EXPECT_EQ(std::vector<std::string>{}, Names()) << "nothing created";
}

TEST_F(DosFile, NamesMatchLikeDosAndNewFilesAreUpperCase) {
  WriteBytes("demo.par", "OLD\r\n");
  EXPECT_TRUE(FileExists("DEMO.PAR"));
  EXPECT_TRUE(FileExists("Demo.Par"));
  EXPECT_FALSE(FileExists("DEMO.LOG"));
  TextFile f;
  f.OpenRead("DEMO.PAR");
  EXPECT_EQ("OLD", f.ReadLine());
  f.Close();

  // The name is matched without regard to case, so the rewrite ends up in "demo.par" and no second
  // file appears. A name without any match, like new.set, is created in upper case.
  f.Create("DEMO.PAR");  // rewrites the file that matched, under its own spelling
  f.WriteLine("NEW");
  f.Close();
  f.Create("new.set");
  f.Close();
  EXPECT_EQ((std::vector<std::string>{"NEW.SET", "demo.par"}), Names());
  EXPECT_EQ("NEW\r\n", ReadBytes("demo.par"));

  // WriteBytes goes round the name matching, so both spellings now exist side by side; this needs
  // a file system that tells upper from lower case.
  WriteBytes("DEMO.PAR", "EXACT\r\n");  // an exact match wins over the other spelling
  f.OpenRead("DEMO.PAR");
  EXPECT_EQ("EXACT", f.ReadLine());
  f.Close();

  fs::create_directory("sub.log");
  EXPECT_FALSE(FileExists("SUB.LOG")) << "a directory is no file";
  // A directory that matches the name is error 5 on opening, not error 2 as for a missing file.
  EXPECT_EQ(5, headless::Run([] { RecordFile(55).OpenRead("SUB.LOG"); }).code);
}

TEST_F(DosFile, PathsAreRefusedWithError3) {
  fs::create_directory("sub");
  // The last name needs its length of 3, as the literal would otherwise end at the zero byte and
  // leave the valid name "A".
  const std::string names[] = {
      "", ".", "..", "../OUT.PAR", "sub/IN.PAR", "/tmp/ABS.PAR", std::string("A\0B", 3)};
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    // Every way in that takes a name is tried, reading and writing alike, so that none of them
    // skips the check.
    const std::function<void()> ops[] = {
        [&] { FileExists(name); },
        [&] { TextFile().OpenRead(name); },
        [&] { TextFile().Create(name); },
        [&] { RecordFile(55).OpenUpdate(name); },
        [&] { WriteRecordDurably(name, 0, "x", 1); },
        [&] {
          SearchRec s;
          FindFirst(name, file_attr::kAnyFile, s);
        },
    };
    for (const auto& op : ops) {
      const auto end = headless::Run(op);
      EXPECT_EQ(3, end.code) << end.message;
    }
  }
  // The codes alone do not show that nothing was written. The folder, the subfolder and the place
  // where "../OUT.PAR" would have landed are looked at too.
  EXPECT_EQ(std::vector<std::string>{"sub"}, Names());
  EXPECT_TRUE(fs::is_empty("sub"));
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "OUT.PAR"));
}

TEST_F(DosFile, WrongDirectionAndClosedFileAreErrors) {
  WriteBytes("A.TXT", "x\r\n");
  struct Row {
    std::function<void()> op;
    int code;
    const char* why;
  };
  // Error 103 is a file that is not open, 104 one not open for reading and 105 one not open for
  // writing. Closing puts a file back into the first state, so a second Close gives 103.
  const Row rows[] = {
      {[] {
         TextFile f;
         f.OpenRead("A.TXT");
         f.WriteLine("y");
       },
       105, "write to a file opened for reading"},
      {[] {
         TextFile f;
         f.Append("A.TXT");
         f.ReadLine();
       },
       104, "read from a file opened for appending"},
      {[] {
         RecordFile f(1);
         f.OpenRead("A.TXT");
         f.Write("y");
       },
       105, "write to a record file opened for reading"},
      {[] {
         TextFile f;
         f.ReadLine();
       },
       103, "read from a file never opened"},
      {[] {
         TextFile f;
         f.OpenRead("A.TXT");
         f.Close();
         f.Close();
       },
       103, "close twice"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(r.code, headless::Run(r.op).code);
  }
  // The refused writes must not have reached the file either.
  EXPECT_EQ("x\r\n", ReadBytes("A.TXT"));
}

TEST_F(DosFile, AppendWritesAtTheEndAndDropsCtrlZ) {
  // Reading stops at Ctrl-Z, so text added behind it would never be seen. Append has to remove the
  // mark before it writes.
  WriteBytes("L.QSL", "A\r\n\x1a");
  TextFile f;
  f.Append("l.qsl");
  f.WriteLine("B");
  f.Close();
  // The file is opened once in lower and once in upper case; both must reach the same one.
  f.Append("L.QSL");
  f.WriteLine("C");
  f.Close();
  EXPECT_EQ("A\r\nB\r\nC\r\n", ReadBytes("L.QSL"));
}

// Create writes to a temporary file whose name begins with ".~", and Close puts it in place of the
// old one. Until then the old contents have to stay complete.
TEST_F(DosFile, CrashBeforeCloseLeavesTheOldFileWhole) {
  const std::string old_bytes = "OLD CONTENTS\r\n";
  WriteBytes("DEMO.LOG", old_bytes);
  // The crash happens in a child process, so the test itself goes on and can look at what is left
  // in the folder.
  const int status = InChild([](int) {
    TextFile f;
    f.Create("DEMO.LOG");
    // 2000 lines of 25 bytes are 50000 bytes, too many to wait in memory until Close.
    for (int i = 0; i < 2000; ++i) f.WriteLine("NEW LINE OF THE REWRITE");  // reaches the disk in chunks
    // _exit runs no destructors, so the temporary file stays behind just as after a crash.
    _exit(7);                                                               // dies before Close
  });
  EXPECT_EQ(7, status);
  EXPECT_EQ(old_bytes, ReadBytes("DEMO.LOG"));
  for (const std::string& n : Names()) EXPECT_TRUE(n == "DEMO.LOG" || n.starts_with(".~")) << n;

  {  // an object dropped without Close abandons the rewrite and removes its temporary file
    // Here the destructor does run at the end of the block, and it must throw the rewrite away,
    // not commit it.
    RecordFile r(4);
    r.Create("DEMO.LOG");
    r.Write("abcd");
  }
  EXPECT_EQ(old_bytes, ReadBytes("DEMO.LOG"));
  // The dropped object has removed its own file, so besides DEMO.LOG only the child's is left. It
  // sorts first because '.' comes before 'D'.
  fs::remove(dir_ / Names().front());  // the crashed child's leftover
  EXPECT_EQ(std::vector<std::string>{"DEMO.LOG"}, Names());
}

TEST_F(DosFile, WriteFailureIsError101AndLeavesTheOldFile) {
  const std::string old_bytes = std::string(100, 'o');
  WriteBytes("BIG.LOG", old_bytes);
  // This wraps a write in a child process with a file size limit of 4096 bytes. The child is
  // needed because the limit and the ignored signal apply to the whole process, and a lowered hard
  // limit cannot normally be raised again.
  const auto big_write = [](auto write_all) {
    return [write_all](int out) {
      rlimit lim{4096, 4096};
      setrlimit(RLIMIT_FSIZE, &lim);
      signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
      const auto end = headless::Run(write_all);
      // The child passes its message back through the descriptor and its error code as exit
      // status; 101 fits into the 8 bits that a status has.
      [[maybe_unused]] ssize_t n = write(out, end.message.data(), end.message.size());
      _exit(end.code);
    };
  };
  struct Row {
    std::function<void(int)> child;
    const char* why;
  };
  // Both rewrites go well past the limit: 1000 lines of 12 bytes, and 1000 records of 55.
  const Row rows[] = {
      {big_write([] {
         TextFile f;
         f.Create("BIG.LOG");
         for (int i = 0; i < 1000; ++i) f.WriteLine("0123456789");
         f.Close();
       }),
       "text rewrite"},
      {big_write([] {
         RecordFile f(55);
         f.Create("BIG.LOG");
         const std::string rec(55, 'r');
         for (int i = 0; i < 1000; ++i) f.Write(rec.data());
         f.Close();
       }),
       "record rewrite"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    std::string message;
    EXPECT_EQ(101, InChild(r.child, &message));
    EXPECT_NE(std::string::npos,
              message.find("Runtime error 101 (Disk write error) during write of \"BIG.LOG\": "
                           "File too large, at tests/platform/dosfile_test.cpp:"))
        << message;
    EXPECT_EQ(old_bytes, ReadBytes("BIG.LOG"));
    EXPECT_EQ(std::vector<std::string>{"BIG.LOG"}, Names()) << "temporary file removed";
  }

  std::string message;  // a single durable record write past the limit
  // Record 100 would begin at byte 100 × 55 = 5500, already behind the limit, so not one byte of
  // it can be written and the old 100 bytes stay.
  EXPECT_EQ(101, InChild(big_write([] {
                           const std::string rec(55, 'r');
                           WriteRecordDurably("BIG.LOG", 100, rec.data(), rec.size());
                         }),
                         &message));
  EXPECT_EQ(old_bytes, ReadBytes("BIG.LOG"));
}

TEST_F(DosFile, DurableRecordWriteCreatesThenOverwritesInPlace) {
  const std::string a(55, 'a'), b(55, 'b');
  // Record 0 of a missing file creates it, with the name in upper case.
  WriteRecordDurably("contest.log", 0, a.data(), a.size());
  EXPECT_EQ(std::vector<std::string>{"CONTEST.LOG"}, Names());
  EXPECT_EQ(a, ReadBytes("CONTEST.LOG"));
  // Each write puts one more record at the end, which gives ten records or 550 bytes. Writing
  // record 2 again must replace bytes 110 to 164 only.
  for (std::uint32_t n = 1; n < 10; ++n) WriteRecordDurably("CONTEST.LOG", n, a.data(), a.size());
  WriteRecordDurably("CONTEST.LOG", 2, b.data(), b.size());
  const std::string file = ReadBytes("CONTEST.LOG");
  ASSERT_EQ(550u, file.size());
  EXPECT_EQ(b, file.substr(110, 55));
  EXPECT_EQ(std::string(110, 'a'), file.substr(0, 110));
  EXPECT_EQ(std::string(385, 'a'), file.substr(165));
}

TEST_F(DosFile, FindFirstAndNextMatchLikeDosInNameOrder) {
  for (const char* n :
       {"TEST.PAR", "demo.par", "CONTEST.LOG", "NOEXT", "A.B.PAR", "README.TXT", ".HIDDEN.PAR"})
    WriteBytes(n, "x");
  fs::create_directory("SUB.PAR");
  {
    // The block matters: pending has to stay open during all searches, and its destructor then
    // drops the rewrite.
    TextFile pending;  // a rewrite not yet committed is not found
    pending.Create("OPEN.PAR");
    pending.Write("x");
    struct Row {
      const char* pattern;
      std::uint8_t attr;
      std::vector<std::string> names;
    };
    // Plain files are found with any attribute; the directory bit adds directories, and names with
    // a leading dot need kAnyFile. A question mark also matches a missing character, so eight of
    // them find "demo", and "*." finds names without an extension. The order ignores case, which
    // puts demo.par between A.B.PAR and TEST.PAR.
    const Row rows[] = {
        {"*.PAR", file_attr::kArchive, {"A.B.PAR", "demo.par", "TEST.PAR"}},
        {"*.par", 0, {"A.B.PAR", "demo.par", "TEST.PAR"}},
        {"*.PAR", file_attr::kDirectory, {"A.B.PAR", "demo.par", "SUB.PAR", "TEST.PAR"}},
        {"*.PAR", file_attr::kAnyFile, {".HIDDEN.PAR", "A.B.PAR", "demo.par", "SUB.PAR", "TEST.PAR"}},
        {"T???.PAR", 0, {"TEST.PAR"}},
        {"????????.PAR", 0, {"A.B.PAR", "demo.par", "TEST.PAR"}},
        {"?.PAR", 0, {}},
        {"*.*", 0, {"A.B.PAR", "CONTEST.LOG", "demo.par", "NOEXT", "README.TXT", "TEST.PAR"}},
        {"*", 0, {"A.B.PAR", "CONTEST.LOG", "demo.par", "NOEXT", "README.TXT", "TEST.PAR"}},
        {"*.", 0, {"NOEXT"}},
        {"CON*.LOG", 0, {"CONTEST.LOG"}},
        {"*.USR", 0, {}},
    };
    for (const Row& r : rows) {
      SCOPED_TRACE(std::string(r.pattern) + " attr " + std::to_string(r.attr));
      std::vector<std::string> got;
      SearchRec s;
      // FindFirst fills s and FindNext continues from it, so the same s has to be passed on until
      // the search returns false.
      for (bool hit = FindFirst(r.pattern, r.attr, s); hit; hit = FindNext(s)) got.push_back(s.name);
      EXPECT_EQ(r.names, got);
    }
  }
  SearchRec s;
  ASSERT_TRUE(FindFirst("SUB.PAR", file_attr::kDirectory, s));
  // A hit reports its own attribute and not the one asked for: TEST.PAR is searched with 0 and
  // comes back as kArchive.
  EXPECT_EQ(file_attr::kDirectory, s.attr);
  ASSERT_TRUE(FindFirst("TEST.PAR", 0, s));
  EXPECT_EQ(file_attr::kArchive, s.attr);
  EXPECT_EQ(1, s.size);
  EXPECT_FALSE(FindNext(s));
}

TEST_F(DosFile, DiskFreeIsPositive) { EXPECT_GT(DiskFree(), 0); }

}  // namespace
