#include "logger/log/contest.h"

namespace {
std::string g_contest_name;
}  // namespace

const std::string& ContestName() { return g_contest_name; }
void SetContestName(std::string_view name) { g_contest_name = std::string(name); }
std::string ContestFileName(std::string_view extension) { return g_contest_name + std::string(extension); }
std::string LogFileName() { return ContestFileName(".LOG"); }
std::string ParFileName() { return ContestFileName(".PAR"); }
