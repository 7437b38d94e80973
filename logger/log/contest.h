// The contest file name and the names of the contest's files. Every file of a
// contest is ContestName plus a fixed extension, in the current directory.
// Set once at start-up; foreground only.
#pragma once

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
