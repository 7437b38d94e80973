// morlik, the contest logger: sets up the emulated PC (command line, ports,
// sound, terminal, keyer timer priority) and runs the logger's start-up,
// which ends in the entry loop. The program ends in the quit sequence or
// through the exit path.
#include <cstdlib>

#include "logger/core/startup.h"
#include "platform/dossystem.h"
#include "platform/exit.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/terminal.h"
#include "platform/timer.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  KeepStartNotes(ports::Configure());
  // The exit path leaves the simulated ports' file writer running; it must
  // be stopped before the program's static objects go, or the end aborts.
  std::atexit([] { ports::Release(); });
  sidetone::Prepare();
  if (!terminal::Start("MORLIK")) platform::ExitProgram(1, "morlik needs a terminal");
  timer::SetRealTime(true);
  RunLogger();
}
