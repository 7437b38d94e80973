// The quit dialog and the quit sequence; see quit.h. Foreground only.
#include "logger/commands/quit.h"

#include <string>

#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

QuitStepHooks g_hooks;

void Run(void (*step)()) {
  if (step) step();
}

// What must reach the disk however the program ends: the parameter file, the
// log and a changed call database.
void SaveContest() {
  WriteParameters();
  SaveLog();
  Run(g_hooks.SaveCallDatabase);
}

}  // namespace

QuitStepHooks& QuitHooks() { return g_hooks; }

void RegisterSaveSteps() { platform::SetSaveSteps(SaveContest); }

void QuitDialog() {
  OpenPopup(18, 22, 45, 24, " QUIT ", 12, 14);
  ClearWindow();
  PlaceCursor(2, 1);
  WriteText("  Are you sure ?  (Y/N) ");
  PlaceCursor(21, 1);
  const std::uint16_t answer = ReadKeyCode();
  ClosePopup();
  if (answer == 'Y' || answer == 'y' || answer == 13) QuitSequence();
  SelectLogWindow();
  PlaceCursor(14, EntryRow());
  WriteText(std::string(14, ' '));
  PlaceCursor(14, EntryRow());
}

void QuitSequence() {
  // The key line up and the keyer's timer gone before any file is written.
  Run(g_hooks.AbortSending);
  Run(g_hooks.ReleaseKeyLines);
  Run(g_hooks.RemoveKeyer);
  SetTextAttribute(NormalAttribute());
  SetTextWindow(1, 1, 80, 25);
  ClearWindow();
  // From here the sequence saves; a signal must not save again behind it.
  platform::SetSaveSteps(nullptr);
  WriteParameters();
  SaveLog();
  ReleaseLog();
  Run(g_hooks.SaveCallDatabase);
  platform::ExitProgram(0);
}
