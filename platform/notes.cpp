// The programs' notes for the user, appended to the state folder's log;
// see notes.h.
#include "platform/notes.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/sysclock.h"

namespace notes {

namespace {
struct NotesState {
  std::vector<std::string> this_run;
};
NotesState g_notes;

std::string StateDir() {
  // A relative or empty value is passed over in favour of HOME.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/morlik";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/morlik";
  return {};
}

// Creates each missing folder of the path (mode 0700, as the state folder should be).
void MakeFolders(const std::string& dir) {
  // Starts at 1 to skip the leading slash: "/a/b" makes "/a", then "/a/b". Folders that exist
  // already just make mkdir() fail harmlessly.
  for (std::size_t at = 1; at <= dir.size(); ++at) {
    if (at == dir.size() || dir[at] == '/') mkdir(dir.substr(0, at).c_str(), 0700);
  }
}
}  // namespace

std::string LogPath() {
  const std::string dir = StateDir();
  return dir.empty() ? std::string() : dir + "/morlik.log";
}

void Log(std::string_view line) {
  g_notes.this_run.emplace_back(line);
  const std::string dir = StateDir();
  if (dir.empty()) return;
  MakeFolders(dir);
  std::FILE* f = std::fopen((dir + "/morlik.log").c_str(), "a");
  if (f == nullptr) return;
  const std::time_t now = static_cast<std::time_t>(sysclock::UtcNs() / 1'000'000'000);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(f, "%s UTC %.*s\n", stamp, static_cast<int>(line.size()), line.data());
  std::fclose(f);
}

void Reset() { g_notes = {}; }

const std::vector<std::string>& ThisRun() { return g_notes.this_run; }

}  // namespace notes
