// The start of a contest claims it before anything is read or written: one
// logger per contest (the lock), the log and parameter file tested for
// writing before the set-up form or the clock dialog, the leftovers of
// interrupted rewrites removed, and contest names longer than 8 characters
// refused instead of cut.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "logger/log/contest.h"
#include "platform/filelock.h"
#include "tests/inchild.h"
#include "tests/logger/app/scenario.h"

namespace {

namespace fs = std::filesystem;
using scenario::Logger;

class Claim : public Logger {
 protected:
  // Every file of the folder with its bytes (links as "-> target"), to show
  // that a refused start touched nothing.
  static std::map<std::string, std::string> Folder() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(".")) {
      const std::string name = e.path().string();
      if (e.is_symlink())
        files[name] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_regular_file())
        files[name] = testdir::ReadBytes(name);
      else
        files[name] = "<folder>";
    }
    return files;
  }
};

// A second program holds the contest: the start says who and ends at once.
TEST_F(Claim, ASecondLoggerOnTheContestIsRefusedAndTouchesNothing) {
  WriteParFile();
  WriteLog(3);
  int ready[2];
  ASSERT_EQ(0, pipe(ready));
  const pid_t other = fork();
  if (other == 0) {
    platform::FileLock lock;
    const char ok = lock.Take(".TEST.LCK") == platform::FileLock::Result::kTaken ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(1, read(ready[0], &ok, 1));
  ASSERT_EQ('y', ok);
  const auto before = Folder();

  const platform::ProgramEnded end = RunProgram();
  EXPECT_EQ(1, end.code);
  EXPECT_EQ("Contest TEST is open in another MORLIK (process " + std::to_string(other) + ")", end.message);
  EXPECT_EQ(before, Folder());

  kill(other, SIGKILL);  // the other logger dies: its lock goes with it
  waitpid(other, nullptr, 0);
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code) << "the contest starts now";
  EXPECT_EQ(4, CurQso());
}

