// The quit dialog and the quit sequence; see quit.h. Foreground only.
#include "logger/commands/quit.h"

#include <string>

#include "logger/keyer/keyer.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/rules/calldatabase.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

class ProgramQuitSteps final : public QuitSteps {
 public:
  void AbortSending() override { ::AbortSending(); }
  void ReleaseKeyLines() override { ::ReleaseKeyLines(); }
  void RemoveKeyer() override { ::RemoveKeyer(); }
  void SaveCallDatabase() override { ::SaveCallDatabase(); }
};

// The parameter file keeps the keyer's running time.
void SaveParameters() {
  Params().ContestTime = ContestTime();
  WriteParameters();
}

// What must reach the disk however the program ends: the parameter file, the
// log and a changed call database.
void SaveContest() {
  KeepLoggableEntryLine();
  SaveParameters();
  SaveLog();
  SaveCallDatabase();
}

}  // namespace

QuitSteps& KeyerQuitSteps() {
  static ProgramQuitSteps steps;
  return steps;
}

void RegisterSaveSteps() { platform::SetSaveSteps(SaveContest); }

void QuitDialog(QuitSteps& steps) {
  OpenPopup(18, 22, 45, 24, " QUIT ", 12, 14);
  ClearWindow();
  PlaceCursor(2, 1);
  WriteText("  Are you sure ?  (Y/N) ");
  PlaceCursor(21, 1);
  const std::uint16_t answer = ReadKeyCode();
  ClosePopup();
  if (answer == 'Y' || answer == 'y' || answer == key::kEnter) QuitSequence(steps);
  SelectLogWindow();
  PlaceCursor(14, EntryRow());
  WriteText(std::string(14, ' '));
  PlaceCursor(14, EntryRow());
}

void QuitSequence(QuitSteps& steps) {
  // The key line up and the keyer's timer gone before any file is written.
  steps.AbortSending();
  steps.ReleaseKeyLines();
  steps.RemoveKeyer();
  SetTextAttribute(NormalAttribute());
  SetTextWindow(1, 1, 80, 25);
  ClearWindow();
  // From here the sequence saves; a signal must not save again behind it.
  platform::SetSaveSteps(nullptr);
  KeepLoggableEntryLine();
  SaveParameters();
  SaveLog();
  ReleaseLog();
  steps.SaveCallDatabase();
  platform::ExitProgram(0);
}
