// The file services that keep a contest's files safe: rewrites through
// symbolic links, the write test before a contest starts, the removal of
// leftovers of interrupted rewrites, the copy that never overwrites, and the
// exclusive lock between two programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/dosfile.h"
#include "platform/filelock.h"
#include "platform/headless.h"
#include "tests/inchild.h"
#include "tests/tempfolder.h"

namespace {

namespace fs = std::filesystem;

using testdir::Names;
using testdir::ReadBytes;
using testdir::WriteBytes;
using testtools::AsUserInChild;
using testtools::InChild;
using testtools::Say;

// Tests run with root rights (one makes a device node), and root passes over permission bits.
// Cases that need a real refusal therefore do their check in a child process under another user.
class FileSafety : public testdir::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    fs::permissions(dir_, fs::perms::all);  // an unprivileged child may work in it
  }
  // The iterator enters a folder only on its next step, after the body has given the owner full
  // rights, so even a folder without read permission can be walked. Links are left out because
  // fs::permissions follows them and would change the target.
  void TearDown() override {
    // What a test made unreadable is made removable again.
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.is_directory() && !e.is_symlink())
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
    InTempFolder::TearDown();
  }
};

// A file anybody may write.
void PutOpen(const fs::path& name) {
  // The stream is a temporary that closes at the end of this statement, so the byte is in the file
  // before the permissions are set. Setting them explicitly also makes the result independent of
  // the umask.
  std::ofstream(name) << "x";
  fs::permissions(name, fs::perms::all);
}

// Three kinds of writing go through the chain TEST.LOG, HOP.LOG, REAL.LOG: a record file rewrite,
// a single record write and a text rewrite. A rewrite that replaced the name it was given would
// turn a link into a plain file and leave REAL.LOG old.
TEST_F(FileSafety, RewriteThroughALinkReplacesTheTargetAndKeepsTheLink) {
  fs::create_directories("usb/contest");
  // Two records of 55 bytes. The rewrite below writes only one, so any old tail left in the file
  // would show in the comparison.
  WriteBytes("usb/contest/REAL.LOG", std::string(110, 'o'));
  fs::create_symlink("usb/contest/REAL.LOG", "HOP.LOG");
  fs::create_symlink("HOP.LOG", "TEST.LOG");  // a link to a link
  const std::string rec(55, 'n');

  RecordFile f(55);
  // The lower-case name has to find TEST.LOG; the folder listing below would show a separate
  // test.log if it did not.
  f.Create("test.log");
  f.Write(rec.data());
  f.Close();
  EXPECT_TRUE(fs::is_symlink("TEST.LOG"));
  EXPECT_TRUE(fs::is_symlink("HOP.LOG"));
  EXPECT_EQ(rec, ReadBytes("usb/contest/REAL.LOG"));
  EXPECT_EQ(std::vector<std::string>{"REAL.LOG"}, Names("usb/contest")) << "no temporary file left there";
  EXPECT_EQ((std::vector<std::string>{"HOP.LOG", "TEST.LOG", "usb"}), Names());

  // Records count from 0, so record 1 starts at byte 55, exactly the end of the one-record file.
  // The write extends it to 110 bytes, which is rec twice.
  WriteRecordDurably("TEST.LOG", 1, rec.data(), rec.size());  // the one-QSO write follows it too
  EXPECT_EQ(rec + rec, ReadBytes("usb/contest/REAL.LOG"));

  TextFile t;  // a text rewrite, with the target's permissions kept
  fs::permissions("usb/contest/REAL.LOG", fs::perms::owner_read | fs::perms::owner_write);
  t.Create("TEST.LOG");
  t.WriteLine("X");
  t.Close();
  EXPECT_EQ("X\r\n", ReadBytes("usb/contest/REAL.LOG"));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status("usb/contest/REAL.LOG").permissions() & fs::perms::all);
  EXPECT_TRUE(fs::is_symlink("TEST.LOG"));
}

