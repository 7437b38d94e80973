// The label printer's sheet queue at its working size on the headless
// backend, in a temporary folder: a log of 3000 QSOs whose labels are queued
// (LOGNAME.QSQ) and remembered (LOGNAME.QSM). Two figures: reading the log
// with its side files (the CPU time of opening it), and queueing one more
// label with none and with 3000 queued (the file put back between runs,
// outside the timing), with the bytes the program wrote for it
// (written_bytes, from /proc/self/io).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/scratchfolder.h"
#include "contest/qsorecord.h"
#include "labels/files.h"
#include "labels/labelstate.h"
#include "labels/layouts.h"
#include "labels/sheet.h"
#include "labels/sheetdevice.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace {

constexpr int kQsos = 3000;

void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

// A folder holding TEST.LOG, its queue of kQsos labels and their marks; the
// queue file's bytes are kept to put it back.
class QueuedLog {
 public:
  explicit QueuedLog(int queued = kQsos) {
    headless::Start();
    InitPopups();
    labels::ResetState();
    labels::LabelState& s = labels::State();
    s.UserCall = "PA0ABC";
    s.UserRig = "FT-817";
    s.UserAnt = "DIPOLE";
    s.UserName = "Jan";
    std::string log, qsm;
    sheet::ClearQueue();
    for (int n = 1; n <= kQsos; ++n) {
      QsoRecord r{};
      r.Nr = std::to_string(n);
      r.Date = "060626";
      r.Utc = "1200";
      r.Band = "20 ";
      r.Call = "PA" + std::to_string(n % 10) + "A" + std::to_string(n);
      r.Rs = "599";
      r.Rr = "599";
      r.Mode = "CW ";
      const QsoRecordBytes b = RecordToBytes(r);
      log.append(b.begin(), b.end());
      if (n <= queued) {
        sheet::QueueLabel(labels::LabelLines(r, s));
        qsm += std::to_string(n) + " " + r.Call.str() + " 060626 1200 SHEET\r\n";
      }
      if (n == kQsos) one_more_ = labels::LabelLines(r, s);
    }
    queue_ = sheet::QueueBytes();
    sheet::ClearQueue();
    WriteBytes("TEST.LOG", log);
    WriteBytes("TEST.QSM", qsm);
    PutBack();
    s.LogFile = "TEST.LOG";
    s.LabelDevice = labels::kDeviceSheet;
  }
  ~QueuedLog() {
    labels::ReleaseLog();
    headless::Stop();
  }
  void PutBack() const { WriteBytes("TEST.QSQ", queue_); }
  const std::vector<std::string>& OneMore() const { return one_more_; }

 private:
  ScratchFolder folder_;  // first: made before the files, removed after them
  std::string queue_;
  std::vector<std::string> one_more_;
};

// Bytes this process has handed to write calls so far.
long long WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

void BM_OpenLogWith3000Queued(benchmark::State& state) {
  QueuedLog folder;
  for (auto _ : state) {
    labels::ReadLog("TEST.LOG");
    if (sheet::QueuedLabels() != kQsos) state.SkipWithError("the queue was not read");
  }
}
BENCHMARK(BM_OpenLogWith3000Queued)->Unit(benchmark::kMillisecond);

void BM_QueueOne(benchmark::State& state) {
  const int queued = static_cast<int>(state.range(0));
  QueuedLog folder(queued);
  long long written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.PutBack();
    labels::ReadLog("TEST.LOG");
    if (sheet::QueuedLabels() != static_cast<std::size_t>(queued))
      state.SkipWithError("the queue was not read");
    const long long before = WrittenBytes();
    state.ResumeTiming();
    labels::QueueForSheet(folder.OneMore());
    state.PauseTiming();
    written += WrittenBytes() - before;
    state.ResumeTiming();
  }
  state.counters["written_bytes"] =
      benchmark::Counter(static_cast<double>(written) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_QueueOne)->Arg(0)->Arg(kQsos)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
