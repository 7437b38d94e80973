// Fuzzes the parameter file reader: any bytes as the parameter file give the
// parameters (or the run-time error report), never a crash. What was read
// survives a write and a second read unchanged, and the keying port is
// always one that is present (or 2 when there is no parallel port 1).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logger/log/contest.h"
#include "logger/log/parameters.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

// The headless machine with its ports, once per process.
void StartMachineOnce() {
  static const bool started = [] {
    headless::Start();
    ports::ConfigureFromText("COM1=sim\nCOM2=sim\nLPT1=sim\n",
                             (std::filesystem::current_path() / "nodev").string());
    return true;
  }();
  (void)started;
}

bool SameAsRead(const ContestParameters& a, const ContestParameters& b) {
  if (!(a.StationCall == b.StationCall && a.ContestModeText == b.ContestModeText &&
        a.OperatorText == b.OperatorText && a.HomeAddress == b.HomeAddress &&
        a.PortableAddress == b.PortableAddress && a.ContestClass == b.ContestClass &&
        a.KeyPort == b.KeyPort && a.DbaseOn == b.DbaseOn))
    return false;
  for (int n = 1; n <= kCwMemoryCount; ++n)
    if (!(a.CwMemories[n] == b.CwMemories[n])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_fuzz_dir("parfuzz");
  StartMachineOnce();
  SetContestName("FUZZ");
  std::ofstream("FUZZ.PAR", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ResetParameters();
  const platform::ProgramEnded read = headless::Run([] { ReadParameters(); });
  if (read.message != "returned") {
    if (read.code != 100 && read.code != 106) std::abort();  // a short file or a line that is no number
    return 0;
  }
  const std::uint16_t port = Params().KeyPort;
  if (port != 1020 && port != 764 && port != 890) std::abort();
  const ContestParameters first = Params();
  if (headless::Run([] { WriteParameters(); }).message != "returned") std::abort();
  ResetParameters();
  if (headless::Run([] { ReadParameters(); }).message != "returned") std::abort();
  if (!SameAsRead(first, Params())) std::abort();
  return 0;
}
