// Fuzzes the set-up file reader: any bytes as "DEFAULT.SET" load, or are
// reported and change nothing, but never end the program; the speed stays
// inside 1..60; and what a file gave is written back and read again to the
// same values (the real to 11 significant digits).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logger/commands/setupfiles.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/parameters.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

bool Same(SetupValues a, SetupValues b) {
  const double scale = std::fabs(a.SpaceRatio) > 1e-300 ? std::fabs(a.SpaceRatio) : 1.0;
  if (std::fabs(a.SpaceRatio - b.SpaceRatio) > scale * 1e-10) return false;
  a.SpaceRatio = b.SpaceRatio;
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_dir("setupfuzz");
  headless::Start();
  ResetParameters();
  ResetKeyer();
  ResetMemories();
  std::ofstream("DEFAULT.SET", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  const SetupValues before = CurrentSetup();
  headless::PressKeys({key::kEsc, key::kEsc});  // for the reports
  if (headless::Run(LoadStartSetup).message != "returned") std::abort();
  const SetupValues loaded = CurrentSetup();
  if (loaded.CwSpeed < kMinSetupSpeed || loaded.CwSpeed > kMaxSetupSpeed) std::abort();
  if (loaded == before) return 0;

  const auto rewrite = [] {
    TextFile file;
    file.Create("AGAIN.SET");
    WriteSetup(file);
    file.Close();
  };
  if (headless::Run(rewrite).message != "returned") std::abort();
  ResetKeyer();
  const auto read_again = [] {
    TextFile file;
    file.OpenRead("AGAIN.SET");
    if (!ReadSetup(file, "AGAIN.SET")) std::abort();
    file.Close();
  };
  headless::PressKeys({key::kEsc, key::kEsc});
  if (headless::Run(read_again).message != "returned") std::abort();
  if (!Same(loaded, CurrentSetup())) std::abort();
  return 0;
}