// In the first half the link's target is missing but its folder exists, so the file is made at the
// target and the link stays. In the second half the folder is missing too, and Create ends the
// program.
TEST_F(FileSafety, ALinkToNothingIsWrittenOnlyWhenItsFolderIsThere) {
  fs::create_directory("stick");
  fs::create_symlink("stick/NEW.PAR", "NEW.PAR");
  TextFile t;
  t.Create("NEW.PAR");
  t.WriteLine("1");
  t.Close();
  EXPECT_EQ("1\r\n", ReadBytes("stick/NEW.PAR"));
  EXPECT_TRUE(fs::is_symlink("NEW.PAR"));

  fs::create_symlink("gone/TEST.PAR", "TEST.PAR");  // an unmounted stick's folder
  // Create has no failure result to return; it ends the program. headless::Run catches that ending
  // and hands back its code and message.
  const auto end = headless::Run([] {
    TextFile f;
    f.Create("TEST.PAR");
  });
  EXPECT_EQ(3, end.code);
  EXPECT_NE(std::string::npos, end.message.find("link to a file that does not exist")) << end.message;
  // Neither the folder "gone" nor a plain file in place of the link was made. "stick" comes last
  // because lower-case letters sort after upper-case ones.
  EXPECT_EQ((std::vector<std::string>{"NEW.PAR", "TEST.PAR", "stick"}), Names());
}

// Every writing operation, fed every kind of name the gate refuses: nothing is
// written, the thing the name leads to stays what it was, and the reason is given.
TEST_F(FileSafety, TheWriteGateRefusesEverythingButAFile) {
  fs::create_directory("x");
  ASSERT_EQ(0, mkfifo("x/fifo", 0666));
  // Making a device node needs root rights on Linux; without them the ASSERT stops the test here.
  ASSERT_EQ(0, mknod("x/null", S_IFCHR | 0666, makedev(1, 3)));  // like /dev/null, made here
  fs::create_directory("x/folder");
  fs::create_symlink("x/fifo", "F.ADI");
  fs::create_symlink("x/null", "D.ADI");
  fs::create_symlink("x/folder", "DIR.ADI");
  fs::create_symlink("../gone/G.ADI", "G.ADI");
  fs::create_symlink("L2.ADI", "L1.ADI");
  fs::create_symlink("L1.ADI", "L2.ADI");
  ASSERT_EQ(0, mkfifo("P.ADI", 0666));  // the name itself, no link
  // The reason must come back word for word from each writer. The error is the exit code of the
  // form that ends the program: 5 where something of the wrong kind is there, 3 where the links
  // lead to nothing.
  struct Name {
    const char* name;
    const char* reason;
    int error;
  };
  const Name names[] = {
      {"F.ADI", "it is no regular file (a FIFO)", 5},
      {"D.ADI", "it is no regular file (a device)", 5},
      {"DIR.ADI", "it is a folder", 5},
      {"G.ADI", "it is a link to a file that does not exist", 3},
      {"L1.ADI", "it is a loop of links", 3},
      {"P.ADI", "it is no regular file (a FIFO)", 5},
  };
  const std::string rec(55, 'r');
  // Each writer is wrapped to the same shape, a name in and an optional failure out, empty meaning
  // success. A new writing operation is covered against every refused name by adding one entry
  // here.
  const std::vector<std::pair<const char*, std::function<std::optional<FileFailure>(const char*)>>> writes = {
      {"replace", [](const char* n) { return TryReplaceFile(n, "bytes"); }},
      {"append", [](const char* n) { return TryAppendDurably(n, "line\r\n"); }},
      {"record", [&](const char* n) { return TryWriteRecordDurably(n, 0, rec.data(), rec.size()); }},
      {"text rewrite",
       [](const char* n) {
         TextFile t;
         // A refused name is expected to fail here, before any text is written. Were it let
         // through, the result of TryClose would count, and a success there fails the ASSERT in
         // the loop below.
         if (auto f = t.TryCreate(n)) return f;
         t.WriteLine("x");
         return t.TryClose();
       }},
      {"text append",
       [](const char* n) {
         TextFile t;
         if (auto f = t.TryAppend(n)) return f;
         t.WriteLine("x");
         return t.TryClose();
       }},
  };
  const auto before = Names(), before_x = Names("x");
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    // The question asked ahead of a write and the refused write itself must give the same words,
    // so WriteProblem, the refusal field and FailureText are all held to one reason.
    EXPECT_EQ(n.reason, WriteProblem(n.name));
    for (const auto& [what, write] : writes) {
      SCOPED_TRACE(what);
      const std::optional<FileFailure> failed = write(n.name);
      // An ASSERT and not an EXPECT, because the next lines dereference the optional.
      ASSERT_TRUE(failed.has_value());
      EXPECT_EQ(n.reason, failed->refusal);
      EXPECT_EQ(FailureKind::kRefused, KindOf(*failed));
      EXPECT_EQ(n.reason, FailureText(*failed));
    }
    const auto end = headless::Run([&] { AppendDurably(n.name, "x"); });  // the ending form
    EXPECT_EQ(n.error, end.code) << end.message;
  }
  EXPECT_EQ(before, Names());
  EXPECT_EQ(before_x, Names("x"));
  // A rewrite that renamed a new file over the target would leave the folder listing unchanged but
  // turn the FIFO or device into a regular file, so the kinds are checked as well.
  EXPECT_TRUE(fs::is_fifo("x/fifo"));
  EXPECT_TRUE(fs::is_character_file("x/null"));
  EXPECT_TRUE(fs::is_empty("x/folder"));
  // TearDown asks is_directory() of the entries it walks, which follows links and throws when they
  // lead round in a circle.
  fs::remove("L1.ADI");  // the clean-up cannot walk a loop
  fs::remove("L2.ADI");
}

