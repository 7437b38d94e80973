// Memory figure, command line and program end (see dossystem.h).
#include "platform/dossystem.h"

#include <algorithm>
#include <vector>

#include "platform/exit.h"

namespace {
// Keeps one record for the whole process: the argument strings and a count of reserved bytes. The
// memory figure is only arithmetic on that count. ParamCount and ParamStr read what SetCommandLine
// stored, so it has to run first, and ResetDos clears both parts together.
struct DosState {
  std::vector<std::string> args;
  std::int64_t reserved = 0;
};
DosState g_dos;
}  // namespace

void ResetDos() { g_dos = {}; }

std::int64_t MaxAvail() { return kLargestFreeBlock - g_dos.reserved; }

void ReserveMemory(std::int64_t bytes) {
  g_dos.reserved = std::clamp<std::int64_t>(g_dos.reserved + bytes, 0, kLargestFreeBlock);
}
// Shares the clamp in ReserveMemory: releasing 500 with 200 reserved leaves 0.
void ReleaseMemory(std::int64_t bytes) { ReserveMemory(-bytes); }

void SetCommandLine(int argc, const char* const* argv) {
  g_dos.args.assign(argv, argv + (argc > 0 ? argc : 0));
}

int ParamCount() { return g_dos.args.empty() ? 0 : static_cast<int>(g_dos.args.size()) - 1; }

std::string ParamStr(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= g_dos.args.size()) return {};
  return g_dos.args[static_cast<std::size_t>(n)];
}

void Halt(int code, std::string_view message) { platform::ExitProgram(code, message); }
