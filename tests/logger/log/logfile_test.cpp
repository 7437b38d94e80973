// Tests of the log file behind the slots: load, one-QSO writes, the rewrite at
// quit, damaged and long files.
#include "logger/log/logfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <sstream>
#include <string>
#include <vector>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/rules/scoring.h"
#include "platform/headless.h"
#include "tests/inchild.h"
#include "tests/logger/contestdir.h"
#include "toolkit/window.h"

namespace {

QsoRecord Qso(std::uint16_t nr, std::string_view call, std::string_view prov, std::string_view band = "20 ",
              std::string_view mode = "CW ") {
  QsoRecord r = FreshRecord(nr);
  r.Date = "060626";
  r.Utc = "1200";
  r.Band = band;
  r.Call = call;
  r.Rs = "599";
  r.Rr = "599";
  r.Prov = prov;
  r.Mode = mode;
  r.Mult = prov;  // as written when it was new; loading decides again
  r.Points = 1;
  return r;
}

// The record as it stands on disk; the tests use it both to build files and to check them.
std::string RecordBytes(const QsoRecord& r) {
  const QsoRecordBytes b = RecordToBytes(r);
  return std::string(b.begin(), b.end());
}

class LogFile : public testdir::InContest {
 protected:
  LogFile() : InContest(20) {}
  // A file of n records, QSO k worked with call "PA<k>XX".
  static std::string FileOf(int n) {
    std::string bytes;
    for (int k = 1; k <= n; ++k) bytes += RecordBytes(Qso(k, "PA" + std::to_string(k) + "XX", "NH"));
    return bytes;
  }
};

TEST_F(LogFile, EmptyFileLoadsAsANewContest) {
  testdir::WriteBytes("TEST.LOG", "");
  LoadLog();
  EXPECT_EQ(1, NextQso());
  // After an empty file no QSO is current, unlike after AllocateLog, which starts this counter at
  // 1.
  EXPECT_EQ(0, CurQso());
  EXPECT_EQ(0u, RecordsBeyondCapacity());
}

TEST_F(LogFile, SlotNumberWinsOverTheFileAndTalliesAreBuilt) {
  std::string bytes = RecordBytes(Qso(77, "PA1AA", "NH"));  // wrong Nr
  QsoRecord blank = Qso(1, "PA2BB", "GR", "40 ", "SSB");
  blank.Nr = "";
  bytes += RecordBytes(blank);
  bytes += RecordBytes(Qso(3, "PA3CC", "NH"));  // NH again on 20: no multiplier
  testdir::WriteBytes("TEST.LOG", bytes);
  LoadLog();
  // Loading fills the slots but the counts come from this second pass, which also clears the
  // stored multiplier of a province already worked on that band.
  TallyLoadedLog();
  EXPECT_EQ(4, NextQso());
  EXPECT_EQ("   1", Slot(1).Nr.view());
  EXPECT_EQ("   2", Slot(2).Nr.view());
  EXPECT_EQ("PA2BB", Slot(2).Call.view());
  EXPECT_EQ(4, BandIndex()) << "band and mode of the last QSO";
  EXPECT_EQ(2, ModeIndex());
  EXPECT_EQ("599", Slot(4).Rs.view()) << "the new line gets the default report of the mode";
  // Index 4 is 20 m and 3 is 40 m. Records 1 and 3 make two QSOs on 20 but one multiplier, NH; GR
  // is the one on 40.
  EXPECT_EQ(2, BandQsos(4));
  EXPECT_EQ(1, MultCount(4));
  EXPECT_EQ(1, MultCount(3));
  EXPECT_EQ("NH", Slot(1).Mult.view());
  EXPECT_TRUE(Slot(3).Mult.empty());
}

TEST_F(LogFile, FirstQsoCreatesTheFileAndReEditRewritesOnlyItsRecord) {
  Slot(1) = Qso(1, "PA1AA", "NH");
  WriteQso(1);
  EXPECT_EQ(55u, testdir::ReadBytes("TEST.LOG").size());
  for (std::uint16_t n = 2; n <= 10; ++n) {
    Slot(n) = Qso(n, "PA" + std::to_string(n) + "XX", "GR");
    WriteQso(n);
  }
  const std::string before = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(550u, before.size());
  Slot(3).Call = "PA9ZZZ";
  WriteQso(3);
  const std::string after = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(550u, after.size());
  // Record 3 covers bytes 110 to 164, so everything before 110 and from 165 on must be unchanged.
  EXPECT_EQ(before.substr(0, 110), after.substr(0, 110));
  EXPECT_EQ(RecordBytes(Slot(3)), after.substr(110, 55));
  EXPECT_EQ(before.substr(165), after.substr(165));
}

TEST_F(LogFile, SaveLogShortensALongerFileToTheLoggedQsos) {
  testdir::WriteBytes("TEST.LOG", FileOf(10));
  for (std::uint16_t n = 1; n <= 3; ++n) Slot(n) = Qso(n, "PA0AAA", "ZH");
  // The next QSO number sets the length of the saved file: 4 means three records, 3 * 55 = 165
  // bytes, and the remaining 385 bytes of the old file go.
  SetNextQso(4);
  SaveLog();
  const std::string after = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(165u, after.size());
  EXPECT_EQ(RecordBytes(Slot(2)), after.substr(55, 55));
}

TEST_F(LogFile, SaveLogDropsAPartialLastRecordAfterKeepingTheOriginal) {
  const std::string original = FileOf(5) + std::string(20, 'x');
  testdir::WriteBytes("TEST.LOG", original);
  headless::PressKeys({key::kEsc});
  headless::Run([] { LoadLog(); });
  EXPECT_EQ(6, NextQso());
  // The copy has all 295 bytes, including the 20 that make no record; the saved log keeps just the
  // five whole ones, 275 bytes.
  EXPECT_EQ(original, testdir::ReadBytes("TEST.BAK"));
  SaveLog();
  const std::string after = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(275u, after.size());
  EXPECT_EQ(RecordBytes(Slot(5)), after.substr(220));
}

TEST_F(LogFile, ALogThatIsNoLogIsCopiedBeforeAnythingWritesIt) {
  std::string garbage;
  // A fixed formula instead of a random source, so each run sees the same bytes.
  for (int i = 0; i < 1000; ++i) garbage += static_cast<char>((i * 37 + 11) % 256);
  std::string bad_call = FileOf(3);
  // Record 2 starts at 55, and the length byte of the call is at offset 21 in a record.
  bad_call[55 + 21] = 15;  // record 2: a call length beyond 14
  std::string bad_points = FileOf(2);
  // The points are the last byte of a record, here of record 1.
  bad_points[54] = 7;
  struct Row {
    const char* why;
    std::string bytes;
    std::uint32_t bad;  // records that are no QSOs, a cut-off last one included
  };
  const Row rows[] = {
      {"random bytes", garbage, 19},  // 18 whole records, every one rejected, and 10 bytes
      {"one record with a call too long", bad_call, 1},
      {"a points byte of 7", bad_points, 1},
      {"a cut-off record", FileOf(2) + "abc", 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // A TEST.BAK left from the row before would hold other bytes, and the copy would go to a
    // numbered name instead.
    for (const char* name : {"TEST.LOG", "TEST.BAK"}) std::filesystem::remove(name);
    ReleaseLog();
    SetQsoCapacity(20);
    AllocateLog();
    ZeroTallies();
    testdir::WriteBytes("TEST.LOG", r.bytes);
    headless::PressKeys({key::kEsc});
    const platform::ProgramEnded ended = headless::Run([] { LoadLog(); });
    // "returned" means that LoadLog came back by itself; had it still been waiting for a key, Run
    // would report the end of the script.
    EXPECT_EQ("returned", ended.message) << "the box waits for Esc, then the contest goes on";
    EXPECT_EQ(r.bytes, testdir::ReadBytes("TEST.BAK"));
    EXPECT_EQ(r.bytes, testdir::ReadBytes("TEST.LOG")) << "loading writes nothing";
  }
  EXPECT_EQ("TEST.LOG: 19 records are no QSOs; kept as TEST.BAK.  ", DamagedLogMessage(19, "TEST.BAK"));
  EXPECT_EQ("TEST.LOG: 1 record is no QSO; kept as TEST.BAK.  ", DamagedLogMessage(1, "TEST.BAK"));
}

TEST_F(LogFile, ACopyIsNeverWrittenOverAnotherFile) {
  const std::string original = FileOf(2) + "x";
  testdir::WriteBytes("TEST.LOG", original);
  testdir::WriteBytes("TEST.BAK", "the operator's own file");
  // Without an Esc in the script the box stays open, so its text can be read from the screen;
  // InitPopups below removes it.
  EXPECT_EQ(headless::kScriptEnded, headless::Run([] { LoadLog(); }).code) << "the box waits for Esc";
  EXPECT_NE(std::string::npos, headless::Row(13).find("TEST.LOG: 1 record is no QSO; kept as TEST.B01."))
      << headless::Dump();
  EXPECT_EQ("the operator's own file", testdir::ReadBytes("TEST.BAK"));
  EXPECT_EQ(original, testdir::ReadBytes("TEST.B01"));
  InitPopups();
  ReleaseLog();
  SetQsoCapacity(20);
  AllocateLog();
  ZeroTallies();

  headless::PressKeys({key::kEsc});  // the next start: the same bytes are kept already
  headless::Run([] { LoadLog(); });
  EXPECT_FALSE(std::filesystem::exists("TEST.B02"));

  // Every numbered name is now taken by an empty file. TEST.B01 loses its copy as well, or the
  // load would find the same bytes there and carry on.
  for (int i = 2; i < 100; ++i)
    testdir::WriteBytes("TEST.B" + std::string(i < 10 ? "0" : "") + std::to_string(i), "");
  testdir::WriteBytes("TEST.B01", "");
  const platform::ProgramEnded ended = headless::Run([] { LoadLog(); });
  EXPECT_EQ(1, ended.code) << "no free name: the program ends before anything is written";
  EXPECT_EQ(original, testdir::ReadBytes("TEST.LOG"));
}

TEST_F(LogFile, AQuitKeepsTheDamagedRecordsSoTheNextStartMakesNoNewCopy) {
  std::string bytes = FileOf(3);
  bytes[55 + 21] = 15;          // record 2: a call length beyond 14
  bytes[2 * 55 + 22] = '\x01';  // record 3: a control character in the call
  testdir::WriteBytes("TEST.LOG", bytes);
  headless::PressKeys({key::kEsc});
  headless::Run([] { LoadLog(); });
  ASSERT_EQ(bytes, testdir::ReadBytes("TEST.BAK"));
  Slot(3).Call = "PA3NEW";  // the operator mends record 3; record 2 stays as it was
  Slot(4) = Qso(4, "PA4XX", "GR");
  SetNextQso(5);
  SaveLog();
  const std::string saved = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(4u * 55, saved.size());
  // Record 2 was neither loaded as a QSO nor edited, so saving must put back its bytes from the
  // file and not an empty slot.
  EXPECT_EQ(bytes.substr(55, 55), saved.substr(55, 55)) << "the damaged record keeps the file's bytes";
  EXPECT_EQ(RecordBytes(Slot(3)), saved.substr(110, 55));

  ReleaseLog();
  SetQsoCapacity(20);
  AllocateLog();
  // The log now differs from TEST.BAK, with record 3 mended and record 4 added. Still no new copy
  // is made, because the one damaged record left is already in TEST.BAK; comparing the whole files
  // would not be enough.
  EXPECT_EQ(headless::kScriptEnded, headless::Run([] { LoadLog(); }).code) << "the box waits for Esc";
  EXPECT_NE(std::string::npos, headless::Row(13).find("TEST.LOG: 1 record is no QSO; kept as TEST.BAK."))
      << headless::Dump();
  EXPECT_FALSE(std::filesystem::exists("TEST.B01")) << "TEST.BAK holds that damage already";
  EXPECT_EQ(bytes, testdir::ReadBytes("TEST.BAK"));
}

TEST_F(LogFile, AWholeLogMakesNoCopy) {
  testdir::WriteBytes("TEST.LOG", FileOf(4));
  LoadLog();  // no box: it would wait for a key that the script does not have
  EXPECT_EQ(5, NextQso());
  EXPECT_FALSE(std::filesystem::exists("TEST.BAK"));
}

TEST_F(LogFile, ALogLongerThanTheSlotsLoadsWhatFitsAndKeepsTheRestOnDisk) {
  const std::string original = FileOf(25);  // 19 logged QSOs fit in 20 slots
  testdir::WriteBytes("TEST.LOG", original);
  headless::PressKeys({key::kEsc});
  const platform::ProgramEnded ended = headless::Run([] { LoadLog(); });
  EXPECT_EQ("returned", ended.message) << "the message box waits for Esc, then loading goes on";
  // Next QSO 20 is the last slot, which counts as full. The 25 records less the 19 loaded leave 6
  // beyond the slots.
  EXPECT_EQ(20, NextQso());
  EXPECT_TRUE(LogFull());
  EXPECT_EQ(6u, RecordsBeyondCapacity());
  EXPECT_EQ("PA19XX", Slot(19).Call.view());
  EXPECT_EQ(CapacityMessage(25, 19), "Log has 25 QSOs, room for 19: the rest stay in the file.  ");

  Slot(5).Call = "PA5NEW";  // a re-edit, then quit
  WriteQso(5);
  SaveLog();
  const std::string after = testdir::ReadBytes("TEST.LOG");
  ASSERT_EQ(original.size(), after.size()) << "no QSO beyond the slots is dropped";
  EXPECT_EQ(RecordBytes(Slot(5)), after.substr(4 * 55, 55));
  // SaveLog rewrites the first 19 records and must not shorten the file here, as it does when all
  // records had a slot. The bytes from 19 * 55 = 1045 on stay as they were.
  EXPECT_EQ(original.substr(19 * 55), after.substr(19 * 55));
}

// A copy that cannot be made (the disk full: a file size limit stands in for
// it here) ends the start with the log untouched and no temporary left.
TEST_F(LogFile, ACopyThatCannotBeWrittenEndsTheStartAndChangesNothing) {
  const std::string original = FileOf(3) + "abc";
  testdir::WriteBytes("TEST.LOG", original);
  std::string report;
  testtools::InChild(
      [](int out) {
        rlimit tight{};
        getrlimit(RLIMIT_FSIZE, &tight);
        tight.rlim_cur = 100;  // less than the log
        setrlimit(RLIMIT_FSIZE, &tight);
        const platform::ProgramEnded ended = headless::Run([] { LoadLog(); });
        testtools::Say(out, std::to_string(ended.code) + "\n" + ended.message);
      },
      &report);
  EXPECT_EQ(
      "1\nContest TEST cannot start: TEST.BAK cannot be written (the file size limit is reached). TEST.LOG "
      "holds records that are no QSOs and is left as it is until its copy is made.",
      report);
  EXPECT_EQ(original, testdir::ReadBytes("TEST.LOG"));
  EXPECT_EQ(std::vector<std::string>{"TEST.LOG"}, testdir::Names()) << "no copy, no temporary";
}

TEST_F(LogFile, AFileErrorIsTheRunTimeErrorReport) {
  // A directory of that name exists but cannot be read as a file, which forces the error without
  // touching access rights.
  std::filesystem::create_directory("TEST.LOG");  // not a file
  const platform::ProgramEnded ended = headless::Run([] { LoadLog(); });
  EXPECT_EQ(5, ended.code);
  EXPECT_NE(std::string::npos, ended.message.find("TEST.LOG"));
}

}  // namespace

// Length bytes beyond their fields' room, in a record the operator leaves
// alone, are written back as the file had them, after the tallies ran over
// the log as the start-up runs them.
TEST_F(LogFile, ADamagedRecordLeftAloneKeepsItsBytesThroughTheQuit) {
  std::string bytes = FileOf(2);
  bytes[55 + 51] = 9;   // record 2: a Mult length beyond 2
  bytes[55 + 44] = 7;   // and a Prov length beyond 2
  bytes[55 + 12] = 40;  // and a Utc length beyond 4
  testdir::WriteBytes("TEST.LOG", bytes);
  headless::PressKeys({key::kEsc});
  headless::Run([] {
    LoadLog();
    TallyLoadedLog();
  });
  ASSERT_TRUE(std::filesystem::exists("TEST.BAK"));
  SaveLog();
  EXPECT_EQ(bytes, testdir::ReadBytes("TEST.LOG"));
}

// A full disk (a file size limit here, in a child process) as QSO 4 is
// written: the file keeps its three whole records, the box says what failed,
// Esc goes on; QSO 5 waits behind it; once there is room both land in order.
TEST_F(LogFile, AQsoThatCannotBeWrittenWaitsInMemoryAndLandsWhole) {
  testdir::WriteBytes("TEST.LOG", FileOf(3));
  LoadLog();
  std::string report;
  testtools::InChild(
      [](int out) {
        std::string said;
        const auto say = [&said](const std::string& line) { said += line + "\n"; };
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        rlimit tight = limit;
        tight.rlim_cur = 3 * 55 + 20;  // room for 20 bytes of QSO 4
        setrlimit(RLIMIT_FSIZE, &tight);
        Slot(4) = Qso(4, "PA4XX", "GR");
        Slot(5) = Qso(5, "PA5XX", "GR");
        SetNextQso(6);
        headless::PressKeys({key::kEnter});  // Enter tries again: the disk is still full, the box stays
        say(std::to_string(headless::Run([&] { WriteQso(4); }).code == headless::kScriptEnded));
        say(std::to_string(testdir::ReadBytes("TEST.LOG").size()));
        say(headless::Row(9) + "|" + headless::Row(10) + "|" + headless::Row(12));
        ClosePopup();
        headless::PressKeys({key::kEsc});  // Esc goes on with the contest
        headless::Run([&] { say(WriteQso(5) ? "written" : "waiting"); });
        say(UnsavedMessage());
        setrlimit(RLIMIT_FSIZE, &limit);  // room again
        say(WriteUnsavedQsos() ? "landed" : "still waiting");
        testtools::Say(out, said);
      },
      &report);
  std::istringstream lines(report);
  std::string line;
  const auto next = [&] {
    std::getline(lines, line);
    return line;
  };
  EXPECT_EQ("1", next()) << "the box waits for Esc";
  EXPECT_EQ("165", next()) << "no part of QSO 4 stays in the file";
  const std::string box = next();
  EXPECT_NE(std::string::npos, box.find("QSO 4 is not on disk: TEST.LOG cannot be written.")) << box;
  EXPECT_NE(std::string::npos, box.find("Reason: the file size limit is reached.")) << box;
  EXPECT_NE(std::string::npos, box.find("Make room on the disk")) << box;
  EXPECT_EQ("waiting", next()) << "QSO 5 is not written behind the missing QSO 4";
  EXPECT_EQ("2 QSOs (4..5) are not on disk: TEST.LOG cannot be written (the file size limit is reached)",
            next());
  EXPECT_EQ("landed", next());
  EXPECT_EQ(FileOf(3) + RecordBytes(Qso(4, "PA4XX", "GR")) + RecordBytes(Qso(5, "PA5XX", "GR")),
            testdir::ReadBytes("TEST.LOG"));
}

// The program ended (a signal) while the box of a QSO not on disk was open,
// before the entry line moved on: the saving steps still write that QSO.
TEST_F(LogFile, AQsoWhoseBoxIsOpenIsSavedByTheExitPath) {
  std::filesystem::create_directory("stick");
  testdir::WriteBytes("stick/TEST.LOG", FileOf(3));
  std::filesystem::create_symlink("stick/TEST.LOG", "TEST.LOG");
  LoadLog();
  std::filesystem::rename("stick", "gone");  // the stick pulled out
  Slot(4) = Qso(4, "PA4XX", "GR");
  EXPECT_EQ(headless::kScriptEnded, headless::Run([] { WriteQso(4); }).code) << "the box waits";
  ClosePopup();
  EXPECT_EQ(4, NextQso()) << "the entry line is still on QSO 4";
  std::filesystem::rename("gone", "stick");  // back
  EXPECT_TRUE(SaveLog());
  EXPECT_EQ(FileOf(3) + RecordBytes(Slot(4)), testdir::ReadBytes("stick/TEST.LOG"));
}
