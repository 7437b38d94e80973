// An output that cannot be written: the note says what failed, the earlier
// file of that name stays as it was, no temporary file is left, and the
// program goes on.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "logger/outputs/adif.h"
#include "logger/outputs/contestlog.h"
#include "logger/outputs/resultfile.h"
#include "tests/logger/outputs/outputs_fixture.h"

namespace {

using outputs_test::Qso;

struct Output {
  const char* file;
  std::function<bool()> write;
  const char* failed_note;  // the note's start, as shown (upper case)
};

// PRINTLOG's dialog answered: rig, antenna, 30 lines a page.
bool PrintWithAnswers() {
  headless::Type("FT-1000\rDIPOLE\r30\r");
  return PrintContestLog();
}

const Output kOutputs[] = {
    {"TEST.ADI", ExportAdif, " ADIF NOT WRITTEN: "},
    {"TEST.RES", WriteResultFile, " RESULT FILE NOT WRITTEN: "},
    {"TEST.FIL", PrintWithAnswers, " CONTEST LOG NOT WRITTEN: "},
};

class WriteFailure : public outputs_test::Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    Log({"PA0ZZZ"});
    Log({"PA1ZZZ", "060626", "1201", "40 "});
  }
  void TearDown() override {
    Protect(false);
    Outputs::TearDown();
  }

  // Makes the folder refuse new files: its write bits off and, for root,
  // whom those do not stop, the immutable flag. False when neither works.
  bool Protect(bool on) {
    int fd = open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      int flags = 0;
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        if (!on || geteuid() == 0) ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      close(fd);
    }
    chmod(dir_.c_str(), on ? 0555 : 0755);
    if (!on) return true;
    const std::string probe = (dir_ / "PROBE").string();
    fd = open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return true;
    close(fd);
    unlink(probe.c_str());
    return false;
  }
};

TEST_F(WriteFailure, FolderThatRefusesTheWrite) {
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.file);
    testdir::WriteBytes(out.file, "EARLIER FILE\r\n");
    if (!Protect(true)) GTEST_SKIP() << "this folder cannot be made to refuse a write here";
    bool written = true;
    const platform::ProgramEnded end = headless::Run([&] { written = out.write(); });
    EXPECT_EQ("returned", end.message) << "the program goes on";
    EXPECT_FALSE(written);
    const std::string note = std::string(out.failed_note) + "NO ACCESS ";
    EXPECT_EQ(note, Note(note.size()));
    Protect(false);
    EXPECT_EQ("EARLIER FILE\r\n", testdir::ReadBytes(out.file));
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_))  // beside the log of the two QSOs
      entries += e.path().filename() != "nodev" && e.path().filename() != "TEST.LOG";
    EXPECT_EQ(1u, entries) << "no temporary file left";
    EXPECT_TRUE(out.write()) << "the same output succeeds once the folder takes it";
    EXPECT_NE("EARLIER FILE\r\n", testdir::ReadBytes(out.file));
    std::filesystem::remove(dir_ / out.file);
  }
}

TEST_F(WriteFailure, DiskFullHalfwayKeepsTheEarlierFile) {
  for (const Output& out : kOutputs) {
    SCOPED_TRACE(out.file);
    testdir::WriteBytes(out.file, "EARLIER FILE\r\n");
    // In a child, so the file size limit stays there: writes beyond 20
    // bytes fail as on a full disk, halfway through the new file.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      rlimit limit{20, 20};
      setrlimit(RLIMIT_FSIZE, &limit);
      signal(SIGXFSZ, SIG_IGN);
      bool written = true;
      const platform::ProgramEnded end = headless::Run([&] { written = out.write(); });
      const std::string note = std::string(out.failed_note) + "TOO LARGE ";
      _exit(end.message == "returned" && !written && Note(note.size()) == note ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "note shown, program went on";
    EXPECT_EQ("EARLIER FILE\r\n", testdir::ReadBytes(out.file));
    std::filesystem::remove(dir_ / out.file);
  }
}

}  // namespace
