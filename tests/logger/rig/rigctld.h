// A real rig control daemon for the tests: hamlib's rigctld with its dummy
// rig (model 1), started privately on 127.0.0.1 on a free port and stopped
// by the test; rigctl sets the dummy's frequency and mode the way an
// operator turns the dial. Both come from the Debian package libhamlib-utils
// (scripts/install-deps.sh). Without them a test is skipped on a developer's
// machine and fails in CI (CI set in the environment).
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/eventually.h"
#include "tests/findtool.h"
#include "tests/loopback.h"

extern char** environ;

namespace rigtest {

using testtools::Accepts;
using testtools::Eventually;
using testtools::FindTool;
using testtools::FreePort;

inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Skips (outside CI) or fails (in CI) the test when the tools are missing.
#define RIGTEST_REQUIRE_HAMLIB()                                                                   \
  TESTTOOLS_REQUIRE(!rigtest::FindTool("rigctld").empty() && !rigtest::FindTool("rigctl").empty(), \
                    "rigctld/rigctl (libhamlib-utils)")

class Rigctld {
 public:
  ~Rigctld() { Stop(); }
  int port() const { return port_; }

  // Starts the daemon with the dummy rig on port (a free one when 0).
  // A free port can be taken by another test between the pick and the
  // daemon's bind; then the daemon ends while the port still accepts, so the
  // daemon must be alive once the port answers, or a new port is tried.
  bool Start(int port = 0) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = port != 0 ? port : FreePort();
      pid_ = Spawn({FindTool("rigctld"), "-m", "1", "-T", "127.0.0.1", "-t", std::to_string(port_)});
      if (pid_ < 0) return false;
      if (Eventually([&] { return Accepts(port_) || !Alive(); }, std::chrono::seconds(10))) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Its own listening socket: a daemon slow to end after a failed bind
        // would otherwise pass for one answering on another test's port.
        if (Alive() && OwnsPort()) return true;
      }
      Stop();
      if (port != 0) return false;
    }
    return false;
  }
  bool Alive() { return testtools::ChildAlive(pid_); }
  // True when the daemon holds the socket listening on 127.0.0.1 at port_.
  bool OwnsPort() const { return testtools::ListensOn(pid_, port_); }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    WaitExit(pid_);
    pid_ = -1;
  }
  // rigctl against the daemon: Set({"F", "7020000"}), Set({"M", "CW", "500"}).
  bool Set(const std::vector<std::string>& command) {
    std::vector<std::string> args = {FindTool("rigctl"), "-m", "2", "-r",
                                     "127.0.0.1:" + std::to_string(port_)};
    args.insert(args.end(), command.begin(), command.end());
    const pid_t pid = Spawn(args);
    return pid > 0 && WaitExit(pid) == 0;
  }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

// A peer on a free port that answers every line with the same text: what a
// wrong program behind the rig's address says.
class OddPeer {
 public:
  explicit OddPeer(std::string answer) : answer_(std::move(answer)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listen_fd_, 4);
    thread_ = std::thread([this] { Serve(); });
  }
  ~OddPeer() {
    stop_ = true;
    shutdown(listen_fd_, SHUT_RDWR);
    const int client = client_fd_.load();
    if (client >= 0) shutdown(client, SHUT_RDWR);
    thread_.join();
    close(listen_fd_);
  }
  int port() const { return port_; }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = accept(listen_fd_, nullptr, nullptr);
      if (fd < 0) return;
      client_fd_ = fd;
      char buf[64];
      while (!stop_ && recv(fd, buf, sizeof buf, 0) > 0)
        send(fd, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      client_fd_ = -1;
      close(fd);
    }
  }
  std::string answer_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> client_fd_{-1};
  std::thread thread_;
};

}  // namespace rigtest
