// The --help and --version answers; see options.h.
#include "toolkit/options.h"

#include <cstdio>

// Turns the first command-line argument into a finished text with an exit code, then writes it to
// the stream that the code selects. The known options are compared before the general "--" test,
// which would otherwise refuse them; an empty result, also given when there is no argument, lets
// the program start.
std::optional<OptionAnswer> AnswerOptions(int argc, const char* const* argv, std::string_view program,
                                          std::string_view usage, std::string_view version) {
  if (argc < 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") return OptionAnswer{std::string(usage), 0};
  if (arg == "--version") return OptionAnswer{std::string(program) + " " + std::string(version) + "\n", 0};
  if (arg.starts_with("--"))
    return OptionAnswer{std::string(program) + ": unknown option " + std::string(arg) + "\nTry '" +
                            std::string(program) + " --help'.\n",
                        2};
  return std::nullopt;
}

int GiveAnswer(const OptionAnswer& answer) {
  std::fputs(answer.text.c_str(), answer.code == 0 ? stdout : stderr);
  std::fflush(answer.code == 0 ? stdout : stderr);
  return answer.code;
}
