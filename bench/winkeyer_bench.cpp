// How fast Esc reaches a WinKeyer: the logger's WinKeyer thread on one end
// of a pty pair, a minimal keyer on the other (it answers host open and
// timestamps every byte it reads, waiting in poll), the real keyer thread
// handing text over; each round queues a message, lets it start, aborts it
// as Esc does and measures from the abort call to the clear-buffer byte (0Ah)
// on the line. Prints p50, p99 and max in microseconds.
//
//   winkeyer_bench [ROUNDS]     (default 500)
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "logger/keyer/winkeyer.h"
#include "logger/log/parameters.h"
#include "platform/ports.h"
#include "platform/sysclock.h"
#include "platform/timer.h"

namespace {

std::atomic<std::int64_t> g_clear_ns{0};
std::atomic<bool> g_stop{false};

// The keyer's end: host open answered, every 0Ah timestamped.
void Keyer(int master) {
  // The measuring end at real-time priority where allowed, so its own wake-up is not what is measured.
  const struct sched_param priority = {40};
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  bool admin = false;
  while (!g_stop) {
    struct pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    std::uint8_t bytes[256];
    const ssize_t n = read(master, bytes, sizeof bytes);
    const std::int64_t now = sysclock::MonotonicNs();
    for (ssize_t i = 0; i < n; ++i) {
      if (admin && bytes[i] == 0x02) {
        const std::uint8_t version = 23;
        [[maybe_unused]] const ssize_t w = write(master, &version, 1);
      }
      admin = bytes[i] == 0x00;
      if (bytes[i] == 0x0A && g_clear_ns.load() == 0) g_clear_ns.store(now);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::puts("no pty");
    return 1;
  }
  const std::string device = ptsname(master);
  std::thread keyer(Keyer, master);

  ResetParameters();
  ResetKeyer();
  ports::ConfigureFromText("COM1=winkeyer:" + device + "\n");
  SetKeyPort(0x3F8 + 4);
  SelectSerialFamily();
  StartKeyerDevices();
  for (int i = 0; i < 200 && textkeyer::TakeNote() != "WinKeyer: connected"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  timer::SetRealTime(true);
  InstallKeyer();

  std::vector<double> us;
  for (int r = 0; r < rounds; ++r) {
    AppendToCwBuffer("CQ TEST PA0ZZZ");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_clear_ns.store(0);
    const std::int64_t start = sysclock::MonotonicNs();
    AbortSending();
    for (int i = 0; i < 100000 && g_clear_ns.load() == 0; ++i) std::this_thread::yield();
    if (g_clear_ns.load() != 0) us.push_back(static_cast<double>(g_clear_ns.load() - start) / 1000.0);
    ClearCwBuffer();
  }
  RemoveKeyer();
  timer::SetRealTime(false);
  winkeyer::Stop();
  g_stop = true;
  keyer.join();
  ports::Release();
  if (us.empty()) {
    std::puts("no clear-buffer byte seen");
    return 1;
  }
  std::sort(us.begin(), us.end());
  const auto at = [&](double q) {
    return us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))];
  };
  std::printf("Esc to the WinKeyer's clear-buffer byte on the line, %zu of %d rounds (%s)\n", us.size(),
              rounds, timer::PriorityNote().c_str());
  std::printf("  p50 %.0f us   p99 %.0f us   max %.0f us\n", at(0.50), at(0.99), us.back());
  return 0;
}
