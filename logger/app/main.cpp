// morlik, the contest logger: answers --help and --version, or sets up the
// emulated PC (command line, ports, sound, terminal, keyer timer priority)
// and runs the logger's start-up, which ends in the entry loop. The program
// ends in the quit sequence or through the exit path.
#include <cstdio>

#include "logger/app/options.h"
#include "logger/app/startup.h"
#include "logger/log/startnotes.h"
#include "platform/dossystem.h"
#include "platform/exit.h"
#include "platform/memlock.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/terminal.h"
#include "platform/timer.h"

int main(int argc, char** argv) {
  if (const std::optional<OptionAnswer> answer = AnswerOptions(argc, argv)) {
    std::fputs(answer->text.c_str(), answer->code == 0 ? stdout : stderr);
    return answer->code;
  }
  SetCommandLine(argc, argv);
  memlock::LockProcessMemory();  // before any other thread starts
  KeepStartNotes(ports::Configure());
  sidetone::Prepare();
  if (!terminal::Start("MORLIK")) platform::ExitProgram(1, "morlik needs a terminal");
  timer::SetRealTime(true);
  RunLogger();
}
