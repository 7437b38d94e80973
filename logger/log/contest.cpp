// The contest's name, its files' names, the claim of the contest for this
// program, and the list of archived contests; see contest.h. Foreground only.
#include "logger/log/contest.h"

#include <time.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/filelock.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {
struct ContestState {
  std::string name;
};
ContestState g_contest;

// The claim's locks, apart from the state: each owns an open file and the exit
// path knows it by its address, so a reset releases them in place.
struct ContestLocks {
  platform::FileLock claim;
  platform::FileLock log;   // where the log really is, when a link leads elsewhere
  platform::FileLock file;  // on the log file itself, once it exists
};
ContestLocks g_locks;

using namespace colour;

// The list of archived contests: five names a row, 14 columns apart.
constexpr int kNamesPerRow = 5, kMaxListRows = 11, kRowsPerPage = 12, kNameStep = 14;

// Cuts at the last dot only, so "A.B.PAR" gives "A.B"; a name without a dot is kept whole.
std::string NameWithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return UpperText(dot == std::string::npos ? name : name.substr(0, dot));
}
}  // namespace

const std::string& ContestName() { return g_contest.name; }
void SetContestName(std::string_view name) { g_contest.name = std::string(name); }
std::string ContestFileName(std::string_view extension) { return g_contest.name + std::string(extension); }
std::string LogFileName() { return ContestFileName(".LOG"); }
std::string ParFileName() { return ContestFileName(".PAR"); }

bool IsValidContestName(std::string_view name) {
  if (name.size() > kMaxContestName || !IsValidFileName(name)) return false;
  // The cast matters where char is signed: bytes from 128 up would otherwise be negative and count
  // as control characters.
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 32 || c == 127) return false;
  return true;
}

std::string ContestLockName() { return "." + g_contest.name + ".LCK"; }

std::string ContestHeldMessage(long holder_pid) {
  const std::string who = holder_pid > 0 ? std::to_string(holder_pid) : "unknown";
  return "Contest " + g_contest.name + " is open in another MORLIK (process " + who + ")";
}

std::string ContestFileMessage(std::string_view file, std::string_view reason) {
  return "Contest " + g_contest.name + " cannot start: " + std::string(file) + " cannot be written (" +
         std::string(reason) + ")";
}

void ClaimContest() {
  using Result = platform::FileLock::Result;
  Result taken = g_locks.claim.Take(ContestLockName());
  // The holder writes its number just after it took the lock.
  for (int i = 0; i < 20 && taken == Result::kHeld && g_locks.claim.Holder() == 0; ++i) {
    const timespec pause{0, 10'000'000};
    nanosleep(&pause, nullptr);
    taken = g_locks.claim.Take(ContestLockName());
  }
  if (taken == Result::kHeld) platform::ExitProgram(1, ContestHeldMessage(g_locks.claim.Holder()));
  for (const std::string& file : {LogFileName(), ParFileName()}) {
    const std::string problem = WriteProblem(file);
    if (!problem.empty()) platform::ExitProgram(1, ContestFileMessage(file, problem));
  }
  if (taken == Result::kFailed)
    platform::ExitProgram(1, ContestFileMessage(ContestLockName(), g_locks.claim.Problem()));
  // One logger per log, whatever path leads to it: a log reached through a
  // link is locked in its own folder too, under its own name, as a logger
  // started there would lock it.
  char here[4096];
  const auto place = WritePlaceOf(LogFileName());
  if (place && getcwd(here, sizeof here) != nullptr &&
      !(place->folder == here && UpperText(place->entry) == LogFileName())) {
    const std::size_t dot = place->entry.rfind('.');
    const std::string lock =
        "." + UpperText(place->entry.substr(0, dot == 0 ? std::string::npos : dot)) + ".LCK";
    if (g_locks.log.Take(lock, place->folder) == Result::kHeld)
      platform::ExitProgram(1, ContestHeldMessage(g_locks.log.Holder()));
  }
  if (!LockLogItself()) platform::ExitProgram(1, ContestHeldMessage(g_locks.file.Holder()));
  RemoveLeftoverRewrites(g_contest.name);
  // Files the folder's other programs share: only what no rewrite has under way.
  constexpr int kStaleSeconds = 60;
  RemoveStaleRewrites("", "SET", kStaleSeconds);
  RemoveStaleRewrites("PA_CALL", "DAT", kStaleSeconds);
}

bool LockLogItself() {
  if (g_locks.file.Held()) return true;
  const auto place = WritePlaceOf(LogFileName());
  if (!place || !FileExists(LogFileName())) return true;
  // A file system without such locks leaves the folder locks alone to guard the log.
  return g_locks.file.TakeOn(place->folder + "/" + place->entry) != platform::FileLock::Result::kHeld;
}

void ResetContest() {
  g_locks.file.Release();
  g_locks.log.Release();
  g_locks.claim.Release();
  g_contest = {};
}

std::string ContestNameFrom(std::string_view text) { return UpperText(text); }

std::string InvalidNameMessage(std::string_view name) {
  return "\"" + std::string(name) +
         "\" is no contest name: use up to 8 letters or digits, without blanks or ( ) * + , . / : ; < = > ? "
         "[ \\ ]";
}

int ListArchivedContests(int left, int top, int right, std::string_view pattern, std::uint8_t title_attr,
                         std::uint8_t frame_attr) {
  SearchRec search;
  int count = 0;
  for (bool found = FindFirst(pattern, file_attr::kAnyFile, search); found; found = FindNext(search)) ++count;
  // Rounds up: 11 names give 2 full rows and 1 more, so 3.
  int rows = count / kNamesPerRow + (count % kNamesPerRow != 0 ? 1 : 0);
  if (rows > kMaxListRows) rows = kMaxListRows;

  OpenPopup(left, top, right, top + rows + 2, " ARCHIVED CONTEST FILES ", title_attr, frame_attr);
  ClearWindow();
  SetTextColour(kYellow);
  int c = 0, r = 1;
  for (bool found = FindFirst(pattern, file_attr::kAnyFile, search); found; found = FindNext(search)) {
    if (search.name.starts_with(".")) continue;
    PlaceCursor(3 + kNameStep * c, r);
    WriteText(NameWithoutExtension(search.name));
    if (++c < kNamesPerRow) continue;
    c = 0;
    if (++r > kRowsPerPage) {
      // A key without a character arrives as 0 followed by its scan code; the second read takes
      // that code, or it would count as the next page's key.
      if (ReadKeyChar() == 0) ReadKeyChar();
      ClearWindow();
      r = 1;
    }
  }
  std::string free_kb;
  FormatReal(free_kb, static_cast<double>(DiskFree()) / 1000.0, 8, 0);
  SetTextAttribute(static_cast<std::uint8_t>(frame_attr + 2));
  PlaceCursor(2, rows + 1);
  WriteText(free_kb + " kB free");
  // The window's bottom row is top + rows + 2, so this is the row just below it.
  return top + rows + 3;
}
