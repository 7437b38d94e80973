// The logger's start-up to its first key wait on the headless backend, with a
// full call database (6000 entries), a full log (2999 QSOs: the last slot is
// the entry line's), a notebook and a start set-up in the contest folder. The
// figure is the process CPU time of one start, measured around RunLogger until
// it waits for the first key.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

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
    const platform::ProgramEnded end = headless::Run(RunLogger);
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

}  // namespace

BENCHMARK_MAIN();
