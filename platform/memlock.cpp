// Memory locking for the keying path (see memlock.h).
#include "platform/memlock.h"

#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace memlock {

namespace {

// What the lock did: it describes the process, whose pages stay locked, so no
// machine reset takes it back.
std::string g_note;

// Whether the effective capabilities hold CAP_IPC_LOCK (bit 14): then no limit applies.
bool HasIpcLock() {
  FILE* f = std::fopen("/proc/self/status", "re");
  if (f == nullptr) return false;
  char line[256];
  unsigned long long caps = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "CapEff:", 7) == 0) caps = std::strtoull(line + 7, nullptr, 16);
  std::fclose(f);
  return (caps >> 14 & 1) != 0;
}

std::string KiB(rlim_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// The loaded segments of the program itself (the first object listed).
struct Segments {
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
};

int CollectProgram(dl_phdr_info* info, std::size_t, void* data) {
  auto* seg = static_cast<Segments*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& p = info->dlpi_phdr[i];
    if (p.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info->dlpi_addr + p.p_vaddr;
    seg->low = std::min(seg->low, start);
    seg->high = std::max(seg->high, static_cast<std::uintptr_t>(start + p.p_memsz));
  }
  return 1;  // the program only
}

}  // namespace

bool LockRange(const void* start, std::size_t bytes) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t low = reinterpret_cast<std::uintptr_t>(start) & ~(page - 1);
  const std::uintptr_t high = (reinterpret_cast<std::uintptr_t>(start) + bytes + page - 1) & ~(page - 1);
  return mlock(reinterpret_cast<const void*>(low), high - low) == 0;
}

std::string LockProcessMemory() {
  if (kSanitizerBuild) return g_note = "memory: not locked (sanitizer build)";
  rlimit limit{};
  getrlimit(RLIMIT_MEMLOCK, &limit);
  // The program's own code and data, loaded and locked in full: the keying
  // path is all in there, also the parts that have not run yet.
  Segments seg;
  dl_iterate_phdr(CollectProgram, &seg);
  const bool own =
      seg.high > seg.low && LockRange(reinterpret_cast<const void*>(seg.low), seg.high - seg.low);
  int err = 0;
  if (limit.rlim_cur == RLIM_INFINITY || HasIpcLock()) {
    // Every other page stays locked once it is in use (now or later): what the
    // keyer thread reaches in the libraries (locking, clock, port calls) is in
    // use before the first key, and the pages never used are never loaded.
    if (own && mlockall(MCL_CURRENT | MCL_FUTURE | MCL_ONFAULT) == 0)
      return g_note = "memory: locked (the program, and every page once in use)";
    err = own ? errno : ENOMEM;
    munlockall();
  }
  // Under a finite limit, locking every mapping would make later allocations fail.
  const std::string limit_text = limit.rlim_cur == RLIM_INFINITY ? "unlimited" : KiB(limit.rlim_cur);
  g_note = "memory: not locked (" + (err != 0 ? std::string(std::strerror(err)) + ", " : std::string()) +
           "RLIMIT_MEMLOCK " + limit_text + "; " + (own ? "the program's code and data are" : "nothing is") +
           " locked): under memory pressure a key change can wait for the disk";
  return g_note;
}

std::string Note() { return g_note; }

}  // namespace memlock
