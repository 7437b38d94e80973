// The contest rules on a full log of 3000 QSOs on the headless backend: the
// recount after a re-edit (every tally rebuilt, with its message box) and one
// drawing of the statistics panel.
#include <benchmark/benchmark.h>

#include <string>

#include "contest/qsorecord.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace {

constexpr std::uint16_t kQsos = 3000;
constexpr const char* kProvinces[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

void FillLog() {
  headless::Start();
  InitPopups();
  SetQsoCapacity(kQsos + 1);
  AllocateLog();
  ZeroTallies();
  for (std::uint16_t n = 1; n <= kQsos; ++n) {
    QsoRecord& r = Slot(n);
    r.Call = "PA" + std::to_string(n % 10) + "A" + std::to_string(n);
    r.Band = BandCode(n % kBandCount + 1);
    r.Mode = ModeCode(n % kModeCount + 1);
    r.Prov = kProvinces[(n / 7) % 12];
    r.Utc = "1200";
    r.Points = n % 50 == 0 ? 0 : 1;
    TallyLoadedRecord(n);
  }
  SetNextQso(kQsos + 1);
  SetCurQso(1500);
  SetEntryRow(1);
  SelectLogWindow();
}

void BM_RecountLog(benchmark::State& state) {
  FillLog();
  for (auto _ : state) RecountLog(1500);
  benchmark::DoNotOptimize(Score());
  headless::Stop();
}
BENCHMARK(BM_RecountLog)->Unit(benchmark::kMicrosecond);

void BM_ShowStatistics(benchmark::State& state) {
  FillLog();
  SetBandIndex(4);
  for (auto _ : state) ShowStatistics(kQsos);
  headless::Stop();
}
BENCHMARK(BM_ShowStatistics)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