// A file size limit stands in for a full disk: writes stop part way. The
// failed write is reported and the file is left as it was, never torn.
TEST_F(FileSafety, AWriteThatFailsPartWayLeavesTheFileAsItWas) {
  const std::string rec(55, 'r'), old(55 * 3, 'o');
  std::string report;
  // The limit holds for the whole process and its hard part is lowered too, so it is set in a
  // child that ends afterwards. The child works in the same folder, which lets the parent inspect
  // the files left behind.
  const int status = InChild(
      [&](int out) {
        WriteBytes("T.LOG", old);
        WriteBytes("T.FRQ", "1 2\r\n");
        WriteBytes("T.TXT", "kept\r\n");
        // The limit is 185 bytes, 20 more than the three records of T.LOG. The files above are
        // written first, while there is no limit yet.
        rlimit limit{55 * 3 + 20, 55 * 3 + 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(98);
        const auto say = [&](const char* what, const std::optional<FileFailure>& f) {
          Say(out, std::string(what) + ":" + (f ? FailureText(*f) + "/" + f->operation : "ok") + "\n");
        };
        // Record 3 would cover bytes 165 to 219, so only 20 of its 55 bytes fit under the limit.
        // Those 20 must be taken off again.
        say("record", TryWriteRecordDurably("T.LOG", 3, rec.data(), rec.size()));
        // Record 1 covers bytes 55 to 109, well under the limit, so overwriting it must still work
        // after the failure before it.
        say("in place", TryWriteRecordDurably("T.LOG", 1, rec.data(), rec.size()));
        say("append", TryAppendDurably("T.FRQ", std::string(200, 'a')));
        TextFile t;
        say("text append open", t.TryAppend("T.TXT"));
        // Write reports nothing itself; the failure comes out at TryClose.
        t.Write(std::string(10000, 'b'));
        say("text append", t.TryClose());
        say("replace", TryReplaceFile("T.PAR", std::string(1000, 'p')));
      },
      &report);
  // Passing the limit also raises SIGXFSZ, which kills a process by default. Status 0 shows that
  // the child outlived it and that setrlimit worked, as otherwise it would be 98.
  EXPECT_EQ(0, status);
  EXPECT_EQ(
      "record:the file size limit is reached/write\n"
      "in place:ok\n"
      "append:the file size limit is reached/write\n"
      "text append open:ok\n"
      "text append:the file size limit is reached/write\n"
      "replace:the file size limit is reached/write\n",
      report);
  // The file is 165 bytes again with only the middle record changed: the record written in place
  // is there and nothing remains of record 3.
  EXPECT_EQ(old.substr(0, 55) + rec + old.substr(110), ReadBytes("T.LOG"));
  EXPECT_EQ("1 2\r\n", ReadBytes("T.FRQ"));
  EXPECT_EQ("kept\r\n", ReadBytes("T.TXT"));
  EXPECT_EQ((std::vector<std::string>{"T.FRQ", "T.LOG", "T.TXT"}), Names()) << "no temporary is left";
}

TEST_F(FileSafety, WriteProblemNamesEveryKindOfUnwritableFile) {
  struct Row {
    const char* why;
    // Runs in the parent, in the folder above "f", so paths begin with "f/". Link targets are
    // relative to the link's own folder, which is why they begin with "../".
    std::function<void()> make;  // in folder "f", as root
    const char* name;
    const char* expected;  // a part of the reason; "" when it can be written
  };
  const auto folder = [](fs::perms p) { fs::permissions("f", p); };
  const Row rows[] = {
      {"a new file in a writable folder", [] {}, "NEW.LOG", ""},
      {"an existing file", [] { PutOpen("f/OLD.LOG"); }, "old.log", ""},
      {"a link to a file elsewhere",
       [] {
         PutOpen("other");
         fs::create_symlink("../other", "f/L.LOG");
       },
       "L.LOG", ""},
      {"a folder", [] { fs::create_directory("f/D.LOG"); }, "D.LOG", "it is a folder"},
      {"a link to /dev/null", [] { fs::create_symlink("/dev/null", "f/N.LOG"); }, "N.LOG",
       "it is no regular file (a device)"},
      {"a dangling link", [] { fs::create_symlink("../nowhere/X.LOG", "f/X.LOG"); }, "X.LOG",
       "it is a link to a file that does not exist"},
      {"a read-only file",
       [] {
         // The mode holds no write bit, so the child's user is refused by the file itself although
         // its folder is writable.
         WriteBytes("f/R.LOG", "x");
         fs::permissions("f/R.LOG", fs::perms::owner_read | fs::perms::others_read);
       },
       "R.LOG", "Permission denied"},
      {"a new file in a read-only folder",
       [&] {
         folder(fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                ~fs::perms::others_write);
       },
       "NEW.LOG", "no file can be made in its folder (Permission denied)"},
      {"a file in a read-only folder",
       [&] {
         // The file may be written by anybody, yet the answer is a refusal: a rewrite first makes
         // a temporary file beside the target, so the folder must be writable too.
         WriteBytes("f/OLD.LOG", "x");
         fs::permissions("f/OLD.LOG", fs::perms::all);
         folder(fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                ~fs::perms::others_write);
       },
       "OLD.LOG", "no file can be made in its folder (Permission denied)"},
      {"a link into a read-only folder",
       [] {
         // Here "f" stays writable and only the target's folder is closed. The folder that counts
         // is the one the link leads to, not the one holding the link.
         fs::create_directory("ro");
         WriteBytes("ro/T.LOG", "x");
         fs::permissions("ro/T.LOG", fs::perms::all);
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                   fs::perms::others_exec);
         fs::create_symlink("../ro/T.LOG", "f/T.LOG");
       },
       "T.LOG", "no file can be made in its folder (Permission denied)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    fs::create_directory("f");
    fs::permissions("f", fs::perms::all);
    r.make();
    const std::vector<std::string> before = Names("f");
    std::string problem;
    // Only the child changes its folder and user, so the parent can go on to the next row with its
    // own unchanged. The answer travels back through the descriptor into problem.
    const int status = AsUserInChild(
        [&](int out) {
          fs::current_path("f");
          Say(out, WriteProblem(r.name));
        },
        &problem);
    EXPECT_EQ(0, status);
    // Needs its own branch: find("") succeeds in any text, so a row that expects no problem would
    // pass whatever WriteProblem said.
    if (std::string_view(r.expected).empty()) {
      EXPECT_EQ("", problem);
    } else {
      EXPECT_NE(std::string::npos, problem.find(r.expected)) << problem;
    }
    EXPECT_EQ(before, Names("f")) << "nothing is left behind";
    // Each row starts from nothing, so what the last one closed is opened and removed. Most rows
    // make neither "ro" nor "other"; removing a missing name is no error.
    for (const char* d : {"f", "ro"})
      if (fs::exists(d)) fs::permissions(d, fs::perms::all);
    fs::remove_all("f");
    fs::remove_all("ro");
    fs::remove("other");
  }
}

TEST_F(FileSafety, OnlyTheContestsOwnLeftoversAreRemoved) {
  // A real leftover: a rewrite that died before its Close.
  WriteBytes("VARN.LOG", "old");
  const pid_t pid = fork();
  if (pid == 0) {
    TextFile t;
    t.Create("VARN.LOG");
    t.WriteLine("half");
    // Leaves without running destructors, so the TextFile cannot tidy up and its temporary file
    // stays, as after a crash.
    _exit(0);
  }
  waitpid(pid, nullptr, 0);
  // VARN.LOG and the one temporary file. This makes sure there is a real leftover before the
  // removal is tested.
  ASSERT_EQ(2u, Names().size());
  // Near misses, each off by one thing: another contest's name, a lower-case ending, an ending of
  // five characters instead of six, an extension that is too long, a longer contest name, and no
  // ".~" in front. VARN.LOG is the contest's file itself.
  const std::vector<std::string> kept = {".~OTHER.LOG.AB12CD",    ".~VARN.LOG.ab12cd",  ".~VARN.LOG.AB12C",
                                         ".~VARN.LONGEXT.AB12CD", ".~VARN2.LOG.AB12CD", "VARN.LOG",
                                         "VARN.PAR.AB12CD"};
  for (const std::string& n : kept)
    if (n != "VARN.LOG") WriteBytes(n, "x");
  WriteBytes(".~varn.par.ZZZZZZ",
             "x");  // the file's own spelling, as a rewrite of an existing lower-case file
  // This folder and the link after it have fitting names, but only regular files may be removed,
  // so both are expected to stay.
  fs::create_directory(".~VARN.NOT.AAAAAA");
  fs::create_symlink("VARN.LOG", ".~VARN.ADI.BBBBBB");

  // The two are the dead child's temporary file and the lower-case .~varn.par.ZZZZZZ.
  EXPECT_EQ(2, RemoveLeftoverRewrites("VARN"));
  std::vector<std::string> expected = kept;
  expected.push_back(".~VARN.ADI.BBBBBB");
  expected.push_back(".~VARN.NOT.AAAAAA");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, Names());
  EXPECT_EQ("old", ReadBytes("VARN.LOG"));
}