// One log reached from two folders through links (a log on a stick): the
// second logger is refused, whether the first runs in another linking folder
// or in the log's own folder, and whether the log exists yet or not.
TEST_F(Claim, OneLoggerPerLogWhateverPathLeadsToIt) {
  struct Row {
    const char* why;
    const char* first_folder;
    const char* first_contest;
    bool log_exists;
  };
  const Row rows[] = {
      {"another folder links the log", "a", "TEST", true},
      {"another folder links a log not made yet", "a", "TEST", false},
      {"a logger in the log's own folder", "stick", "VARN", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    for (const char* d : {"a", "b", "stick"}) fs::create_directory(d);
    if (r.log_exists) testdir::WriteBytes("stick/VARN.LOG", "");
    fs::create_symlink("../stick/VARN.LOG", "a/TEST.LOG");
    fs::create_symlink("../stick/VARN.LOG", "b/TEST.LOG");
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t first = fork();
    if (first == 0) {
      fs::current_path(r.first_folder);
      SetContestName(r.first_contest);
      const char ok = headless::Run(ClaimContest).message == "returned" ? 'y' : 'n';
      [[maybe_unused]] ssize_t n = write(ready[1], &ok, 1);
      pause();
      _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ('y', ok);
    fs::current_path("b");
    WriteParFile();
    const platform::ProgramEnded end = RunProgram();
    fs::current_path("..");
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
    EXPECT_EQ(1, end.code);
    EXPECT_EQ("Contest TEST is open in another MORLIK (process " + std::to_string(first) + ")", end.message);
    EXPECT_EQ(r.log_exists, fs::exists("stick/VARN.LOG")) << "the refused start touched nothing";
  }
}

TEST_F(Claim, AnUnwritableFileEndsTheStartBeforeTheSetUpForm) {
  struct Row {
    const char* why;
    std::function<void()> make;
    const char* file;
    const char* reason;
  };
  const Row rows[] = {
      {"a log that is a folder", [] { fs::create_directory("TEST.LOG"); }, "TEST.LOG", "it is a folder"},
      {"a log that is /dev/null", [] { fs::create_symlink("/dev/null", "TEST.LOG"); }, "TEST.LOG",
       "it is no regular file (a device)"},
      {"a link into a folder that is not there", [] { fs::create_symlink("stick/TEST.LOG", "TEST.LOG"); },
       "TEST.LOG", "it is a link to a file that does not exist"},
      {"a parameter file that is a folder", [] { fs::create_directory("TEST.PAR"); }, "TEST.PAR",
       "it is a folder"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
    r.make();
    const auto before = Folder();
    const platform::ProgramEnded end = RunProgram();  // no keys: the set-up form would wait for one
    EXPECT_EQ(1, end.code);
    EXPECT_EQ(ContestFileMessage(r.file, r.reason), end.message);
    EXPECT_EQ("Contest TEST cannot start: " + std::string(r.file) + " cannot be written (" + r.reason + ")",
              end.message);
    EXPECT_EQ(before, Folder()) << "its lock is removed as it ends";
  }
}

// File permissions do not hold for root: the test drops to an ordinary user.
TEST_F(Claim, AReadOnlyFolderOrFileIsFoundAtTheStart) {
  WriteParFile();
  WriteLog(2);
  fs::permissions(".", fs::perms::all);
  struct Row {
    const char* why;
    fs::perms folder, log;
    const char* file;
    const char* reason;
  };
  constexpr fs::perms kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  constexpr fs::perms kReadOnlyFolder =
      kReadOnly | fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
  const Row rows[] = {
      {"a read-only log", fs::perms::all, kReadOnly, "TEST.LOG", "Permission denied"},
      {"a read-only folder", kReadOnlyFolder, fs::perms::all, "TEST.LOG",
       "no file can be made in its folder (Permission denied)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    fs::permissions("TEST.PAR", fs::perms::all);
    fs::permissions("TEST.LOG", r.log);
    fs::permissions(".", r.folder);
    const auto before = Folder();
    std::string message;
    const int status = testtools::AsUserInChild(
        [&](int out) {
          const platform::ProgramEnded end = RunProgram();
          testtools::Say(out, end.message);
          _exit(end.code);
        },
        &message);
    fs::permissions(".", fs::perms::all);
    EXPECT_EQ(1, status) << "the start ends with code 1";
    EXPECT_EQ("Contest TEST cannot start: " + std::string(r.file) + " cannot be written (" + r.reason + ")",
              message);
    EXPECT_EQ(before, Folder());
  }
}

TEST_F(Claim, LeftoversOfAnInterruptedRewriteAreRemovedAtTheStart) {
  WriteParFile();
  WriteLog(2);
  testdir::WriteBytes(".~TEST.LOG.K3X9QZ", "half a log");
  testdir::WriteBytes(".~TEST.PAR.ABCDEF", "half a parameter file");
  testdir::WriteBytes(".~OTHER.LOG.K3X9QZ", "another contest's");
  // Shared files' leftovers: an old one is removed, a fresh one may be another program's rewrite.
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* old : {".~DEFAULT.SET.AAAAAA", ".~JAN.SET.BBBBBB", ".~PA_CALL.DAT.CCCCCC"}) {
    testdir::WriteBytes(old, "half");
    fs::last_write_time(old, an_hour_ago);
  }
  testdir::WriteBytes(".~DEFAULT.SET.DDDDDD", "under way");
  ConfirmClockThen();
  EXPECT_EQ(headless::kScriptEnded, RunProgram().code);
  EXPECT_FALSE(fs::exists(".~TEST.LOG.K3X9QZ"));
  EXPECT_FALSE(fs::exists(".~TEST.PAR.ABCDEF"));
  EXPECT_TRUE(fs::exists(".~OTHER.LOG.K3X9QZ"));
  for (const char* old : {".~DEFAULT.SET.AAAAAA", ".~JAN.SET.BBBBBB", ".~PA_CALL.DAT.CCCCCC"})
    EXPECT_FALSE(fs::exists(old)) << old;
  EXPECT_TRUE(fs::exists(".~DEFAULT.SET.DDDDDD"));
}

TEST_F(Claim, ANameLongerThanEightIsRefusedNotCut) {
  SetContestName("");
  WriteParFile("CONTEST2.PAR");    // the contest the cut name would open
  headless::Type("contest202\r");  // typed: refused too, with its own message
  EXPECT_EQ(headless::kScriptEnded, RunProgram({"morlik", "contest20255"}).code);
  EXPECT_EQ(R"("CONTEST202" is no contest name: use up to 8 letters or digits, without blanks )",
            headless::Text(1, 1, 79))
      << headless::Dump();
  EXPECT_EQ(R"(or ( ) * + , . / : ; < = > ? [ \ ])", headless::Text(1, 2, 34)) << headless::Dump();
  EXPECT_NE(std::string::npos, headless::Dump().find("Enter file name (max. 8 char) : ")) << headless::Dump();
  EXPECT_EQ("", ContestName()) << "no contest was opened";
  EXPECT_FALSE(fs::exists("CONTEST2.LOG"));
}

}  // namespace
