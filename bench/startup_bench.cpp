// The logger's start-up to its first key wait and on to the ready entry line,
// with a full call database (6000 entries), a full log (2999 QSOs: the last
// slot is the entry line's), a notebook and a start set-up in the contest
// folder. Two figures:
//
//   in-process: the process CPU time around RunLogger on the headless
//     backend until it waits for the first key (Google Benchmark);
//   the real program: morlik started on a pty (exec, linking, locking memory,
//     the terminal) until its main thread waits for the first key (blocked
//     in poll() with no timeout after the screen came: the help page), and
//     then, with Esc for the help page and Esc for the clock's question, until
//     the entry line is ready (the keyer thread runs and the main thread
//     sleeps in poll()): CPU time of all its threads (schedstat), wall time
//     from fork, and the peak, resident and locked memory (VmHWM, VmRSS,
//     VmLck) at each of the two moments.
//
//   startup_bench [benchmark options] [--program PATH] [--runs N] [--user NAME] [--ports TEXT] [--map]
//
// --program: the logger (default: ../morlik beside this bench's folder);
// --runs: starts of the real program (default 20); --user: start it as that
// user (from root; RLIMIT_MEMLOCK as a user's login gives it, 8 MiB), with
// real-time priority and memory locking as that user gets them; --ports: the
// real program's port file instead of "COM1=sim" and "LPT1=sim" (each
// simulated port keeps a 64 KiB record of its changes), e.g. "# none"; --map:
// the resident memory per mapping at the last start's ready entry line. With
// STARTUP_BENCH_SMAPS=FILE the last start's /proc/PID/smaps is written there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "contest/qsorecord.h"
#include "logger/app/startup.h"
#include "logger/log/logstore.h"
#include "logger/rules/calldatabase.h"
#include "platform/dossystem.h"
#include "platform/headless.h"
#include "platform/ports.h"

namespace {

constexpr int kQsos = kMaxQsoCapacity - 1;
constexpr const char* kProvinces[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

std::string CallOf(int n) { return "PA" + std::to_string(n % 10) + "A" + std::to_string(n); }

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The contest's files, written once; each start copies them into a folder of its own.
const std::filesystem::path& Files() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "morlik-startbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::filesystem::path d = pattern;
    std::string par;
    for (const char* line : {"PA0ABC", "CW", "JAN", "", "", "SOSB", "1020", "CQ TEST", "",  "TU", "",
                             "",       "",   "",    "", "", "",     "",     "",        "0", "0",  "TRUE"})
      par += std::string(line) + "\r\n";
    WriteText(d / "BENCH.PAR", par);
    std::string log;
    for (int n = 1; n <= kQsos; ++n) {
      QsoRecord r = FreshRecord(static_cast<std::uint16_t>(n));
      r.Date = "010626";
      r.Utc = "1000";
      r.Band = BandCode(n % kBandCount + 1);
      r.Mode = ModeCode(n % kModeCount + 1);
      r.Call = CallOf(n);
      r.Rs = "599";
      r.Rr = "599";
      r.Prov = kProvinces[n % 12];
      r.Points = 1;
      const QsoRecordBytes b = RecordToBytes(r);
      log.append(b.begin(), b.end());
    }
    WriteText(d / "BENCH.LOG", log);
    std::string db = "; the bench's database\r\n";
    for (int n = 1; n <= kDatabaseCapacity; ++n) {
      std::string entry = CallOf(n);
      entry.resize(14, ' ');
      db += entry + kProvinces[n % 12] + "\r\n";
    }
    WriteText(d / "PA_CALL.DAT", db);
    WriteText(d / "DEFAULT.SET",
              "24\r\n0\r\nTRUE\r\nTRUE\r\n600\r\n 1.0000000000E+00\r\n600\r\nFALSE\r\n0\r\nTRUE\r\n");
    WriteText(d / "BENCH.NOT", std::string(38 * 50, '\0'));
    WriteText(d / "PORTS.CFG", "COM1=sim\nLPT1=sim\n");
    return d;
  }();
  return dir;
}

double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_StartUpToFirstKeyWait(benchmark::State& state) {
  const std::filesystem::path old = std::filesystem::current_path();
  const char* args[] = {"morlik", "BENCH"};
  int run = 0;
  for (auto _ : state) {
    const std::filesystem::path here =
        Files().parent_path() / ("morlik-start-" + std::to_string(getpid()) + "-" + std::to_string(run++));
    std::filesystem::create_directory(here);
    for (const auto& f : std::filesystem::directory_iterator(Files())) std::filesystem::copy(f.path(), here);
    std::filesystem::current_path(here);
    headless::Start();
    ports::ConfigureFromText("COM1=sim\nLPT1=sim\n", (here / "nodev").string());
    SetCommandLine(2, args);
    const double before = CpuSeconds();
    const platform::ProgramEnded end = headless::Run([] { RunLogger(); });
    state.SetIterationTime(CpuSeconds() - before);
    if (end.code != headless::kScriptEnded) state.SkipWithError(("the start ended: " + end.message).c_str());
    ReleaseLog();
    ports::Release();
    headless::Stop();
    std::filesystem::current_path(old);
    std::filesystem::remove_all(here);
  }
}
BENCHMARK(BM_StartUpToFirstKeyWait)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// ---- the real program on a pty ---------------------------------------------

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Nanoseconds on a CPU of every thread of pid (the first field of schedstat).
std::int64_t ProcessCpuNs(pid_t pid) {
  std::int64_t sum = 0;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator(dir, ec)) {
    std::int64_t ns = 0;
    std::ifstream(t.path() / "schedstat") >> ns;
    sum += ns;
  }
  return sum;
}

