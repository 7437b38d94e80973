// The logger's --help and --version answers; see options.h.
#include "logger/app/options.h"

#include <sstream>
#include <string>
#include <string_view>

#include "logger/rig/hamlibrig.h"

#ifndef MORLIK_VERSION
// Applies only when the build defines no MORLIK_VERSION of its own.
#define MORLIK_VERSION "unknown"
#endif

namespace {

// Adjacent literals join into one string, so each line carries its own \n. AnswerLoggerOptions
// matches --list-rigs itself, so a change to that option has to be made in both places.
constexpr std::string_view kUsage =
    "Usage: morlik [CONTEST]\n"
    "The VARN contest logger with its CW keyer, in a terminal of at least 80 x 25.\n"
    "\n"
    "CONTEST is the contest's name, at most 8 letters or digits; its files\n"
    "(CONTEST.PAR, CONTEST.LOG, ...) are in the current folder. Without it the\n"
    "contests of the folder are listed and a name is asked for. A new contest\n"
    "opens its set-up form.\n"
    "\n"
    "  -h, --help       show this help and end\n"
    "      --version    show the version and end\n"
    "      --list-rigs  list hamlib's radio models (number, maker, model) for\n"
    "                   the port file's RIG=hamlib:MODEL:DEVICE:SPEED line\n"
    "\n"
    "Keying ports are named in PORTS.CFG in the current folder or in\n"
    "$XDG_CONFIG_HOME/morlik/ports.cfg. Alt-X quits. See morlik(1) for the keys.\n";

}  // namespace

std::optional<OptionAnswer> AnswerLoggerOptions(int argc, const char* const* argv) {
  // The argc test has to come first: without arguments argv[1] is a null pointer, from which no
  // string_view may be built.
  if (argc >= 2 && std::string_view(argv[1]) == "--list-rigs") {
    // ListModels writes to a stream, while the answer carries text, which main hands to GiveAnswer
    // instead of calling StartLogger.
    std::ostringstream models;
    radio::ListModels(models);
    return OptionAnswer{models.str(), 0};
  }
  return AnswerOptions(argc, argv, "morlik", kUsage, MORLIK_VERSION);
}
