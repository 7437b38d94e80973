// The quit dialog and the quit sequence; see quit.h. Foreground only.
#include "logger/commands/quit.h"

#include <cstdio>
#include <string>

#include "logger/keyer/keyer.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/net/stationnet.h"
#include "logger/rig/rigpoll.h"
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
  std::string SaveCallDatabase() override { return ::SaveCallDatabase(); }
};

// The parameter file keeps the keyer's running time.
std::string SaveParameters() {
  Params().ContestTime = ContestTime();
  return WriteParameters();
}

// What must reach the disk however the program ends: the parameter file, the
// log and a changed call database. Each is tried whatever became of the one
// before; what failed is told on the way out.
std::string SaveContest(QuitSteps* steps) {
  KeepLoggableEntryLine();
  std::string told;
  const auto tell = [&told](const std::string& line) {
    if (!line.empty()) told += (told.empty() ? "" : "\n") + line;
  };
  tell(SaveParameters());
  const bool log_saved = SaveLog();
  if (!log_saved) tell("MORLIK ended; " + UnsavedMessage() + ".");
  tell(steps ? steps->SaveCallDatabase() : ::SaveCallDatabase());
  net::SaveStationLog();
  return told;
}

void SaveOnTheWayOut() {
  const std::string told = SaveContest(nullptr);
  if (!told.empty()) std::fprintf(stderr, "%s\n", platform::FitToColumns(told).c_str());
}

}  // namespace

QuitSteps& KeyerQuitSteps() {
  static ProgramQuitSteps steps;
  return steps;
}

void RegisterSaveSteps() { platform::SetSaveSteps(SaveOnTheWayOut); }

void QuitDialog(QuitSteps& steps) {
  if (WriteUnsavedQsos()) {
    OpenPopup(18, 22, 45, 24, " QUIT ", 12, 14);
    ClearWindow();
    PlaceCursor(2, 1);
    WriteText("  Are you sure ?  (Y/N) ");
    PlaceCursor(21, 1);
  } else {  // the question says what a quit now would lose
    OpenPopup(4, 21, 77, 24, " QUIT ", 12, 14);
    ClearWindow();
    PlaceCursor(2, 1);
    WriteText(UnsavedQuestion().substr(0, 70));
    PlaceCursor(2, 2);
    WriteText("Quit all the same (one more try as it ends) ?  (Y/N) ");
  }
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
  rig::StopRig();  // the poll thread ends before the program's statics do
  SetTextAttribute(NormalAttribute());
  SetTextWindow(1, 1, 80, 25);
  ClearWindow();
  // From here the sequence saves; a signal must not save again behind it.
  platform::SetSaveSteps(nullptr);
  const std::string told = SaveContest(&steps);
  net::StopNetwork();
  const bool lost = !UnsavedQsos().empty();
  ReleaseLog();
  platform::ExitProgram(lost ? 1 : 0, told);
}