// A file just written may carry a time stamp a little ahead of the coarse
// clock (up to a second across a second's turn): with no age asked for it
// goes all the same; with one, only what is older.
TEST_F(FileSafety, StaleRewritesGoByTheirAgeAlsoWhenStampedAheadOfTheClock) {
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    fs::file_time_type stamp;
  } files[] = {{".~DEFAULT.SET.AHEAD1", now + std::chrono::seconds(2)},
               {".~DEFAULT.SET.FRESH1", now - std::chrono::seconds(30)},
               {".~DEFAULT.SET.OLDONE", now - std::chrono::seconds(90)}};
  for (const auto& f : files) {
    WriteBytes(f.name, "half");
    // Set after the bytes are written, since writing would bring the time stamp back to the
    // present.
    fs::last_write_time(f.name, f.stamp);
  }
  // With 60 seconds asked for, only the file stamped 90 seconds ago is old enough; those at 30
  // seconds ago and 2 seconds ahead stay.
  EXPECT_EQ(1, RemoveStaleRewrites("DEFAULT", "SET", 60));
  EXPECT_EQ((std::vector<std::string>{".~DEFAULT.SET.AHEAD1", ".~DEFAULT.SET.FRESH1"}), Names());
  // The file stamped 2 seconds ahead has an age of about -2, so a plain test for an age of at
  // least 0 would leave it. An age of 0 has to mean no age test at all.
  EXPECT_EQ(2, RemoveStaleRewrites("DEFAULT", "SET", 0));
  EXPECT_TRUE(Names().empty());
}

