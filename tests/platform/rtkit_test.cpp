// Real-time priority from RealtimeKit: the real rtkit-daemon and polkitd (the
// authority it asks) on a private dbus-daemon that stands in for the system
// bus, each started here and stopped with the test. The keyer thread asks
// RealtimeKit when it may not raise its own priority.
#include "platform/rtkit.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kDbusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* kRtkitDaemon = "/usr/libexec/rtkit-daemon";
constexpr const char* kPolkitDaemon = "/usr/lib/polkit-1/polkitd";
constexpr int kMaxPriority = 17;  // what rtkit-daemon is told to grant at most; the keyer wants 50
constexpr uid_t kNobody = 65534;

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

// A daemon started through a guardian process that ends it as soon as the
// pipe from this test closes: at Stop(), or when the test process dies in any
// way. A parent-death signal alone is not enough, as polkitd changes its user
// at start and so loses it.
struct Daemon {
  pid_t guardian = -1;
  int pipe = -1;
};

template <class Done>
bool WaitFor(Done done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

[[noreturn]] void Guard(int pipe, const std::vector<std::string>& args, const fs::path& log) {
  // Only the read end of our own pipe stays open, so that an earlier
  // guardian's pipe is not held open by this one.
  if (pipe > 3) close_range(3, pipe - 1, 0);
  close_range(pipe + 1, ~0U, 0);
  std::vector<char*> argv = Argv(args);
  const pid_t daemon = fork();
  if (daemon == 0) {
    close(pipe);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null < 0 || out < 0) _exit(126);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    execve(argv[0], argv.data(), environ);
    _exit(127);
  }
  char c = 0;
  while (true) {
    const ssize_t n = read(pipe, &c, 1);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  if (daemon > 0) {
    kill(daemon, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200 && waitpid(daemon, &status, WNOHANG) == 0; ++i) usleep(10'000);
    if (kill(daemon, SIGKILL) == 0) waitpid(daemon, &status, 0);
  }
  _exit(0);
}

Daemon Start(const std::vector<std::string>& args, const fs::path& log) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  const pid_t guardian = fork();
  if (guardian == 0) {
    close(fds[1]);
    Guard(fds[0], args, log);
  }
  close(fds[0]);
  return {guardian, fds[1]};
}

void Stop(Daemon& d) {
  if (d.pipe >= 0) close(d.pipe);
  if (d.guardian > 0) {
    int status = 0;
    waitpid(d.guardian, &status, 0);
  }
  d = {};
}

// Whether `name` has an owner on the bus at `address`.
bool HasOwner(const std::string& address, const char* name) {
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return false;
  bool owned = false;
  if (sd_bus_set_address(bus, address.c_str()) >= 0 && sd_bus_set_bus_client(bus, 1) >= 0 &&
      sd_bus_start(bus) >= 0) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    int has = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &reply, "s", name) >= 0 &&
        sd_bus_message_read(reply, "b", &has) >= 0)
      owned = has != 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
  }
  sd_bus_flush_close_unref(bus);
  return owned;
}

