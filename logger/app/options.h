// The command line's options: --help (or -h) and --version answer on
// standard output and end the program before anything of the terminal or the
// machine is set up, so they work in a pipe or a script. Any other argument
// that starts with "--" is refused; the rest is the contest name.
//
// Callers: main. Foreground only, before anything else runs.
#pragma once

#include <optional>
#include <string>

struct OptionAnswer {
  std::string text;  // for standard output, or standard error when code != 0
  int code;          // the program's exit code
};

// The answer to an option among the arguments (the first one counts), or
// nothing when the program should start.
std::optional<OptionAnswer> AnswerOptions(int argc, const char* const* argv);
