// The call database full (6000 entries) and a full log of 3000 QSOs on the
// headless backend: one look-up of a call after the call field is left (not
// found, found once, found in many entries), and the partial call check of
// Alt-P (a few hits, and every QSO a hit with a key for each of its pages).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/rules/calldatabase.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace {

constexpr std::uint16_t kQsos = 3000;
constexpr const char* kProvinces[] = {"GR", "FR", "DR", "OV", "GD", "UT", "FL", "NH", "ZH", "NB", "ZL", "LB"};

std::string CallOf(int n) { return "PA" + std::to_string(n % 10) + "A" + std::to_string(n); }

// A full database file in a directory of its own, loaded; a full log.
void Prepare() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "morlik-dbbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    std::ofstream out(pattern + "/PA_CALL.DAT", std::ios::binary);
    out << "; the bench's database\r\n";
    for (int n = 1; n <= kDatabaseCapacity; ++n) {
      std::string entry = CallOf(n);
      entry.resize(14, ' ');
      out << entry << kProvinces[n % 12] << "\r\n";
    }
    return pattern;
  }();
  std::filesystem::current_path(dir);
  headless::Start();
  InitPopups();
  ResetCallDatabase();
  LoadCallDatabase();
  if (DatabaseCount() != kDatabaseCapacity) std::abort();
  SetQsoCapacity(kQsos + 1);
  AllocateLog();
  for (std::uint16_t n = 1; n <= kQsos; ++n) {
    QsoRecord& r = Slot(n);
    r.Call = CallOf(n);
    r.Band = "20 ";
    r.Mode = "CW ";
    r.Rr = "599";
    r.Prov = kProvinces[n % 12];
    r.Utc = "1200";
  }
  SetNextQso(kQsos + 1);
  SetCurQso(kQsos + 1);
  SetEntryRow(8);
  SelectLogWindow();
}

void Finish() {
  ReleaseLog();
  ResetCallDatabase();
  headless::Stop();
}

void LookUp(benchmark::State& state, const char* call) {
  Prepare();
  QsoRecord record{};
  for (auto _ : state) {
    record.Prov.clear();
    benchmark::DoNotOptimize(LookUpCall(call, record));
  }
  state.counters["found"] = FoundCount();
  Finish();
}
void BM_LookUpCallNotFound(benchmark::State& state) { LookUp(state, "DL1ABC"); }
void BM_LookUpCallFoundOnce(benchmark::State& state) { LookUp(state, "PA7A5997"); }
void BM_LookUpCallEndOfManyCalls(benchmark::State& state) {
  LookUp(state, "7");
}  // every call that ends in 7
BENCHMARK(BM_LookUpCallNotFound)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookUpCallFoundOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookUpCallEndOfManyCalls)->Unit(benchmark::kMicrosecond);

void BM_PartialCheckFewHits(benchmark::State& state) {
  Prepare();
  for (auto _ : state) PartialCheck("9A299");  // PA9A299 and PA9A2999: no page full
  Finish();
}
BENCHMARK(BM_PartialCheckFewHits)->Unit(benchmark::kMicrosecond);

// Every QSO a hit: 500 pages, each waiting for a key; the time per page is
// what the operator waits after each key.
void BM_PartialCheckEveryQsoPerPage(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    for (int page = 0; page < kQsos / 6; ++page) headless::PressKeys({'x'});
    state.ResumeTiming();
    PartialCheck("PA");
  }
  state.SetItemsProcessed(state.iterations() * (kQsos / 6));  // items: pages
  Finish();
}
BENCHMARK(BM_PartialCheckEveryQsoPerPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
