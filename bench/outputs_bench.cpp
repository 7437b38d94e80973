// The contest outputs on a full log of 3000 QSOs on the headless backend,
// each written whole into a temporary folder as the words write them (built
// in memory, then one atomic rewrite with its flushes to disk): the ADIF
// export, the printed contest log (without its dialog), the result file and
// the Cabrillo log.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "bench/scratchfolder.h"
#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/outputs/adif.h"
#include "logger/outputs/cabrillo.h"
#include "logger/outputs/contestlog.h"
#include "logger/outputs/outputfile.h"
#include "logger/outputs/resultfile.h"
#include "logger/rules/scoring.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace {

constexpr std::uint16_t kQsos = 3000;
constexpr const char* kProvinces[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

// A full contest in a fresh temporary folder; the folder is removed at the end.
class Contest {
 public:
  Contest() {
    headless::Start();
    InitPopups();
    ResetParameters();
    SetContestName("BENCH");
    Params().StationCall = "PA0ABC";
    Params().ContestModeText = "MIX";
    Params().ContestClass = "SOMB";
    SetQsoCapacity(kQsos + 1);
    AllocateLog();
    ZeroTallies();
    for (std::uint16_t n = 1; n <= kQsos; ++n) {
      QsoRecord& r = Slot(n);
      r.Call = "PA" + std::to_string(n % 10) + "A" + std::to_string(n);
      r.Date = "060626";
      r.Utc = "1200";
      r.Band = BandCode(n % kBandCount + 1);
      r.Mode = ModeCode(n % kModeCount + 1);
      r.Rs = DefaultRstOf(n % kModeCount + 1);
      r.Rr = r.Rs.view();
      r.Prov = kProvinces[(n / 7) % 12];
      r.Mult = r.Prov.view();
      r.Points = n % 50 == 0 ? 0 : 1;
      TallyLoadedRecord(n);
    }
    SetNextQso(kQsos + 1);
    SetCurQso(kQsos + 1);
    PrintLogSettings().LinesPerPage = 50;
    SelectLogWindow();
  }
  ~Contest() {
    ReleaseLog();
    headless::Stop();
  }

 private:
  ScratchFolder folder_;
};

void BM_ExportAdif(benchmark::State& state) {
  Contest contest;
  for (auto _ : state) benchmark::DoNotOptimize(ExportAdif());
}
BENCHMARK(BM_ExportAdif)->Unit(benchmark::kMillisecond);

void BM_PrintedContestLog(benchmark::State& state) {
  Contest contest;
  for (auto _ : state) {
    std::string file;
    WriteContestLog(file);
    benchmark::DoNotOptimize(WriteOutputFile("BENCH.FIL", file, "Contest log"));
  }
}
BENCHMARK(BM_PrintedContestLog)->Unit(benchmark::kMillisecond);

void BM_WriteResultFile(benchmark::State& state) {
  Contest contest;
  for (auto _ : state) benchmark::DoNotOptimize(WriteResultFile());
}
BENCHMARK(BM_WriteResultFile)->Unit(benchmark::kMillisecond);

void BM_ExportCabrillo(benchmark::State& state) {
  Contest contest;
  for (auto _ : state) benchmark::DoNotOptimize(ExportCabrillo());
}
BENCHMARK(BM_ExportCabrillo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
