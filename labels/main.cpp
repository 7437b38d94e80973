// morlik-qsl, the QSL label printer: answers --help and --version, or sets up
// the emulated PC (command line, ports and printers, terminal) and runs the
// label printer, which ends in its quit dialog or through the exit path.
#include <optional>
#include <string_view>

#include "labels/program.h"
#include "platform/dossystem.h"
#include "platform/exit.h"
#include "platform/notes.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/terminal.h"
#include "toolkit/options.h"

#ifndef MORLIK_VERSION
#define MORLIK_VERSION "unknown"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: morlik-qsl\n"
    "The QSL label printer of MORLIK, in a terminal of at least 80 x 25.\n"
    "\n"
    "Start it in the contest folder: it reads the contest logs (NAME.LOG) and the\n"
    "operator files (NAME.USR) there and prints one label at a time, into the\n"
    "label file, on a printer or on label sheets (PDF).\n"
    "\n"
    "  -h, --help     show this help and end\n"
    "      --version  show the version and end\n"
    "\n"
    "Printers are named in PORTS.CFG in the current folder or in\n"
    "$XDG_CONFIG_HOME/morlik/ports.cfg (PRN1=, PRN2=). Esc quits.\n";

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<OptionAnswer> answer =
          AnswerOptions(argc, argv, "morlik-qsl", kUsage, MORLIK_VERSION))
    return GiveAnswer(*answer);
  SetCommandLine(argc, argv);
  for (const std::string& note : ports::Configure()) notes::Log(note);
  sidetone::PlayOnSoundDevice();
  if (!terminal::Start("MORLIK-QSL", false)) platform::ExitProgram(1, terminal::StartProblem("morlik-qsl"));
  labels::RunLabels();
}
