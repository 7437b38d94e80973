// Memory figure, command line and program end (see dossystem.h).
#include "platform/dossystem.h"

#include <algorithm>
#include <vector>

#include "platform/exit.h"

namespace {
std::vector<std::string> g_args;
std::int64_t g_reserved = 0;
}  // namespace

std::int64_t MaxAvail() { return kLargestFreeBlock - g_reserved; }

// An excess cut off by the clamp is forgotten: reserving 400000 and then 100000 stores 450000, so
// releasing that 100000 leaves 350000.
void ReserveMemory(std::int64_t bytes) {
  g_reserved = std::clamp<std::int64_t>(g_reserved + bytes, 0, kLargestFreeBlock);
}
void ReleaseMemory(std::int64_t bytes) { ReserveMemory(-bytes); }

// Copies the strings, replacing any earlier list; argc of 0 or less leaves it empty.
void SetCommandLine(int argc, const char* const* argv) { g_args.assign(argv, argv + (argc > 0 ? argc : 0)); }

// Without the empty test, a call before SetCommandLine would give -1.
int ParamCount() { return g_args.empty() ? 0 : static_cast<int>(g_args.size()) - 1; }

std::string ParamStr(int n) {
  if (n < 0 || static_cast<std::size_t>(n) >= g_args.size()) return {};
  return g_args[static_cast<std::size_t>(n)];
}

void Halt(int code, std::string_view message) { platform::ExitProgram(code, message); }