std::string Slurp(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RealtimeKit : public ::testing::Test {
 protected:
  void SetUp() override {
    timer::ResetVectors();  // the keyer thread these tests start runs the program's start handlers only
    for (const char* program : {kDbusDaemon, kRtkitDaemon, kPolkitDaemon})
      ASSERT_EQ(0, access(program, X_OK)) << program << " missing (scripts/install-deps.sh)";
    char pattern[] = "/tmp/morlik-rtkit-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
    chmod(dir_.c_str(), 0755);  // the bus socket is reached by an unprivileged client too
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
    bus_ = Start({kDbusDaemon, "--nofork", "--nopidfile", "--config-file=" + (dir_ / "bus.conf").string()},
                 Log());
    ASSERT_GT(bus_.guardian, 0);
    // Answering, not only bound: a client that comes between the socket's
    // bind and its listen is refused, and would take that for no bus.
    ASSERT_TRUE(WaitFor([&] { return HasOwner(address_, "org.freedesktop.DBus"); }))
        << "the private bus did not come up\n"
        << Slurp(Log());
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    timer::WriteReloadByte(0xFF);
    timer::WriteReloadByte(0xFF);
    timer::SetRealTime(false);
    timer::AskRealTimePriority(timer::PriorityWays::kAny);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    Stop(rtkit_);
    Stop(polkit_);
    Stop(bus_);
    if (HasFailure()) std::cerr << "daemons' output:\n" << Slurp(Log());
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void StartPolkit() {
    polkit_ = Start({kPolkitDaemon, "--no-debug"}, Log());
    ASSERT_GT(polkit_.guardian, 0);
    ASSERT_TRUE(WaitFor([&] { return HasOwner(address_, "org.freedesktop.PolicyKit1"); }))
        << "polkitd did not take its name\n"
        << Slurp(Log());
  }
  // rtkit-daemon as root on the private bus, without its watchdog (which
  // would act on every real-time thread of the machine), granting SCHED_FIFO
  // up to kMaxPriority.
  void StartRtkit() {
    rtkit_ = Start({kRtkitDaemon, "--stderr", "--no-canary", "--no-drop-privileges", "--no-chroot",
                    "--no-limit-resources", "--scheduling-policy=FIFO",
                    "--max-realtime-priority=" + std::to_string(kMaxPriority), "--rttime-usec-max=200000"},
                   Log());
    ASSERT_GT(rtkit_.guardian, 0);
    ASSERT_TRUE(WaitFor([&] { return HasOwner(address_, "org.freedesktop.RealtimeKit1"); }))
        << "rtkit-daemon did not take its name\n"
        << Slurp(Log());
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
  // rtkit_test_client run as `nobody`: its note and the keyer thread's
  // "policy priority". It runs from a copy in the test's folder, which
  // nobody reaches: the build folder may sit in a folder only its owner enters.
  std::string RunClientAsNobody() {
    const fs::path out = dir_ / "client.out";
    const fs::path client = dir_ / "rtkit_test_client";
    std::error_code ec;
    fs::copy_file(MORLIK_RTKIT_CLIENT, client, ec);
    if (ec) return "cannot copy the client: " + ec.message();
    chmod(client.c_str(), 0755);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return "cannot open " + out.string();
    const std::vector<std::string> args = {client.string()};
    std::vector<char*> argv = Argv(args);
    const pid_t pid = fork();
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      dup2(fd, 1);
      dup2(fd, 2);
      if (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
          setresuid(kNobody, kNobody, kNobody) != 0)
        _exit(126);
      prctl(PR_SET_PDEATHSIG, SIGKILL);  // cleared by the change of user
      execve(argv[0], argv.data(), environ);
      _exit(127);
    }
    close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return "client failed (" + std::to_string(status) + "): " + Slurp(out);
    return Slurp(out);
  }
  fs::path Log() const { return dir_ / "daemons.log"; }

  fs::path dir_;
  std::string address_;
  Daemon bus_, polkit_, rtkit_;
};

struct Scheduling {
  int policy = -1;
  int priority = -1;
};

Scheduling Of(int tid) {
  sched_param param{};
  sched_getparam(tid, &param);
  return {sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK, param.sched_priority};  // rtkit sets that flag
}

TEST_F(RealtimeKit, GrantsSchedFifoAtItsMaximumToTheKeyerThread) {
  StartPolkit();
  StartRtkit();
  StartKeyerThread();
  const int tid = timer::KeyerThreadId();
  ASSERT_NE(0, tid);
  EXPECT_TRUE(timer::RealTimeGranted());
  EXPECT_EQ("keyer timer: real-time priority from RealtimeKit (SCHED_FIFO 17)", timer::PriorityNote());
  const Scheduling s = Of(tid);
  EXPECT_EQ(SCHED_FIFO, s.policy);
  EXPECT_EQ(kMaxPriority, s.priority) << "lowered from 50 to the daemon's maximum";
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  EXPECT_LE(limit.rlim_max, 200'000u) << "RLIMIT_RTTIME set as the daemon requires";
  EXPECT_NE(std::string::npos, Slurp(Log()).find("Successfully made thread " + std::to_string(tid)))
      << "rtkit-daemon did it";
}

TEST_F(RealtimeKit, UserOutsideASessionIsRefusedByTheAuthority) {
  StartPolkit();
  StartRtkit();
  std::istringstream out(RunClientAsNobody());
  std::string note;
  std::getline(out, note);
  Scheduling s;
  out >> s.policy >> s.priority;
  EXPECT_EQ("keyer timer: normal priority (RealtimeKit: Operation not permitted)", note);
  EXPECT_EQ(SCHED_OTHER, s.policy);
  EXPECT_EQ(0, s.priority);
}

TEST_F(RealtimeKit, NoAuthorityOnTheBusLeavesNormalPriorityWithTheReason) {
  StartRtkit();
  StartKeyerThread();
  const int tid = timer::KeyerThreadId();
  ASSERT_NE(0, tid);
  EXPECT_FALSE(timer::RealTimeGranted());
  EXPECT_EQ("keyer timer: normal priority (RealtimeKit: No such file or directory)", timer::PriorityNote());
  EXPECT_EQ(SCHED_OTHER, Of(tid).policy);
}

TEST_F(RealtimeKit, NoServiceOnTheBusIsARefusalToo) {
  const rtkit::Result r = rtkit::MakeThreadRealtime(static_cast<int>(gettid()), 50);
  EXPECT_FALSE(r.granted);
  EXPECT_NE(std::string::npos, r.why.find("org.freedesktop.RealtimeKit1")) << r.why;
  EXPECT_EQ(SCHED_OTHER, Of(static_cast<int>(gettid())).policy);
}

}  // namespace
