// How punctual the keyer thread is: runs it at 200.30 Hz (reload 5957) with a
// handler shaped like the logger's (ten keyer ticks of eleven, the eleventh to
// the BIOS handler) and measures each tick's lateness, the handler's start
// minus its grid deadline.
//
// Two phases per run:
//   busy keyer - every tick has work and wakes the thread; lateness over
//                every tick.
//   idle keyer - only the user ticks have work: the thread sleeps past the
//                others; lateness over those, plus CPU use and wake-ups.
//
//   timer_bench [--seconds N] [--load] [--no-rt] [--all]
// --load spins one busy thread per core meanwhile; --no-rt keeps the thread at
// normal priority; --all runs the four combinations one after the other.
// MORLIK_BENCH_SECONDS sets the default length of a phase (20 s).
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/monotonic.h"
#include "platform/timer.h"

namespace {

struct Options {
  double seconds = 20;
  bool load = false;
  bool realtime = true;
  bool all = false;
};

// ---- the measured handlers (keyer thread, under the keyer lock) ----------

std::vector<std::int64_t> g_lateness;  // reserved before the run: no allocation in a tick
bool g_record_every_tick = true;
int g_divider = 0;

void Record() REQUIRES(timer::keyer_lock) {
  if (g_lateness.size() < g_lateness.capacity())
    g_lateness.push_back(monotonic::NowNs() - timer::TickDeadlineNs());
}

void KeyerTick() REQUIRES(timer::keyer_lock) {
  if (g_record_every_tick) Record();
  if (++g_divider > 10) {
    g_divider = 0;
    timer::BiosTimerTick();
  }
}

void UserTick() REQUIRES(timer::keyer_lock) {
  if (!g_record_every_tick) Record();
}

// Idle: the keyer ticks before the next user tick are quiet, counted at once.
std::atomic<bool> g_idle{false};
std::int64_t QuietTicks() REQUIRES(timer::keyer_lock) {
  return g_idle.load(std::memory_order_relaxed) ? 10 - g_divider : 0;
}
void SkipQuietTicks(std::int64_t n) REQUIRES(timer::keyer_lock) { g_divider += static_cast<int>(n); }

// ---- what the system says about the keyer thread -------------------------

std::int64_t ThreadCpuNs(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  std::int64_t run_ns = 0;
  in >> run_ns;
  return run_ns;
}

long VoluntarySwitches(int tid) {
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  return 0;
}

std::int64_t ProcessCpuNs() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1'000'000'000LL +
         (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1'000LL;
}

double Us(std::int64_t ns) { return static_cast<double>(ns) / 1000.0; }

void PrintLateness(std::vector<std::int64_t> v) {
  if (v.empty()) {
    std::printf("no ticks");
    return;
  }
  std::sort(v.begin(), v.end());
  const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))]; };
  std::printf("lateness us p50 %.1f p99 %.1f max %.1f (%zu ticks)", Us(at(0.50)), Us(at(0.99)), Us(v.back()),
              v.size());
}

// ---- one phase ------------------------------------------------------------

void RunPhase(bool idle, const Options& opt) {
  g_idle = idle;
  g_record_every_tick = !idle;
  g_lateness.clear();
  g_lateness.reserve(static_cast<std::size_t>(opt.seconds * 210) + 100);
  g_divider = 0;
  timer::SetVector(0x08, KeyerTick);
  timer::SetVector(0x1C, UserTick);
  timer::WriteReloadByte(0x45);
  timer::WriteReloadByte(0x17);
  const int tid = timer::KeyerThreadId();
  // Let the thread start before measuring.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  timer::Lock();
  g_lateness.clear();
  timer::Unlock();
  const timer::TickStats start = timer::Stats();
  const std::int64_t thread_cpu0 = ThreadCpuNs(tid);
  const long switches0 = VoluntarySwitches(tid);
  const std::int64_t t0 = monotonic::NowNs();
  const std::int64_t proc_cpu0 = ProcessCpuNs();
  std::this_thread::sleep_for(std::chrono::duration<double>(opt.seconds));
  const std::int64_t elapsed = monotonic::NowNs() - t0;
  const std::int64_t proc_cpu = ProcessCpuNs() - proc_cpu0;
  const std::int64_t thread_cpu = ThreadCpuNs(tid) - thread_cpu0;
  const long switches = VoluntarySwitches(tid) - switches0;
  const timer::TickStats end = timer::Stats();
  timer::Lock();
  std::vector<std::int64_t> lateness = g_lateness;
  timer::Unlock();
  timer::WriteReloadByte(0xFF);
  timer::WriteReloadByte(0xFF);

  const double secs = static_cast<double>(elapsed) / 1e9;
  std::printf("  %s keyer: ", idle ? "idle" : "busy");
  PrintLateness(std::move(lateness));
  std::printf(", %s", idle ? "user ticks only" : "every tick");
  std::printf(
      "\n    ticks %llu, missed %llu; keyer thread cpu %.3f%% of a core, wake-ups %.1f/s (%.1f/s "
      "voluntary switches)",
      static_cast<unsigned long long>(end.raised - start.raised),
      static_cast<unsigned long long>(end.missed - start.missed), 100.0 * thread_cpu / elapsed,
      (end.wakeups - start.wakeups) / secs, switches / secs);
  if (!opt.load) std::printf("; process cpu %.3f%% of a core", 100.0 * proc_cpu / elapsed);
  std::printf("\n");
}

// ---- load -----------------------------------------------------------------

std::atomic<bool> g_spin{false};
void Spin() {
  volatile std::uint64_t x = 0;
  while (g_spin.load(std::memory_order_relaxed)) x = x + 1;
}

void RunConfig(const Options& opt) {
  timer::AskRealTimePriority(opt.realtime ? timer::PriorityWays::kAny : timer::PriorityWays::kNone);
  std::vector<std::thread> load;
  if (opt.load) {
    g_spin = true;
    const unsigned n = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) load.emplace_back(Spin);
  }
  std::printf("%s, %s, %.0f s per phase\n", opt.load ? "every core loaded" : "no load",
              opt.realtime ? "real-time asked for" : "normal priority", opt.seconds);
  RunPhase(false, opt);
  std::printf("  %s\n", timer::PriorityNote().c_str());
  RunPhase(true, opt);
  g_spin = false;
  for (auto& t : load) t.join();
  std::fflush(stdout);
}

Options ParseOptions(int argc, char** argv) {
  Options opt;
  if (const char* env = std::getenv("MORLIK_BENCH_SECONDS")) opt.seconds = std::atof(env);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      opt.seconds = std::atof(argv[++i]);
    } else if (arg == "--load") {
      opt.load = true;
    } else if (arg == "--no-rt") {
      opt.realtime = false;
    } else if (arg == "--all") {
      opt.all = true;
    } else {
      std::fprintf(stderr, "usage: timer_bench [--seconds N] [--load] [--no-rt] [--all]\n");
      std::exit(2);
    }
  }
  if (opt.seconds <= 0) opt.seconds = 20;
  return opt;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = ParseOptions(argc, argv);
  timer::ResetVectors();
  timer::SetIdleHooks(QuietTicks, SkipQuietTicks);
  timer::SetRealTime(true);
  if (!opt.all) {
    RunConfig(opt);
  } else {
    for (bool load : {false, true}) {
      for (bool rt : {false, true}) {
        opt.load = load;
        opt.realtime = rt;
        RunConfig(opt);
      }
    }
  }
  timer::Stop();
  return 0;
}
