#include "logger/log/contest.h"

#include <time.h>

#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/filelock.h"

namespace {
std::string g_contest_name;
platform::FileLock g_lock;
}  // namespace

const std::string& ContestName() { return g_contest_name; }
void SetContestName(std::string_view name) { g_contest_name = std::string(name); }
std::string ContestFileName(std::string_view extension) { return g_contest_name + std::string(extension); }
std::string LogFileName() { return ContestFileName(".LOG"); }
std::string ParFileName() { return ContestFileName(".PAR"); }

bool IsValidContestName(std::string_view name) {
  if (name.size() > kMaxContestName || !IsValidFileName(name)) return false;
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

std::string ContestLockName() { return "." + g_contest_name + ".LCK"; }

std::string ContestHeldMessage(long holder_pid) {
  const std::string who = holder_pid > 0 ? std::to_string(holder_pid) : "unknown";
  return "Contest " + g_contest_name + " is open in another MORLIK (process " + who + ")";
}

std::string ContestFileMessage(std::string_view file, std::string_view reason) {
  return "Contest " + g_contest_name + " cannot start: " + std::string(file) + " cannot be written (" +
         std::string(reason) + ")";
}

void ClaimContest() {
  using Result = platform::FileLock::Result;
  Result taken = g_lock.Take(ContestLockName());
  // The holder writes its number just after it took the lock.
  for (int i = 0; i < 20 && taken == Result::kHeld && g_lock.Holder() == 0; ++i) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
    taken = g_lock.Take(ContestLockName());
  }
  if (taken == Result::kHeld) platform::ExitProgram(1, ContestHeldMessage(g_lock.Holder()));
  for (const std::string& file : {LogFileName(), ParFileName()}) {
    const std::string problem = WriteProblem(file);
    if (!problem.empty()) platform::ExitProgram(1, ContestFileMessage(file, problem));
  }
  if (taken == Result::kFailed)
    platform::ExitProgram(1, ContestFileMessage(ContestLockName(), g_lock.Problem()));
  RemoveLeftoverRewrites(g_contest_name);
}
