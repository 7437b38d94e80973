// Fuzzes the label printer's operator-file reader: any bytes as the operator
// file give the four user fields (or the run-time error report), never a
// crash; each field holds at most its size, and a first line without line
// ends or Ctrl-Z is the call, cut to 16 characters.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "labels/files.h"
#include "labels/labelstate.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_fuzz_dir("usrfuzz");
  headless::Start();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream("FUZZ.USR", std::ios::binary | std::ios::trunc) << bytes;
  labels::ResetState();
  labels::State().UsrFile = std::string_view("FUZZ.USR");
  const platform::ProgramEnded read = headless::Run([] { labels::ReadUsrFile(); });
  if (read.message != "returned") std::abort();  // a regular file of any bytes is read
  const labels::LabelState& s = labels::State();
  if (s.UserCall.length() > 16 || s.UserRig.length() > 16 || s.UserAnt.length() > 16 ||
      s.UserName.length() > 8)
    std::abort();
  const std::size_t end = bytes.find_first_of(std::string("\r\n\x1a", 3));
  if (end == std::string::npos && s.UserCall.view() != std::string_view(bytes).substr(0, 16)) std::abort();
  headless::Run([] { labels::ShowUserInfo(); });
  headless::Stop();
  return 0;
}
