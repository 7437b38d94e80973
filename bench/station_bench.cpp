// The station network on loopback, against a private mosquitto started here
// (127.0.0.1, a free port, its own folder under /tmp, ended when the bench
// ends). This process is computer B on the headless backend; a plain
// libmosquitto client plays the other computers.
//
//   latency  a QSO published by A (as A's logger does right after Enter) to
//            the QSO counted on B (merged, tallies rebuilt, statistics
//            drawn): p50 and p99 over 1000 QSOs
//   join     B joins a station whose seven other computers logged a full log (2999 QSOs)
//            each (B's own log is full too): from the start of its
//            network to the merged tallies
//   keyer    the keyer thread's grid lateness (p50, p99, max) over 10 s with
//            the network quiet, and over 10 s while 100 QSOs a second arrive
//            (each merged, recounted and drawn by the foreground)
//   idle     wake-ups per second of B's threads over 5 s with the network on
//            and nothing happening
//
//   station_bench   (needs mosquitto; prints the figures)
#include <mosquitto.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/stationlog.h"
#include "logger/net/stationnet.h"
#include "logger/rules/scoring.h"
#include "platform/headless.h"
#include "platform/monotonic.h"
#include "platform/timer.h"
#include "platform/wakeup.h"
#include "tests/loopback.h"
#include "toolkit/window.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Broker {
  pid_t pid = -1;
  int port = 0;
  std::filesystem::path dir;
  bool Start() {
    dir = std::filesystem::temp_directory_path() / ("morlik-bench-broker-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    port = testtools::FreePort();
    std::ofstream(dir / "mosquitto.conf") << "listener " << port << " 127.0.0.1\nallow_anonymous true\n"
                                          << "log_dest none\nmax_queued_messages 0\n";
    std::string tool = access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "mosquitto";
    std::string conf = (dir / "mosquitto.conf").string();
    char* argv[] = {tool.data(), const_cast<char*>("-c"), conf.data(), nullptr};
    if (posix_spawnp(&pid, tool.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    for (int i = 0; i < 100 && !testtools::Accepts(port); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return testtools::Accepts(port);
  }
  ~Broker() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The other computers: one plain client that publishes their QSOs.
struct Others {
  mosquitto* mosq = nullptr;
  std::atomic<long> acked{0};
  bool Connect(int port) {
    mosquitto_lib_init();
    mosq = mosquitto_new(nullptr, true, this);
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_publish_callback_set(mosq,
                                   [](mosquitto*, void* obj, int) { ++static_cast<Others*>(obj)->acked; });
    if (mosquitto_connect(mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return false;
    return mosquitto_loop_start(mosq) == MOSQ_ERR_SUCCESS;
  }
  void Send(char letter, int nr, const std::string& call, const char* prov) {
    station::StationQso q;
    q.station = letter;
    q.nr = static_cast<std::uint16_t>(nr);
    q.version = 1;
    q.record.Date = "020127";
    q.record.Utc = "1200";
    q.record.Band = BandCode(nr % kBandCount + 1);
    q.record.Mode = ModeCode(nr % kModeCount + 1);
    q.record.Call = call;
    q.record.Rs = "599";
    q.record.Rr = "599";
    q.record.Prov = prov;
    q.record.Points = 1;
    const std::string payload = station::EncodeQso(q);
    const std::string topic = "morlik/BENCH/" + std::string(1, letter) + "/qso/" + std::to_string(nr);
    mosquitto_publish(mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                      true);
  }
  ~Others() {
    if (mosq == nullptr) return;
    mosquitto_disconnect(mosq);
    mosquitto_loop_stop(mosq, false);
    mosquitto_destroy(mosq);
  }
};

constexpr const char* kProvinces[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

// Waits for the network's wake-up (or 1 ms) and services it, as the key wait does.
void ServiceOnce() {
  const int fd = wakeup::Fd();
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 1) > 0) wakeup::Drain();
  }
  net::ServiceNetwork();
}

bool WaitFor(std::size_t count, double seconds) {
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (station::Count() < count) {
    if (Clock::now() > end) return false;
    ServiceOnce();
  }
  return true;
}

// The keyer thread's handler, shaped like the logger's: ten keyer ticks of
// eleven, the eleventh to the BIOS handler; each records its lateness.
std::vector<std::int64_t> g_lateness;  // reserved before the run: no allocation in a tick
int g_divider = 0;
void KeyerTick() REQUIRES(timer::keyer_lock) {
  if (g_lateness.size() < g_lateness.capacity())
    g_lateness.push_back(monotonic::NowNs() - timer::TickDeadlineNs());
  if (++g_divider > 10) {
    g_divider = 0;
    timer::BiosTimerTick();
  }
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Context switches of every thread of this process (voluntary + forced).
long Switches() {
  long total = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream in(task.path() / "status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total += std::atol(line.substr(line.find(':') + 1).c_str());
  }
  return total;
}

void StartStation(const Broker& broker, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  ResetModules();
  SetContestName("BENCH");
  SetQsoCapacity(3001);
  AllocateLog();
  SetEntryRow(1);
  SelectLogWindow();
  portfile::NetSettings s;
  s.host = "127.0.0.1";
  s.port = broker.port;
  s.station = 'B';
  net::LoadStationLog(s);
  net::StartNetwork(s);
}

}  // namespace

int main() {
  Broker broker;
  if (!broker.Start()) {
    std::fprintf(stderr, "station_bench: mosquitto did not start\n");
    return 1;
  }
  const std::filesystem::path home = std::filesystem::current_path();
  headless::Start();
  InitPopups();

  // --- latency -------------------------------------------------------------
  StartStation(broker, broker.dir / "b1");
  while (net::State() != net::NetState::kUp) ServiceOnce();
  Others a;
  if (!a.Connect(broker.port)) return 1;
  std::vector<double> ms;
  constexpr int kQsos = 1000;
  for (int nr = 1; nr <= kQsos; ++nr) {
    const auto t0 = Clock::now();
    a.Send('A', nr, "PA" + std::to_string(nr % 10) + "X" + std::to_string(nr), kProvinces[nr % 12]);
    if (!WaitFor(static_cast<std::size_t>(nr), 5)) {
      std::fprintf(stderr, "station_bench: QSO %d never arrived\n", nr);
      return 1;
    }
    ms.push_back(Ms(Clock::now() - t0));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("latency: A's publish to counted on B, %d QSOs: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", kQsos,
              ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());

  // --- keyer -----------------------------------------------------------------
  timer::SetRealTime(true);
  timer::AskRealTimePriority(timer::PriorityWays::kAny);
  for (bool traffic : {false, true}) {
    constexpr int kSeconds = 10;
    timer::Lock();
    g_lateness.clear();
    g_lateness.reserve(kSeconds * 210 + 100);
    timer::Unlock();
    timer::SetVector(0x08, KeyerTick);
    timer::WriteReloadByte(0x45);
    timer::WriteReloadByte(0x17);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    timer::Lock();
    g_lateness.clear();
    timer::Unlock();
    const auto t0 = Clock::now();
    int sent = 0;
    while (Clock::now() - t0 < std::chrono::seconds(kSeconds)) {
      const int due = static_cast<int>(Ms(Clock::now() - t0) / 10.0);  // one every 10 ms
      while (traffic && sent < due && sent < station::kMaxNr) {
        ++sent;
        a.Send('D', sent, "PD" + std::to_string(sent), kProvinces[sent % 12]);
      }
      ServiceOnce();
    }
    timer::Lock();
    std::vector<std::int64_t> late = g_lateness;
    timer::Unlock();
    timer::WriteReloadByte(0xFF);
    timer::WriteReloadByte(0xFF);
    std::sort(late.begin(), late.end());
    if (late.empty()) continue;
    std::printf("keyer: %s: grid lateness p50 %.1f us, p99 %.1f us, max %.1f us (%zu ticks)\n",
                traffic ? "100 QSOs/s arriving" : "network quiet", late[late.size() / 2] / 1000.0,
                late[late.size() * 99 / 100] / 1000.0, late.back() / 1000.0, late.size());
  }
  timer::SetRealTime(false);

  // --- idle ------------------------------------------------------------------
  {
    const long before = Switches();
    const auto t0 = Clock::now();
    while (Clock::now() - t0 < std::chrono::seconds(5)) {
      const int fd = wakeup::Fd();
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) > 0) {
        wakeup::Drain();
        net::ServiceNetwork();
      }
    }
    // The foreground's own 100 ms poll here is the bench's, not the logger's.
    const long foreground_polls = 50;
    std::printf("idle: %.1f wake-ups/s of the network's threads (all threads less the bench's 10 polls/s)\n",
                static_cast<double>(Switches() - before - foreground_polls) / 5.0);
  }
  net::ResetNetwork();

  // --- join ----------------------------------------------------------------
  constexpr int kPerStation = station::kMaxNr;  // a full log: 2999 QSOs
  const std::string others = "ACDEFGH";
  for (char letter : others)
    for (int nr = 1; nr <= kPerStation; ++nr)
      a.Send(letter, nr, "P" + std::string(1, letter) + std::to_string(nr), kProvinces[nr % 12]);
  // The broker holds them all once each is acknowledged.
  const long total = kQsos + static_cast<long>(others.size()) * kPerStation;
  while (a.acked < total) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The same folder again (so the same computer takes its letter back), without its side file.
  std::filesystem::remove(broker.dir / "b1" / "BENCH.NET");
  StartStation(broker, broker.dir / "b1");
  for (std::uint16_t n = 1; n <= kPerStation; ++n) {
    QsoRecord& r = Slot(n);
    r.Call = "PB" + std::to_string(n);
    r.Band = BandCode(n % kBandCount + 1);
    r.Mode = ModeCode(n % kModeCount + 1);
    r.Prov = kProvinces[n % 12];
    r.Date = "020127";
    r.Utc = "1300";
    r.Points = 1;
  }
  SetNextQso(kPerStation + 1);
  SetCurQso(kPerStation + 1);
  const auto t0 = Clock::now();
  const std::size_t want = others.size() * kPerStation;
  if (!WaitFor(want, 30)) {
    std::fprintf(stderr, "station_bench: only %zu of %zu QSOs arrived\n", station::Count(), want);
    return 1;
  }
  while (!net::Settled()) ServiceOnce();
  const double join_ms = Ms(Clock::now() - t0);
  std::printf("join: %zu QSOs of 7 computers merged, tallies of %zu QSOs built: %.1f ms (score %d)\n", want,
              want + kPerStation, join_ms, Score());
  const auto r0 = Clock::now();
  constexpr int kRecounts = 20;
  for (int i = 0; i < kRecounts; ++i) RecountStation();
  std::printf("recount: the whole station's tallies (%zu QSOs) rebuilt in %.2f ms\n", want + kPerStation,
              Ms(Clock::now() - r0) / kRecounts);
  net::ResetNetwork();
  headless::Stop();
  std::filesystem::current_path(home);
  return 0;
}
