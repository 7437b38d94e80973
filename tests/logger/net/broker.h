// A private MQTT broker for the station network's tests: Debian's mosquitto
// on 127.0.0.1 and a free port, with its own configuration and persistence
// folder inside the test's folder, started and ended (by its PID) by the
// test. mosquitto_pub and mosquitto_sub play the other computers of the
// station. All come from scripts/install-deps.sh; without them a test is
// skipped on a developer's machine and fails in CI.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/findtool.h"
#include "tests/logger/rig/rigctld.h"
#include "tests/loopback.h"

namespace brokertest {

inline std::string Mosquitto() {
  std::string tool = testtools::FindTool("mosquitto");
  if (tool.empty() && access("/usr/sbin/mosquitto", X_OK) == 0) tool = "/usr/sbin/mosquitto";
  return tool;
}

#define BROKERTEST_REQUIRE_MOSQUITTO()                                                                   \
  TESTTOOLS_REQUIRE(!brokertest::Mosquitto().empty() && !testtools::FindTool("mosquitto_pub").empty() && \
                        !testtools::FindTool("mosquitto_sub").empty(),                                   \
                    "mosquitto (mosquitto, mosquitto-clients)")

class Broker {
 public:
  explicit Broker(std::filesystem::path dir) : dir_(std::move(dir)) {
    std::filesystem::create_directories(dir_);
  }
  ~Broker() { Stop(); }
  int port() const { return port_; }
  // TLS on the listener from the next Start: the server's certificate
  // chain and key (PEM files).
  void UseTls(const std::filesystem::path& cert, const std::filesystem::path& key) {
    tls_ = "certfile " + cert.string() + "\nkeyfile " + key.string() + "\n";
  }

  // Starts on port (a free one when 0), keeping what the folder holds; a
  // restart keeps the port. A free port can be taken by another test's server
  // between the pick and the broker's bind: then this broker ends while the
  // port answers, so it must hold the port itself, or a new one is tried.
  bool Start(int port = 0) {
    if (port != 0) port_ = port;
    const bool pick = port_ == 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (pick) port_ = rigtest::FreePort();
      if (!Spawn()) return false;
      if (rigtest::Eventually([&] { return testtools::ListensOn(pid_, port_) || !Alive(); },
                              std::chrono::seconds(10)) &&
          Alive())
        return true;
      Stop();
      if (!pick) return false;
      port_ = 0;
    }
    return false;
  }
  // The broker ends at once, as in a power cut: what it had not saved is lost.
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    rigtest::WaitExit(pid_);
    pid_ = -1;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    rigtest::WaitExit(pid_);
    pid_ = -1;
  }

  // mosquitto_pub: one message, QoS 1.
  bool Publish(const std::string& topic, const std::string& payload, bool retained = true) const {
    std::vector<std::string> args = {testtools::FindTool("mosquitto_pub"),
                                     "-h",
                                     "127.0.0.1",
                                     "-p",
                                     std::to_string(port_),
                                     "-q",
                                     "1",
                                     "-t",
                                     topic,
                                     "-m",
                                     payload};
    if (retained) args.push_back("-r");
    const pid_t pid = rigtest::Spawn(args);
    return pid > 0 && rigtest::WaitExit(pid) == 0;
  }
  // The retained message of a topic ("" when there is none).
  std::string Retained(const std::string& topic) const {
    const std::filesystem::path out = dir_ / "sub.out";
    const std::string cmd = testtools::FindTool("mosquitto_sub") + " -h 127.0.0.1 -p " +
                            std::to_string(port_) + " -t '" + topic + "' -C 1 -W 2 --retained-only > '" +
                            out.string() + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) return "";
    std::ifstream in(out);
    std::string line;
    std::getline(in, line);
    return line;
  }

 private:
  bool Spawn() {
    const std::filesystem::path conf = dir_ / "mosquitto.conf";
    std::ofstream out(conf);
    const passwd* me = getpwuid(getuid());
    out << "listener " << port_ << " 127.0.0.1\n"
        << tls_ << "allow_anonymous true\n"
        << "persistence true\n"
        << "persistence_location " << dir_.string() << "/\n"
        << "autosave_interval 60\n"
        << "log_dest none\n";
    if (me != nullptr) out << "user " << me->pw_name << "\n";
    out.close();
    // Its output to nothing: run as root it warns about that on every start.
    const std::string tool = Mosquitto(), config = conf.string();
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("-c"),
                    const_cast<char*>(config.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&pid_, tool.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) pid_ = -1;
    return spawned == 0;
  }
  bool Alive() { return testtools::ChildAlive(pid_); }

  std::filesystem::path dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string tls_;
};

}  // namespace brokertest