TEST_F(FileSafety, CopyToNewFileKeepsEveryByteAndNeverOverwrites) {
  std::string bytes;
  // Since 7 is odd, i * 7 runs through all 256 byte values, including zero, line ends and the DOS
  // end-of-file mark, so a copy made in text mode would show.
  for (int i = 0; i < 20000; ++i) bytes += static_cast<char>(i * 7);
  WriteBytes("VARN.LOG", bytes);
  EXPECT_EQ(CopyResult::kCopied, CopyToNewFile("VARN.LOG", "VARN.BAK"));
  EXPECT_EQ(bytes, ReadBytes("VARN.BAK"));
  EXPECT_EQ(CopyResult::kSameExists, CopyToNewFile("VARN.LOG", "VARN.BAK"));
  // The length stays 20000 and only the last byte differs, so comparing sizes or just the
  // beginning would wrongly report the same file.
  WriteBytes("VARN.LOG", bytes.substr(0, 19999) + "!");
  EXPECT_EQ(CopyResult::kOtherExists, CopyToNewFile("VARN.LOG", "varn.bak"))
      << "a name that matches like DOS counts as existing";
  EXPECT_EQ(bytes, ReadBytes("VARN.BAK"));
  EXPECT_EQ((std::vector<std::string>{"VARN.BAK", "VARN.LOG"}), Names());
}

