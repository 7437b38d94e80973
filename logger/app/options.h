// The logger's answers to --help and --version (see toolkit/options.h).
//
// Callers: main. Foreground only, before anything else runs.
#pragma once

#include <optional>

#include "toolkit/options.h"

// The answer to an option among the arguments (the first one counts), or
// nothing when the logger should start.
std::optional<OptionAnswer> AnswerLoggerOptions(int argc, const char* const* argv);
