// Keeping the keying path out of page faults: the process's memory locked in
// RAM, so that a key change never waits for reclaim or the disk.
//
// The program's own code and data (where all of the keying path's code and
// its state live) are loaded and locked in full when they fit under the
// limit. With no limit on locked memory (RLIMIT_MEMLOCK unlimited, or the
// CAP_IPC_LOCK capability) every other page is locked once it is in use, now
// or later (mlockall with MCL_ONFAULT): the library code and the heap the
// keyer thread reaches are in use before the first key, and the pages of the
// libraries that never run are never loaded. Under a finite limit, locking
// everything would make later allocations fail, so only the program's own
// code and data are locked, and the note says what that means. Call once at
// program start, before other threads run; the keyer thread locks and
// pre-faults its own stack (timer.cpp).
#pragma once

#include <string>

namespace memlock {

// A sanitizer's shadow memory is far too large to lock, and its runtime needs
// more stack and thread-local room than the keyer's bounded stack leaves.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerBuild = true;
#else
constexpr bool kSanitizerBuild = false;
#endif
#else
constexpr bool kSanitizerBuild = false;
#endif

// Locks what it can; returns the note for the notes log ("memory: locked
// (...)" or "memory: not locked (...)").
std::string LockProcessMemory();
// The note of the last LockProcessMemory(); empty when it never ran.
std::string Note();

// Locks [start, start + bytes) when that fits under the limit; false otherwise.
bool LockRange(const void* start, std::size_t bytes);

}  // namespace memlock
