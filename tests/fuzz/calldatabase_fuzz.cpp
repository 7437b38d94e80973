// Fuzzes the call database reader: any bytes as "PA_CALL.DAT" load without a
// crash into at most 6000 entries of at most 16 characters with no lower-case
// letter; a look-up of any call stays inside its seven provinces; after a
// learned entry the rewrite loads back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "logger/log/logstore.h"
#include "logger/rules/calldatabase.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"

namespace {

std::vector<std::string> Entries() {
  std::vector<std::string> out;
  for (std::uint16_t n = 1; n <= DatabaseCount(); ++n) out.push_back(DatabaseEntryAt(n).str());
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_dir("dbfuzz");
  static const bool machine = [] {
    headless::Start();
    SetQsoCapacity(3);
    AllocateLog();
    return true;
  }();
  (void)machine;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(std::string(kCallDatabaseFile), std::ios::binary | std::ios::trunc) << bytes;
  ResetCallDatabase();
  if (headless::Run(LoadCallDatabase).message != "returned") std::abort();
  if (DatabaseCount() > kDatabaseCapacity) std::abort();
  for (const std::string& e : Entries()) {
    if (e.size() > 16) std::abort();
    for (char c : e)
      if (c >= 'a' && c <= 'z') std::abort();
  }
  // The first line's text as a call, with Prov empty on the new QSO.
  QsoRecord& r = CurrentRecord();
  r.Prov.clear();
  LookUpCall(bytes.substr(0, bytes.find_first_of("\r\n")).substr(0, 14), r);
  if (FoundCount() < 0 || FoundCount() > kMaxFoundProvinces) std::abort();

  const std::vector<std::string> loaded = Entries();
  LearnCall("PA0FUZ", "GR");
  const bool learned = DatabaseCount() == loaded.size() + 1;
  if (headless::Run(SaveCallDatabase).message != "returned") std::abort();
  if (!learned) return 0;  // full: nothing to write
  ResetCallDatabase();
  if (headless::Run(LoadCallDatabase).message != "returned") std::abort();
  std::vector<std::string> expected = loaded;
  expected.push_back("PA0FUZ        GR");
  if (Entries() != expected) std::abort();
  return 0;
}
