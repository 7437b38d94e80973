// Fuzzes the log file reader: any bytes as the log file give a loaded contest
// (or the run-time error report), never a crash; every slot keeps its own
// number, the counters stay inside the slots, and the rewrite at quit keeps
// every whole record the file had.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "logger/log/contest.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/rules/scoring.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

constexpr std::uint16_t kSlots = 40;  // small, so long inputs meet the capacity rule

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_fuzz_dir("logfuzz");
  headless::Start();
  SetContestName("FUZZ");
  std::ofstream("FUZZ.LOG", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  SetQsoCapacity(kSlots);
  AllocateLog();
  ZeroTallies();
  // Copies of damaged logs from earlier runs would fill every free name.
  for (const auto& e : std::filesystem::directory_iterator("."))
    if (e.path().filename().string().starts_with("FUZZ.B")) std::filesystem::remove(e.path());
  // Confirms the boxes of a damaged log and of a log too long for the slots.
  headless::PressKeys({key::kEsc, key::kEsc});
  const platform::ProgramEnded loaded = headless::Run([] {
    LoadLog();
    TallyLoadedLog();
  });
  if (loaded.message != "returned") std::abort();  // a regular file of any bytes always loads
  const std::uint32_t records = static_cast<std::uint32_t>(size / 55);
  if (NextQso() < 1 || NextQso() > kSlots || CurQso() != NextQso() - 1) std::abort();
  if (NextQso() - 1u + RecordsBeyondCapacity() != records) std::abort();
  for (std::uint16_t n = 1; n <= kSlots; ++n)
    if (Slot(n).Nr != FormatNr(n)) std::abort();
  const platform::ProgramEnded saved = headless::Run([] { SaveLog(); });
  if (saved.message != "returned") std::abort();
  if (std::filesystem::file_size("FUZZ.LOG") != records * 55u) std::abort();
  ReleaseLog();
  headless::Stop();
  return 0;
}
