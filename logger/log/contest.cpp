#include "logger/log/contest.h"

namespace {
std::string g_contest_name;

// Characters a file name may not hold (besides a blank).
constexpr std::string_view kForbiddenInName = "()*+,./:;<=>?[\\]";
}  // namespace

const std::string& ContestName() { return g_contest_name; }
void SetContestName(std::string_view name) { g_contest_name = std::string(name); }
std::string ContestFileName(std::string_view extension) { return g_contest_name + std::string(extension); }
std::string LogFileName() { return ContestFileName(".LOG"); }
std::string ParFileName() { return ContestFileName(".PAR"); }

bool IsValidFileName(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size() && i < 12; ++i) {
    const char c = name[i];
    if (c == ' ' || kForbiddenInName.find(c) != std::string_view::npos) return false;
  }
  return true;
}