// --- the lock -----------------------------------------------------------------

// Runs body in a forked child; what it returns is the child's exit status.
int InChild(const std::function<int()>& body) {
  return testtools::InChild([&](int) { _exit(body()); });
}

TEST_F(FileSafety, SecondProcessIsRefusedAndToldWhoHoldsTheLock) {
  platform::FileLock lock;
  ASSERT_EQ(platform::FileLock::Result::kTaken, lock.Take(".VARN.LCK"));
  // Read before the fork, because getpid() in the child would give the child's own number. The
  // child's exit status tells the failures apart: 1 for a lock not refused, 2 for a wrong holder.
  const long me = getpid();
  EXPECT_EQ(0, InChild([me] {
              platform::FileLock other;
              if (other.Take(".VARN.LCK") != platform::FileLock::Result::kHeld) return 1;
              return other.Holder() == me ? 0 : 2;
            }));
  // POSIX record locks owned by a process do not conflict within it, so a refusal between two
  // processes does not prove this case.
  platform::FileLock same_process;  // a second lock in this process is refused too
  EXPECT_EQ(platform::FileLock::Result::kHeld, same_process.Take(".VARN.LCK"));
  EXPECT_EQ(platform::FileLock::Result::kTaken, same_process.Take(".OTHER.LCK")) << "other contests are free";
  lock.Release();
  EXPECT_FALSE(fs::exists(".VARN.LCK")) << "a released lock leaves no file";
  EXPECT_EQ(0, InChild([] {
              platform::FileLock other;
              return other.Take(".VARN.LCK") == platform::FileLock::Result::kTaken ? 0 : 1;
            }));
}

