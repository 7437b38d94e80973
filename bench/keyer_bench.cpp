// How exactly the keyer keys: sends a 60-character message through a
// simulated serial port with the real keyer thread (InstallKeyer, 200.30 Hz),
// decodes the text back from the recorded DTR changes, and reports how far
// each line change lies behind its tick of the ideal 200.30 Hz grid (p50,
// p99, max in microseconds), plus the process's CPU while sending and while
// idle with the keyer installed.
//
//   keyer_bench [--quick]
//
// Runs 22 and 35 WPM, with no load and with every core loaded (one spinning
// child process per core, so the process's own CPU figure stays its own),
// with and without real-time priority for the keyer thread. --quick sends
// 12 characters instead of 60.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "logger/keyer/keyer.h"
#include "platform/monotonic.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/sysclock.h"
#include "platform/timer.h"

namespace {

constexpr std::uint16_t kCom1Mcr = 0x3F8 + 4;
constexpr double kTickNs = 5957.0 * 1e9 / 1193182.0;  // 4,992,508.5 ns
constexpr std::string_view kMessage = "CQ TEST PA0ZZZ PA0ZZZ 5NN 042 TU QRZ? ABCDEFGHIJKLMN 1234567890";
static_assert(kMessage.size() >= 60);

// The grid: the deadline of the first tick the sequencer ran in.
std::int64_t g_grid_ns = 0;
void TimedSequencerStep() REQUIRES(timer::keyer_lock) {
  if (g_grid_ns == 0) g_grid_ns = timer::TickDeadlineNs();
  SequencerStep();
}

double CpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

double NowS() { return static_cast<double>(monotonic::NowNs()) * 1e-9; }

// Down and up times in fast ticks back to text, with thresholds halfway
// between the lengths the element rule gives.
std::string Decode(const std::vector<ports::Change>& changes, const ElementLengths& l) {
  const double dot = l.DotTicks, dash = l.DashTicks;
  const double elem_gap = l.GapTicks + 2, char_gap = l.CharGapTicks + 3, word_gap = char_gap + l.GapTicks + 2;
  // Fast ticks are 11 for 10 keyer ticks.
  auto ticks = [](std::int64_t ns) { return static_cast<double>(ns) / kTickNs * 10.0 / 11.0; };
  std::string text, pattern;
  auto flush = [&] {
    if (pattern.empty()) return;
    char found = '*';
    for (char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?="))
      if (MorsePattern(c) == pattern) found = c;
    text += found;
    pattern.clear();
  };
  for (std::size_t i = 1; i < changes.size(); ++i) {
    const double d = ticks(changes[i].monotonic_ns - changes[i - 1].monotonic_ns);
    if (changes[i - 1].value & 1) {
      pattern += d < (dot + dash) / 2 ? '.' : '-';
    } else if (d > (elem_gap + char_gap) / 2) {
      flush();
      if (d > (char_gap + word_gap) / 2) text += ' ';
    }
  }
  flush();
  return text;
}

struct Result {
  double p50_us, p99_us, max_us, send_cpu_pct, idle_cpu_pct;
  std::size_t changes;
  bool decoded;
};

Result SendOnce(int wpm, std::string_view message) {
  ports::ClearRecorded();
  {
    timer::Guard guard;
    LockedKeyer().CwSpeed = static_cast<std::uint8_t>(wpm);
  }
  ApplySpeed(static_cast<std::uint8_t>(wpm));
  const ElementLengths lengths = CurrentElementLengths();
  g_grid_ns = 0;
  timer::SetVector(UserVector(), TimedSequencerStep);

  const double cpu0 = CpuSeconds(), t0 = NowS();
  AppendToCwBuffer(message);
  while (!CwBufferEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double cpu1 = CpuSeconds(), t1 = NowS();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpu2 = CpuSeconds(), t2 = NowS();

  // Line changes only (every tick of an element writes the same value again).
  std::vector<ports::Change> changes;
  int last = -1;
  for (const ports::Change& c : ports::Recorded(kCom1Mcr)) {
    if ((c.value & 1) != last) changes.push_back(c);
    last = c.value & 1;
  }
  std::vector<double> distance;
  for (const ports::Change& c : changes) {
    const double off = static_cast<double>(c.monotonic_ns - g_grid_ns);
    distance.push_back((off - std::floor(off / kTickNs) * kTickNs) / 1000.0);
  }
  std::sort(distance.begin(), distance.end());
  auto at = [&](double q) {
    return distance.empty()
               ? 0.0
               : distance[static_cast<std::size_t>(q * static_cast<double>(distance.size() - 1))];
  };
  const std::string decoded = Decode(changes, lengths);
  return {at(0.50),
          at(0.99),
          distance.empty() ? 0.0 : distance.back(),
          100.0 * (cpu1 - cpu0) / (t1 - t0),
          100.0 * (cpu2 - cpu1) / (t2 - t1),
          changes.size(),
          decoded == message};
}

std::vector<pid_t> StartLoad() {
  std::vector<pid_t> children;
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < n; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      volatile unsigned long x = 0;
      for (;;) x = x + 1;
    }
    if (pid > 0) children.push_back(pid);
  }
  return children;
}

void StopLoad(const std::vector<pid_t>& children) {
  for (pid_t pid : children) kill(pid, SIGKILL);
  for (pid_t pid : children) waitpid(pid, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::string_view(argv[1]) == "--quick";
  const std::string_view message = kMessage.substr(0, quick ? 12 : 60);
  ports::ConfigureFromText("COM1=sim\n");
  sidetone::UseRecorder(true);
  ResetKeyer();
  SetKeyPort(kCom1Mcr);
  SelectSerialFamily();
  std::printf("message (%zu characters): \"%.*s\"\n", message.size(), static_cast<int>(message.size()),
              message.data());
  std::printf("%-4s %-6s %-10s %8s %8s %8s %8s %10s %10s %s\n", "wpm", "load", "priority", "changes",
              "p50 us", "p99 us", "max us", "send cpu%", "idle cpu%", "decoded");
  for (bool realtime : {true, false}) {
    for (bool load : {false, true}) {
      timer::AskRealTimePriority(realtime ? timer::PriorityWays::kAny : timer::PriorityWays::kNone);
      timer::SetRealTime(true);
      InstallKeyer();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const std::string note = timer::PriorityNote();
      const std::vector<pid_t> children = load ? StartLoad() : std::vector<pid_t>{};
      for (int wpm : {22, 35}) {
        const Result r = SendOnce(wpm, message);
        std::printf("%-4d %-6s %-10s %8zu %8.1f %8.1f %8.1f %10.3f %10.3f %s\n", wpm, load ? "all" : "none",
                    realtime ? "asked rt" : "normal", r.changes, r.p50_us, r.p99_us, r.max_us, r.send_cpu_pct,
                    r.idle_cpu_pct, r.decoded ? "yes" : "NO");
        std::fflush(stdout);
      }
      StopLoad(children);
      AbortSending();
      ReleaseSerialLines();
      RemoveKeyer();
      timer::SetRealTime(false);
      std::printf("     (%s)\n", note.c_str());
    }
  }
  const timer::TickStats s = timer::Stats();
  std::printf("ticks raised %llu, missed %llu, wake-ups %llu\n", static_cast<unsigned long long>(s.raised),
              static_cast<unsigned long long>(s.missed), static_cast<unsigned long long>(s.wakeups));
  ports::Release();
  return 0;
}