long StatusKiB(const std::string& status, const char* field) {
  const std::size_t at = status.find(field);
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::strlen(field));
}

// The main thread waits for a key: blocked in poll() (7), with no timeout
// unless `any_timeout` (the entry line also wakes for the clock).
bool WaitsForAKey(pid_t pid, bool any_timeout = false) {
  const std::string sys = ReadFile("/proc/" + std::to_string(pid) + "/syscall");
  std::istringstream in(sys);
  long nr = -1;
  std::string fds, nfds, timeout;
  in >> nr >> fds >> nfds >> timeout;
  if (nr != 7) return false;
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t paren = stat.rfind(')');
  return paren != std::string::npos && stat.compare(paren + 2, 1, "S") == 0 &&
         (any_timeout || timeout == "0xffffffff" || timeout == "0xffffffffffffffff");
}

// One of pid's threads has this name.
bool HasThread(pid_t pid, const std::string& name) {
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec))
    if (ReadFile((t.path() / "comm").string()) == name + "\n") return true;
  return false;
}

// What one moment of a start shows.
struct Moment {
  double cpu_ms = 0, wall_ms = 0;
  long hwm_kib = 0, rss_kib = 0, lck_kib = 0, pss_kib = 0;
  std::string smaps;
};

struct RealStart {
  Moment first_key;  // the help page waits for a key
  Moment entry;      // the entry line is ready
  std::string error;
};

Moment Take(pid_t pid, std::chrono::steady_clock::time_point t0) {
  Moment m;
  m.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  m.cpu_ms = static_cast<double>(ProcessCpuNs(pid)) / 1e6;
  const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  m.hwm_kib = StatusKiB(status, "VmHWM:");
  m.rss_kib = StatusKiB(status, "VmRSS:");
  m.lck_kib = StatusKiB(status, "VmLck:");
  m.smaps = ReadFile("/proc/" + std::to_string(pid) + "/smaps");
  // Shared library pages count whole in RSS; the proportional set shares them out.
  m.pss_kib = StatusKiB(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"), "Pss:");
  return m;
}

RealStart StartOnce(const std::string& program, const std::filesystem::path& here, const passwd* user) {
  RealStart r;
  int master = -1;
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const auto t0 = std::chrono::steady_clock::now();
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) {
    r.error = std::string("forkpty: ") + std::strerror(errno);
    return r;
  }
  if (pid == 0) {
    if (chdir(here.c_str()) != 0) _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    if (user != nullptr) {
      const rlimit memlock{8u << 20, 8u << 20};
      setrlimit(RLIMIT_MEMLOCK, &memlock);
      setenv("HOME", here.c_str(), 1);
      if (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0) _exit(125);
    }
    execl(program.c_str(), "morlik", "BENCH", static_cast<char*>(nullptr));
    _exit(127);
  }
  fcntl(master, F_SETFL, O_NONBLOCK);
  // Stages: 0 until the help page waits for a key (Esc), 1 until the clock's
  // question waits (Esc), 2 until the entry line is ready.
  std::string shown;
  int stage = 0;
  const char kEsc = 0x1b;
  const auto give_up = t0 + std::chrono::seconds(20);
  for (;;) {
    char buf[65536];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, static_cast<std::size_t>(n));
    if (stage == 0 && !shown.empty() && WaitsForAKey(pid)) {
      r.first_key = Take(pid, t0);
      shown.clear();
      if (write(master, &kEsc, 1) != 1) r.error = "the help page took no key";
      stage = 1;
    } else if (stage == 1 && shown.find("GMT OK?") != std::string::npos && WaitsForAKey(pid)) {
      if (write(master, &kEsc, 1) != 1) r.error = "the clock's question took no key";
      stage = 2;
    } else if (stage == 2 && HasThread(pid, "morlik-keyer") && WaitsForAKey(pid, true)) {
      r.entry = Take(pid, t0);
      break;
    }
    if (!r.error.empty()) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      r.error = "the program ended before its entry line was ready (stage " + std::to_string(stage) + ")";
      close(master);
      return r;
    }
    if (std::chrono::steady_clock::now() > give_up) {
      r.error = "no ready entry line within 20 s (stage " + std::to_string(stage) + ")";
      break;
    }
    pollfd p{master, POLLIN, 0};
    poll(&p, 1, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  // Killed: its quit is no part of the start (and a profile of the start stays clean).
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);
  return r;
}