// The hard link and the symbolic link both lead to the same file as stick/VARN.LOG, so a lock
// taken by one name must refuse the others. A lock tied to the spelling of the path would let two
// programs in.
TEST_F(FileSafety, LockOnAFileItselfHoldsForEveryNameOfIt) {
  fs::create_directories("stick");
  fs::create_directories("a");
  WriteBytes("stick/VARN.LOG", "records");
  fs::create_hard_link("stick/VARN.LOG", "a/VARN.LOG");
  fs::create_symlink("../stick/VARN.LOG", "a/LINK.LOG");
  platform::FileLock lock;
  ASSERT_EQ(platform::FileLock::Result::kTaken, lock.TakeOn("stick/VARN.LOG"));
  const long me = getpid();
  for (const char* name : {"a/VARN.LOG", "a/LINK.LOG", "stick/VARN.LOG"}) {
    EXPECT_EQ(0, InChild([me, name] {
                platform::FileLock other;
                if (other.TakeOn(name) != platform::FileLock::Result::kHeld) return 1;
                return other.Holder() == me ? 0 : 2;
              }))
        << name;
  }
  platform::FileLock missing;
  // TakeOn needs an existing file; a missing one is a failure, not a lock that is held.
  EXPECT_EQ(platform::FileLock::Result::kFailed, missing.TakeOn("a/NONE.LOG"));
  lock.Release();
  EXPECT_EQ("records", ReadBytes("a/VARN.LOG")) << "the file is not the lock's: kept whole";
  EXPECT_EQ(platform::FileLock::Result::kTaken, lock.TakeOn("a/VARN.LOG"));
}

TEST_F(FileSafety, ReleaseRemovesTheLockFileOfItsOwnFolder) {
  fs::create_directory("other");
  platform::FileLock lock;
  ASSERT_EQ(platform::FileLock::Result::kTaken, lock.Take(".VARN.LCK"));
  fs::current_path("other");
  // A decoy with the same relative name. If Release looked the name up in the current folder, it
  // would delete this file and leave its own behind.
  WriteBytes(".VARN.LCK", "another folder's lock");
  lock.Release();
  EXPECT_EQ("another folder's lock", ReadBytes(".VARN.LCK"));
  fs::current_path("..");
  EXPECT_FALSE(fs::exists(".VARN.LCK"));
}

TEST_F(FileSafety, LockOfAKilledProcessNeverBlocks) {
  // The pipe puts the two processes in order: the parent's read waits until the child has tried
  // for the lock. Without it the parent might take the lock first.
  int p[2];
  ASSERT_EQ(0, pipe(p));
  const pid_t pid = fork();
  if (pid == 0) {
    platform::FileLock lock;
    const char ok = lock.Take(".VARN.LCK") == platform::FileLock::Result::kTaken ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = write(p[1], &ok, 1);
    // Holds the lock until the parent's SIGKILL, which cannot be caught, so neither Release nor a
    // destructor runs.
    pause();
    _exit(0);
  }
  // With the parent's write end closed, read returns 0 if the child dies before writing; otherwise
  // it would wait forever.
  close(p[1]);
  char ok = 0;
  ASSERT_EQ(1, read(p[0], &ok, 1));
  close(p[0]);
  ASSERT_EQ('y', ok);
  platform::FileLock lock;
  EXPECT_EQ(platform::FileLock::Result::kHeld, lock.Take(".VARN.LCK"));
  EXPECT_EQ(pid, lock.Holder());
  kill(pid, SIGKILL);
  // Waits until the child is really gone, since kill returns before that and the lock could still
  // be held when it is tried next.
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(platform::FileLock::Result::kTaken, lock.Take(".VARN.LCK"));
}

TEST_F(FileSafety, LockFileThatCannotBeMadeIsAFailureWithItsReason) {
  fs::create_symlink("elsewhere", ".LINK.LCK");
  platform::FileLock lock;
  EXPECT_EQ(platform::FileLock::Result::kFailed, lock.Take(".LINK.LCK"));
  EXPECT_FALSE(fs::exists("elsewhere")) << "a link is not followed";
  fs::create_directory("ro");
  fs::permissions(
      "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string problem;
  EXPECT_EQ(0, AsUserInChild(
                   [](int out) {
                     fs::current_path("ro");
                     platform::FileLock l;
                     // The reason is sent only for kFailed. Any other result leaves the text
                     // empty, and the comparison below fails.
                     if (l.Take(".VARN.LCK") == platform::FileLock::Result::kFailed) Say(out, l.Problem());
                   },
                   &problem));
  EXPECT_EQ("Permission denied", problem);
}

}  // namespace
