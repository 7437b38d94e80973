// How exactly the keyer keys: sends a 60-character message through a
// simulated serial port with the real keyer thread (InstallKeyer, 200.30 Hz),
// decodes the text back from the recorded DTR changes, and reports how far
// each line change lies behind its tick of the ideal 200.30 Hz grid (p50,
// p99, max in microseconds), how many ticks came a whole tick or more late,
// how many grid points were lost (missed), how many key intervals are a tick
// off their length in ticks, plus the process's CPU while sending and while
// idle with the keyer installed, and how much of its stack the keyer thread
// used.
//
//   keyer_bench [--quick] [--ways LIST] [--loads LIST] [--no-lock]
//
// --ways: how the keyer thread asks for real-time priority, any of any,
//   direct, rtkit, none (default "any,none"); rtkit needs a RealtimeKit on
//   the system bus (DBUS_SYSTEM_BUS_ADDRESS picks another bus); as root,
//   bench/with_rtkit.sh keyer_bench --ways rtkit runs one privately.
// --loads: none; cpu (two spinning processes per core); all (cpu, plus two
//   processes that fill and free 1 GiB of memory each and two that write and
//   fsync 256 MiB files) (default "none,cpu,all"). The workers are this
//   program started again, so the process's own CPU figure stays its own.
// --no-lock: leave memory unlocked (otherwise as the logger does at start).
// --quick sends 12 characters instead of 60.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "logger/keyer/keyer.h"
#include "platform/memlock.h"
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

extern "C" char** environ;

// The grid: the deadline of the first tick the sequencer ran in. Per tick
// with a line change: its grid number; per tick: how late it started.
// Reserved before a run, so no tick allocates.
std::int64_t g_grid_ns = 0;
std::vector<std::int64_t> g_change_index;
std::int64_t g_late_ticks = 0;
void TimedSequencerStep() REQUIRES(timer::keyer_lock) {
  if (g_grid_ns == 0) g_grid_ns = timer::TickDeadlineNs();
  if (monotonic::NowNs() - timer::TickDeadlineNs() >= static_cast<std::int64_t>(kTickNs)) ++g_late_ticks;
  const int before = PortIn(kCom1Mcr) & 1;
  SequencerStep();
  if ((PortIn(kCom1Mcr) & 1) != before && g_change_index.size() < g_change_index.capacity())
    g_change_index.push_back(timer::TickIndex());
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

// Page faults (minor, major) of one thread of this process, from its stat line.
struct Faults {
  long long minor = 0, major = 0;
};
Faults ThreadFaults(int tid) {
  Faults f;
  FILE* in = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), "re");
  if (in == nullptr) return f;
  char line[1024];
  if (std::fgets(line, sizeof line, in) != nullptr) {
    // Fields after the name: state(3) ppid pgrp session tty tpgid flags minflt(10) cminflt majflt(12).
    if (const char* p = std::strrchr(line, ')'))
      std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %lld %*u %lld", &f.minor, &f.major);
  }
  std::fclose(in);
  return f;
}

struct Result {
  double p50_us, p99_us, max_us, send_cpu_pct, idle_cpu_pct;
  std::size_t changes;
  std::int64_t late_ticks, missed, off_intervals;
  bool decoded;
  Faults keyer_faults;  // of the keyer thread, from the first key to 2 s after the last
};

Result SendOnce(int wpm, std::string_view message) {
  ports::ClearRecorded();
  {
    timer::Guard guard;
    LockedKeyer().CwSpeed = static_cast<std::uint8_t>(wpm);
  }
  ApplySpeed(static_cast<std::uint8_t>(wpm));
  const ElementLengths lengths = CurrentElementLengths();
  {
    timer::Guard guard;
    g_grid_ns = 0;
    g_late_ticks = 0;
    g_change_index.clear();
    g_change_index.assign(4096, 0);  // touched here, so the keyer thread never faults on it
    g_change_index.clear();
  }
  timer::SetVector(UserVector(), TimedSequencerStep);
  const std::uint64_t missed0 = timer::Stats().missed;

  const int tid = timer::KeyerThreadId();
  const Faults faults0 = ThreadFaults(tid);
  const double cpu0 = CpuSeconds(), t0 = NowS();
  AppendToCwBuffer(message);
  while (!CwBufferEmpty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double cpu1 = CpuSeconds(), t1 = NowS();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double cpu2 = CpuSeconds(), t2 = NowS();
  const Faults faults1 = ThreadFaults(tid);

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
  // An interval whose length in ticks (by the clock) is not the number of
  // grid points between the ticks that made its two changes.
  std::int64_t off = 0;
  std::vector<std::int64_t> index;
  {
    timer::Guard guard;
    index = g_change_index;
  }
  for (std::size_t i = 1; i < changes.size() && i < index.size(); ++i) {
    const double dt = static_cast<double>(changes[i].monotonic_ns - changes[i - 1].monotonic_ns);
    if (std::llround(dt / kTickNs) != index[i] - index[i - 1]) ++off;
  }
  std::int64_t late = 0;
  {
    timer::Guard guard;
    late = g_late_ticks;
  }
  return {at(0.50),
          at(0.99),
          distance.empty() ? 0.0 : distance.back(),
          100.0 * (cpu1 - cpu0) / (t1 - t0),
          100.0 * (cpu2 - cpu1) / (t2 - t1),
          changes.size(),
          late,
          static_cast<std::int64_t>(timer::Stats().missed - missed0),
          off,
          decoded == message,
          {faults1.minor - faults0.minor, faults1.major - faults0.major}};
}

// The load workers, run as this program with --worker KIND.
[[noreturn]] void Worker(std::string_view kind) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive the benchmark
  if (kind == "vm") {
    constexpr std::size_t kBytes = std::size_t{1} << 30;
    for (;;) {
      void* p = mmap(nullptr, kBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) _exit(1);
      for (std::size_t i = 0; i < kBytes; i += 4096) static_cast<volatile char*>(p)[i] = 1;
      munmap(p, kBytes);
    }
  }
  if (kind == "hdd") {
    constexpr std::size_t kFileBytes = std::size_t{256} << 20;
    static char block[1 << 20] = {1};
    const std::string name = "keyer_bench_hdd." + std::to_string(getpid());
    for (;;) {
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) _exit(1);
      for (std::size_t done = 0; done < kFileBytes; done += sizeof block)
        if (write(fd, block, sizeof block) < 0) break;
      fsync(fd);
      close(fd);
      unlink(name.c_str());
    }
  }
  volatile unsigned long x = 0;
  for (;;) x = x + 1;
}