// Resident memory per mapped file (anonymous mappings by their address), largest first.
void PrintResident(const std::string& smaps) {
  std::vector<std::pair<long, std::string>> rows;
  std::istringstream in(smaps);
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.find('-') < line.find(' ') && line.find(' ') != std::string::npos && !std::isupper(line[0])) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode;
      fields >> range >> perms >> offset >> dev >> inode;
      name.clear();  // an anonymous mapping has no name (getline fails on it, leaving name as it was)
      std::getline(fields >> std::ws, name);
      if (name.empty()) name = "anonymous " + range;
    } else if (line.rfind("Rss:", 0) == 0) {
      const long kib = std::atol(line.c_str() + 4);
      auto at = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.second == name; });
      if (at == rows.end())
        rows.emplace_back(kib, name);
      else
        at->first += kib;
    }
  }
  std::sort(rows.rbegin(), rows.rend());
  for (const auto& [kib, what] : rows)
    if (kib >= 64) std::printf("    %6ld KiB  %s\n", kib, what.c_str());
}

void Print(const char* what, std::vector<double> v, const char* unit) {
  std::sort(v.begin(), v.end());
  std::printf("  %-28s median %8.2f  min %8.2f  max %8.2f %s\n", what, v[v.size() / 2], v.front(), v.back(),
              unit);
}

bool g_show_map = false;

int RunRealProgram(const std::string& program, int runs, const char* user_name, const char* ports) {
  const passwd* user = nullptr;
  if (user_name != nullptr && (user = getpwnam(user_name)) == nullptr) {
    std::fprintf(stderr, "no user %s\n", user_name);
    return 1;
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("real program %s, %d starts%s%s, ports \"%s\" (load average %.2f %.2f %.2f):\n",
              program.c_str(), runs, user ? " as " : "", user ? user_name : "",
              ports ? ports : "COM1=sim LPT1=sim", load[0], load[1], load[2]);
  std::vector<std::vector<double>> fig[2];  // help page, entry line: cpu, wall, hwm, rss, lck, pss
  for (auto& f : fig) f.resize(6);
  std::string last_smaps;
  for (int run = 0; run < runs; ++run) {
    const std::filesystem::path here =
        Files().parent_path() / ("morlik-real-" + std::to_string(getpid()) + "-" + std::to_string(run));
    std::filesystem::create_directory(here);
    for (const auto& f : std::filesystem::directory_iterator(Files())) std::filesystem::copy(f.path(), here);
    if (ports != nullptr) WriteText(here / "PORTS.CFG", std::string(ports) + "\n");
    if (user != nullptr) {
      std::filesystem::permissions(Files().parent_path(), std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
      for (const auto& f : std::filesystem::recursive_directory_iterator(here))
        if (chown(f.path().c_str(), user->pw_uid, user->pw_gid) != 0) std::perror("chown");
      if (chown(here.c_str(), user->pw_uid, user->pw_gid) != 0) std::perror("chown");
    }
    const RealStart r = StartOnce(program, here, user);
    std::filesystem::remove_all(here);
    if (!r.error.empty()) {
      std::fprintf(stderr, "start %d: %s\n", run, r.error.c_str());
      return 1;
    }
    const Moment* moments[2] = {&r.first_key, &r.entry};
    for (int i = 0; i < 2; ++i) {
      const Moment& m = *moments[i];
      const double kib[4] = {static_cast<double>(m.hwm_kib), static_cast<double>(m.rss_kib),
                             static_cast<double>(m.lck_kib), static_cast<double>(m.pss_kib)};
      fig[i][0].push_back(m.cpu_ms);
      fig[i][1].push_back(m.wall_ms);
      for (int k = 0; k < 4; ++k) fig[i][2 + k].push_back(kib[k] / 1024.0);
    }
    last_smaps = r.entry.smaps;
  }
  const char* where[2] = {"the help page's key wait", "the ready entry line"};
  for (int i = 0; i < 2; ++i) {
    std::printf(" exec to %s:\n", where[i]);
    Print("CPU", fig[i][0], "ms");
    Print("wall, from fork", fig[i][1], "ms");
    Print("peak RSS (VmHWM)", fig[i][2], "MiB");
    Print("resident (VmRSS)", fig[i][3], "MiB");
    Print("locked (VmLck)", fig[i][4], "MiB");
    Print("proportional (Pss)", fig[i][5], "MiB");
  }
  if (g_show_map) {
    std::printf("  resident at the ready entry line (last start):\n");
    PrintResident(last_smaps);
  }
  if (const char* dump = std::getenv("STARTUP_BENCH_SMAPS")) WriteText(dump, last_smaps);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program =
      (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "morlik").string();
  int runs = 20;
  const char* user = nullptr;
  const char* ports = nullptr;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--program" && i + 1 < argc)
      program = argv[++i];
    else if (a == "--runs" && i + 1 < argc)
      runs = std::atoi(argv[++i]);
    else if (a == "--user" && i + 1 < argc)
      user = argv[++i];
    else if (a == "--ports" && i + 1 < argc)
      ports = argv[++i];
    else if (a == "--map")
      g_show_map = true;
    else
      rest.push_back(argv[i]);
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const int rc = RunRealProgram(program, runs, user, ports);
  std::filesystem::remove_all(Files());
  return rc;
}
