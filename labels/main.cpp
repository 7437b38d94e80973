// morlik-qsl, the QSL label printer: sets up the emulated PC (command line,
// ports and printers, terminal) and runs the label printer, which ends in its
// quit dialog or through the exit path.
#include "labels/program.h"
#include "platform/dossystem.h"
#include "platform/exit.h"
#include "platform/notes.h"
#include "platform/ports.h"
#include "platform/terminal.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  for (const std::string& note : ports::Configure()) notes::Log(note);
  if (!terminal::Start("MORLIK-QSL")) platform::ExitProgram(1, "morlik-qsl needs a terminal");
  labels::RunLabels();
}
