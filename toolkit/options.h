// The command-line options every program answers as Linux programs do:
// --help (or -h) and --version on standard output with exit code 0, before
// anything of the terminal or the machine is set up, so they work in a pipe
// or a script; any other argument that starts with "--" is refused on
// standard error with exit code 2.
//
// Callers: main of both programs, before anything else runs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct OptionAnswer {
  std::string text;  // for standard output, or standard error when code != 0
  int code;          // the program's exit code
};

// The answer to the first argument when it is an option, or nothing when the
// program should start. program names it ("morlik"), usage is the --help text.
std::optional<OptionAnswer> AnswerOptions(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::string_view version);

// Writes the answer where it belongs and returns its exit code.
int GiveAnswer(const OptionAnswer& answer);
