// The contest file name and the names of the contest's files. Every file of a
// contest is ContestName plus a fixed extension, in the current directory.
// Also the check of a name as typed or given, and the list of the archived
// contests (their parameter files) with the free disk space.
// Set once at start-up; foreground only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/filename.h"

const std::string& ContestName();
void SetContestName(std::string_view name);               // upper-cased and cut to 8 by the caller's rules
std::string LogFileName();                                // ContestName + ".LOG"
std::string ParFileName();                                // ContestName + ".PAR"
std::string ContestFileName(std::string_view extension);  // ContestName + extension (".NOT", ".ADI", ...)

// A name the operator typed for a file (contest, operator set-up): the rule
// of contest/filename.h.

// A contest name: a valid file name of at most 8 characters, none of them a
// control character (every file of the contest is this name and an extension).
constexpr std::size_t kMaxContestName = 8;
bool IsValidContestName(std::string_view name);

// Before anything of the contest is read or written, once its name is known:
// takes the contest's lock (the hidden file ".NAME.LCK", held until the
// program ends; the kernel drops it with the process, so a crash never leaves
// it taken), removes the leftovers of rewrites that an earlier run could not
// finish, and tests that the log and the parameter file can be written.
// Ends the program (exit code 1, nothing written) with ContestHeldMessage
// when another program holds the lock, or with ContestFileMessage naming the
// file and the reason.
void ClaimContest();
std::string ContestLockName();  // ".NAME.LCK"
// The lock on the log file itself, so that a second logger reaching it by any
// name (a hard link in another folder too) is refused; ClaimContest takes it
// when the log exists, the first write that makes the log takes it then.
// False only when another program holds it. Released with the process.
bool LockLogItself();
// The start-up's reset: the contest's locks given back (the exit path
// releases them too), no contest name.
void ResetContest();
std::string ContestHeldMessage(long holder_pid);
std::string ContestFileMessage(std::string_view file, std::string_view reason);

// A contest name as typed or given: a..z upper-cased (a longer name is refused, not cut).
std::string ContestNameFrom(std::string_view text);
// The message for a name that is no valid contest name.
std::string InvalidNameMessage(std::string_view name);

// The framed list of the contests (files matching pattern) with the free disk
// space; returns the first screen row below its window, which stays open.
int ListArchivedContests(int left, int top, int right, std::string_view pattern, std::uint8_t title_attr,
                         std::uint8_t frame_attr);
