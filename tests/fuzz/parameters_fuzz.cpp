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

namespace {

// The program's files live in the current directory: each run works in a
// directory of its own and goes back, so libFuzzer's relative paths stay valid.
class InTempDir {
 public:
  InTempDir() : old_(std::filesystem::current_path()) {
    static const std::string dir = [] {
      std::string pattern = (std::filesystem::temp_directory_path() / "morlik-parfuzz-XXXXXX").string();
      if (!mkdtemp(pattern.data())) std::abort();
      headless::Start();
      ports::ConfigureFromText("COM1=sim\nCOM2=sim\nLPT1=sim\n", pattern + "/nodev");
      return pattern;
    }();
    std::filesystem::current_path(dir);
  }
  ~InTempDir() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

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
  const InTempDir in_temp_dir;
  platform::SetExitThrows(true);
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