pid_t Spawn(const char* self, const char* kind) {
  char arg1[] = "--worker";
  std::string k = kind;
  char* argv[] = {const_cast<char*>(self), arg1, k.data(), nullptr};
  pid_t pid = -1;
  return posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

std::vector<pid_t> StartLoad(const char* self, std::string_view load) {
  std::vector<pid_t> children;
  if (load == "none") return children;
  const unsigned n = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < 2 * n; ++i) children.push_back(Spawn(self, "cpu"));
  if (load == "all")
    for (const char* kind : {"vm", "vm", "hdd", "hdd"}) children.push_back(Spawn(self, kind));
  return children;
}

void StopLoad(const std::vector<pid_t>& children) {
  for (pid_t pid : children)
    if (pid > 0) kill(pid, SIGKILL);
  for (pid_t pid : children)
    if (pid > 0) waitpid(pid, nullptr, 0);
  std::system("rm -f keyer_bench_hdd.*");
}

std::vector<std::string> Split(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    out.emplace_back(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return out;
}

timer::PriorityWays WaysOf(std::string_view name) {
  if (name == "any") return timer::PriorityWays::kAny;
  if (name == "direct") return timer::PriorityWays::kDirect;
  if (name == "rtkit") return timer::PriorityWays::kRealtimeKit;
  return timer::PriorityWays::kNone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--worker") Worker(argv[2]);
  bool quick = false, lock = true;
  std::string ways = "any,none", loads = "none,cpu,all";
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--quick") quick = true;
    if (a == "--no-lock") lock = false;
    if (a == "--ways" && i + 1 < argc) ways = argv[++i];
    if (a == "--loads" && i + 1 < argc) loads = argv[++i];
  }
  const std::string_view message = kMessage.substr(0, quick ? 12 : 60);
  std::printf("%s\n", lock ? memlock::LockProcessMemory().c_str() : "memory: not locked (--no-lock)");
  ports::ConfigureFromText("COM1=sim\n", "/dev", 1 << 16);  // the whole message, 2 s idle included
  sidetone::PlayInto(nullptr);                              // the tone only recorded
  ResetKeyer();
  SetKeyPort(kCom1Mcr);
  SelectSerialFamily();
  std::printf("message (%zu characters): \"%.*s\"\n", message.size(), static_cast<int>(message.size()),
              message.data());
  std::printf("%-4s %-5s %-7s %7s %8s %8s %9s %6s %6s %6s %9s %9s %-7s %s\n", "wpm", "load", "ways",
              "changes", "p50 us", "p99 us", "max us", "late", "lost", "off", "send cpu%", "idle cpu%",
              "decoded", "keyer faults min/maj");
  for (const std::string& way : Split(ways)) {
    for (const std::string& load : Split(loads)) {
      timer::AskRealTimePriority(WaysOf(way));
      timer::SetRealTime(true);
      InstallKeyer();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      const std::string note = timer::PriorityNote();
      const std::vector<pid_t> children = StartLoad(argv[0], load);
      std::this_thread::sleep_for(std::chrono::milliseconds(load == "all" ? 2000 : 200));
      for (int wpm : {22, 35}) {
        const Result r = SendOnce(wpm, message);
        std::printf("%-4d %-5s %-7s %7zu %8.1f %8.1f %9.1f %6lld %6lld %6lld %9.3f %9.3f %-7s %lld/%lld\n",
                    wpm, load.c_str(), way.c_str(), r.changes, r.p50_us, r.p99_us, r.max_us,
                    static_cast<long long>(r.late_ticks), static_cast<long long>(r.missed),
                    static_cast<long long>(r.off_intervals), r.send_cpu_pct, r.idle_cpu_pct,
                    r.decoded ? "yes" : "NO", r.keyer_faults.minor, r.keyer_faults.major);
        std::fflush(stdout);
      }
      StopLoad(children);
      AbortSending();
      ReleaseSerialLines();
      RemoveKeyer();
      timer::SetRealTime(false);
      const timer::StackUse stack = timer::LastStackUse();
      std::printf("     (%s; keyer stack: %zu of %zu bytes used)\n", note.c_str(), stack.used, stack.size);
    }
  }
  const timer::TickStats s = timer::Stats();
  std::printf("ticks raised %llu, missed %llu, wake-ups %llu\n", static_cast<unsigned long long>(s.raised),
              static_cast<unsigned long long>(s.missed), static_cast<unsigned long long>(s.wakeups));
  ports::Release();
  return 0;
}
