// Side files two programs change at once: appends from two processes at the
// same time lose no line, and a change that fails part way puts the file
// back as it was.
#include "platform/sharedfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless.h"
#include "tests/tempfolder.h"

namespace {

namespace fs = std::filesystem;

using testdir::ReadBytes;

class SharedFileTest : public testdir::InTempFolder {};

TEST_F(SharedFileTest, TwoProcessesAppendingAtOnceLoseNoLine) {
  constexpr int kLines = 150;
  std::vector<pid_t> children;
  for (const char who : {'A', 'B'}) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kLines; ++i) {
        platform::SharedFile file;
        if (file.OpenForUpdate("SIDE.QSM") || file.Append(std::string(1, who) + std::to_string(i) + "\r\n"))
          _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // Every line of each, whole and in its order.
  std::istringstream lines(ReadBytes("SIDE.QSM"));
  int next_a = 0, next_b = 0;
  for (std::string line; std::getline(lines, line);) {
    ASSERT_TRUE(line.size() >= 3 && line.back() == '\r') << line;
    int& next = line[0] == 'A' ? next_a : next_b;
    EXPECT_EQ(std::to_string(next), line.substr(1, line.size() - 2)) << line;
    ++next;
  }
  EXPECT_EQ(kLines, next_a);
  EXPECT_EQ(kLines, next_b);
}

TEST_F(SharedFileTest, AChangeThatFailsPartWayPutsTheFileBack) {
  const std::string before = "MORLIK-QSL SHEET QUEUE\r\nLABEL 1\r\n1 x\r\nEND\r\n";
  std::ofstream("SIDE.QSQ", std::ios::binary) << before;
  platform::SharedFile file;
  ASSERT_FALSE(file.OpenForUpdate("SIDE.QSQ"));
  std::optional<FileFailure> failed;
  {
    // A file size limit lets the write start and stops it half way.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const rlimit limit{1024, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
    failed = file.ReplaceTail(before.size() - 5, std::string(4000, 'y') + "END\r\n");
    setrlimit(RLIMIT_FSIZE, &old);
  }
  file.Close();
  ASSERT_TRUE(failed);
  EXPECT_EQ(EFBIG, failed->sys_errno);
  EXPECT_EQ("the file size limit is reached", FailureText(*failed));
  EXPECT_EQ(before, ReadBytes("SIDE.QSQ")) << "the old end line back, nothing after it";
}

}  // namespace
