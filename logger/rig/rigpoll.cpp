// The rig's poll thread; see rigpoll.h.
#include "logger/rig/rigpoll.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "logger/rig/rigclient.h"
#include "logger/rig/rigreply.h"
#include "platform/wakeup.h"

namespace rig {

namespace {

// Made by StartRig and borrowed by the thread, which uses the address and the pipe's read end
// until it returns; StopRig therefore deletes it after the join.
struct Poller {
  portfile::RigAddress address;
  int stop_pipe[2] = {-1, -1};
  std::thread thread;
};

std::mutex g_mutex;
RigReading g_reading;        // guarded by g_mutex
Poller* g_poller = nullptr;  // foreground only

// Publishes a new reading when it differs from the last; wakes the foreground.
void Publish(Link link, std::uint64_t hz, const std::string& mode, const std::string& problem) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An unchanged answer returns here without a wake-up, so polling a radio that stands still
    // does not disturb the foreground.
    if (g_reading.link == link && g_reading.hz == hz && g_reading.mode == mode &&
        g_reading.problem == problem)
      return;
    // Counts the step into kDown, not the state: a retry that fails with another reason is
    // published but adds nothing.
    if (link == Link::kDown && g_reading.link != Link::kDown) ++g_reading.downs;
    g_reading.link = link;
    g_reading.hz = hz;
    g_reading.mode = mode;
    g_reading.problem = problem;
    ++g_reading.serial;
  }
  // Called outside the locked block, so the mutex is free again when the foreground comes for the
  // reading.
  wakeup::Wake();
}

// Sleeps, unless the stop pipe becomes readable first; false when stopping.
bool Pause(int stop_fd, int ms) {
  struct pollfd fd = {stop_fd, POLLIN, 0};
  for (;;) {
    const int r = poll(&fd, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // Zero means the time ran out; a readable pipe or a failed poll gives false, and Run then ends
    // the thread.
    return r == 0;
  }
}

std::string Why(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNoAnswer:
      return "no answer";
    case Outcome::kClosed:
      return "connection lost";
    case Outcome::kGarbage:
      return "answer not understood";
    case Outcome::kOk:
    case Outcome::kCancelled:
      break;
  }
  return "";
}

// One reading: frequency, then mode. Outcome kOk with both filled.
Outcome Poll(RigConnection& rig, std::uint64_t* hz, std::string* mode) {
  std::vector<std::string> lines;
  Outcome got = rig.Query("f", 1, kTimeoutMs, &lines);
  if (got != Outcome::kOk) return got;
  const std::optional<std::uint64_t> f = lines.empty() ? std::nullopt : ParseFrequency(lines[0]);
  if (!f) return Outcome::kGarbage;
  got = rig.Query("m", 2, kTimeoutMs, &lines);
  if (got != Outcome::kOk) return got;
  // The second line of the answer is not used, but it has to be read, or it would be taken for the
  // answer to the next "f".
  const std::optional<std::string> m = lines.size() == 2 ? ParseModeName(lines[0]) : std::nullopt;
  if (!m) return Outcome::kGarbage;
  *hz = *f;
  *mode = *m;
  return Outcome::kOk;
}

void Run(Poller* poller) {
  const int stop_fd = poller->stop_pipe[0];
  RigConnection rig(stop_fd);
  for (;;) {
    if (!rig.IsOpen()) {
      std::string why;
      if (!rig.Open(poller->address.host, poller->address.port, kTimeoutMs, &why)) {
        Publish(Link::kDown, 0, "", why);
        if (!Pause(stop_fd, kRetryIntervalMs)) return;
        continue;
      }
    }
    std::uint64_t hz = 0;
    std::string mode;
    const Outcome got = Poll(rig, &hz, &mode);
    if (got == Outcome::kCancelled) return;
    if (got != Outcome::kOk) {
      // Drops the connection together with any late reply, which could otherwise pass for the
      // answer to a later command; the loop then opens a new one.
      rig.Close();
      Publish(Link::kDown, 0, "", Why(got));
      if (!Pause(stop_fd, kRetryIntervalMs)) return;
      continue;
    }
    Publish(Link::kUp, hz, mode, "");
    if (!Pause(stop_fd, kPollIntervalMs)) return;
  }
}

}  // namespace

void StartRig(const portfile::RigAddress& address) {
  StopRig();
  auto* poller = new Poller;
  poller->address = address;
  // Non-blocking, so StopRig's write cannot hang; close-on-exec, so a program executed from this
  // process does not inherit the pipe.
  if (pipe2(poller->stop_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    delete poller;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old serial and downs are read before the assignment replaces them; the raised downs lets
    // FollowRig see a new failure.
    g_reading = RigReading{Link::kDown,        0, "", "no pipe for the poll thread", g_reading.serial + 1,
                           g_reading.downs + 1};
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Set before the thread starts; done afterwards, it could overwrite the thread's first
    // reading.
    g_reading = RigReading{Link::kWait, 0, "", "", g_reading.serial + 1, 0};
  }
  g_poller = poller;
  poller->thread = std::thread(Run, poller);
}

void StopRig() {
  Poller* poller = g_poller;
  if (poller == nullptr) return;
  g_poller = nullptr;
  const char byte = 1;
  // The byte ends the thread's waits, the join follows, and the pipe and the Poller are released
  // last, since the thread uses both until it returns.
  [[maybe_unused]] const ssize_t n = write(poller->stop_pipe[1], &byte, 1);
  poller->thread.join();
  close(poller->stop_pipe[0]);
  close(poller->stop_pipe[1]);
  delete poller;
  // Locked after the join, not before: the thread may need the mutex in Publish to finish. Once it
  // is gone, nothing overwrites kOff.
  std::lock_guard<std::mutex> lock(g_mutex);
  g_reading = RigReading{Link::kOff, 0, "", "", g_reading.serial + 1, g_reading.downs};
}

bool RigStarted() { return g_poller != nullptr; }

void WaitForFirstReading(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (CurrentRigReading().link == Link::kWait && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

RigReading CurrentRigReading() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_reading;
}

std::string RigAddressText() {
  if (g_poller == nullptr) return "";
  const portfile::RigAddress& a = g_poller->address;
  // An IPv6 host has colons of its own, so it is put in brackets: "::1" with port 4532 gives
  // "[::1]:4532".
  const bool v6 = a.host.find(':') != std::string::npos;
  return (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

}  // namespace rig
