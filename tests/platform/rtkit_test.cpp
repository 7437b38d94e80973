// Real-time priority from RealtimeKit: a private dbus-daemon on its own socket
// with the test service (rtkit_test_service.cpp) owning the RealtimeKit name,
// both started and stopped here. The keyer thread asks it when it may not
// raise its own priority.
#include "platform/rtkit.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kMaxPriority = 20;  // what the service announces; the keyer wants 50

// Started so that it ends with this test process, even when a test crashes.
pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  execve(argv[0], argv.data(), environ);
  _exit(127);
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

template <class Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct Request {
  long long pid = 0, tid = 0;
  unsigned priority = 0;
};

class RealtimeKit : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morlik-rtkit-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    ASSERT_EQ(0, access("/usr/bin/dbus-daemon", X_OK)) << "dbus-daemon missing (scripts/install-deps.sh)";
    address_ = "unix:path=" + (dir_ / "bus").string();
    std::ofstream(dir_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
           "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>custom</type><listen>"
        << address_
        << "</listen><auth>EXTERNAL</auth>"
           "<policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
           "<allow send_destination=\"*\"/><allow receive_sender=\"*\"/></policy>"
           "</busconfig>\n";
    daemon_ = Spawn(
        {"/usr/bin/dbus-daemon", "--nofork", "--nopidfile", "--config-file=" + (dir_ / "bus.conf").string()});
    ASSERT_GT(daemon_, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(dir_ / "bus"); })) << "the private bus did not come up";
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    timer::WriteReloadByte(0xFF);
    timer::WriteReloadByte(0xFF);
    timer::SetRealTime(false);
    timer::AskRealTimePriority(timer::PriorityWays::kAny);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Stop(service_);
    Stop(daemon_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void StartService(const char* mode) {
    service_ = Spawn({MORLIK_RTKIT_SERVICE, address_, mode, std::to_string(kMaxPriority), Record().string()});
    ASSERT_GT(service_, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Record()); })) << "the service did not take its name";
  }
  // The keyer thread at 200.30 Hz, asking RealtimeKit only (the test may be
  // privileged enough to get the priority by itself).
  static void StartKeyerThread() {
    timer::AskRealTimePriority(timer::PriorityWays::kRealtimeKit);
    timer::WriteReloadByte(0xFF);  // the normal rate first: no thread left from an earlier test
    timer::WriteReloadByte(0xFF);
    timer::SetRealTime(true);
    timer::WriteReloadByte(0x45);
    timer::WriteReloadByte(0x17);
  }
  fs::path Record() const { return dir_ / "requests"; }
  std::vector<Request> Requests() const {
    std::vector<Request> out;
    std::ifstream in(Record());
    Request r;
    while (in >> r.pid >> r.tid >> r.priority) out.push_back(r);
    return out;
  }

  fs::path dir_;
  std::string address_;
  pid_t daemon_ = -1;
  pid_t service_ = -1;
};

TEST_F(RealtimeKit, KeyerThreadAsksForItsOwnIdWithinTheAnnouncedMaximum) {
  StartService("grant");
  StartKeyerThread();
  const int tid = timer::KeyerThreadId();
  ASSERT_NE(0, tid);
  const std::vector<Request> requests = Requests();
  ASSERT_FALSE(requests.empty());
  for (const Request& r : requests) {
    EXPECT_EQ(getpid(), r.pid);
    EXPECT_EQ(static_cast<unsigned>(kMaxPriority), r.priority) << "lowered from 50 to the maximum";
  }
  EXPECT_EQ(tid, requests.back().tid) << "the running keyer thread asked last";
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  EXPECT_LE(limit.rlim_max, 200'000u) << "RLIMIT_RTTIME set as the service requires";

  // The service sets the scheduling when it may (it runs as this user); what
  // the thread got must be what the note says.
  sched_param param{};
  const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;  // the service sets that flag too
  sched_getparam(tid, &param);
  if (timer::RealTimeGranted()) {
    EXPECT_EQ("keyer timer: real-time priority from RealtimeKit (SCHED_FIFO 20)", timer::PriorityNote());
    EXPECT_EQ(SCHED_FIFO, policy);
    EXPECT_EQ(kMaxPriority, param.sched_priority);
  } else {
    EXPECT_EQ(0u, timer::PriorityNote().rfind("keyer timer: normal priority (RealtimeKit: ", 0))
        << timer::PriorityNote();
    EXPECT_EQ(SCHED_OTHER, policy);
  }
}

TEST_F(RealtimeKit, RefusalLeavesNormalPriorityWithTheReason) {
  StartService("refuse");
  StartKeyerThread();
  ASSERT_NE(0, timer::KeyerThreadId());
  EXPECT_FALSE(timer::RealTimeGranted());
  EXPECT_EQ("keyer timer: normal priority (RealtimeKit: refused by the test service)", timer::PriorityNote());
  EXPECT_EQ(SCHED_OTHER, sched_getscheduler(timer::KeyerThreadId()));
  ASSERT_FALSE(Requests().empty());
  EXPECT_EQ(timer::KeyerThreadId(), Requests().back().tid);
}

TEST_F(RealtimeKit, NoServiceOnTheBusIsARefusalToo) {
  const rtkit::Result r = rtkit::MakeThreadRealtime(static_cast<int>(gettid()), 50);
  EXPECT_FALSE(r.granted);
  EXPECT_FALSE(r.why.empty());
}

}  // namespace
