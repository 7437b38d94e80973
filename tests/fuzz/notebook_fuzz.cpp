// Fuzzes the notebook reader: any bytes as the notebook file load without a
// crash into at most 300 notes, a note window opened on them and left with
// Esc draws within its rows, and saving writes back exactly the whole records
// that were loaded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "logger/commands/notebook.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"
#include "toolkit/window.h"

namespace {}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_dir("notefuzz");
  headless::Start();
  InitPopups();
  SetContestName("FUZZ");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream("FUZZ.NOT", std::ios::binary | std::ios::trunc) << bytes;
  ResetNotebook();
  if (headless::Run(LoadNotebook).message != "returned") std::abort();
  const std::size_t records = std::min<std::size_t>(size / kNoteRecordBytes, kNoteCount);
  if (NoteNext() != records + 1) std::abort();

  SetQsoCapacity(3);
  AllocateLog();
  headless::PressKeys({key::kUp, key::kDown, key::kEsc});
  if (headless::Run(OpenNotebook).message != "returned") std::abort();
  if (PopupDepth() != 0 || NoteRow() < 1 || NoteRow() > kNotebookRows) std::abort();
  ReleaseLog();

  if (headless::Run(SaveNotebook).message != "returned") std::abort();
  std::ifstream in("FUZZ.NOT", std::ios::binary);
  const std::string saved{std::istreambuf_iterator<char>(in), {}};
  if (saved != bytes.substr(0, records * kNoteRecordBytes)) std::abort();
  return 0;
}
