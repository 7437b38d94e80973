// Wiring of the keyer into the modules that call it: the start-up (keyer
// defaults, InstallKeyer with the values the parameter file gave), the
// parameter file's port selection, the editors' Esc and screen saver, the
// quit sequence's keyer steps, and the rules' running time and duplicate
// redirect.
//
// Foreground only: InstallKeyerHooks runs once at start-up, before the
// hooks are used; the functions it installs take the keyer lock themselves.
#include <algorithm>

#include "logger/commands/quit.h"
#include "logger/app/fieldeditor.h"
#include "logger/log/parameters.h"
#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/rules/rulehooks.h"
#include "platform/timer.h"

namespace {

// The running time and memory F1 as the parameter file left them, then the
// handlers on the timer.
void InstallKeyerFromParameters() {
  const long stored = Params().ContestTime;
  SetContestTime(static_cast<std::int32_t>(std::clamp<long>(stored, 0, INT32_MAX)));
  SetCqText(CwMemory(1).view());
  InstallKeyer();
}

void ReleaseKeyLines() {
  timer::Guard guard;
  ReleaseParallelLinesLocked();
  ReleaseSerialLinesLocked();
}

// On a duplicate while the keyer sends: abort, then two blanks and memory F9,
// as one change.
void RedirectToDupeMessage() {
  const CwMemoryText f9 = CwMemory(9);
  {
    timer::Guard guard;
    if (LockedKeyer().Buffer.empty()) return;
    AbortSendingLocked();
    LockedKeyer().Buffer = "  ";
    AppendLocked(f9.view());
  }
  timer::Kick();
}

}  // namespace

void InstallKeyerHooks() {
  StartHooks().SetKeyerDefaults = ResetKeyer;
  StartHooks().InstallKeyer = InstallKeyerFromParameters;

  PortFamilyHooks().SelectSerialFamily = SelectSerialFamily;
  PortFamilyHooks().SelectParallelFamily = SelectParallelFamily;

  EditorHooks& e = FieldEditorHooks();
  e.AbortSending = AbortSending;
  e.SetContestTimeRunning = SetContestTimeRunning;
  e.FieldChanged = PublishEntryQsoNow;  // the macros read the entry line as it is now

  QuitStepHooks& q = QuitHooks();
  q.AbortSending = AbortSending;
  q.ReleaseKeyLines = ReleaseKeyLines;
  q.RemoveKeyer = RemoveKeyer;

  RuleHooks& r = ContestRuleHooks();
  r.ContestTime = ContestTime;
  r.RedirectCw = RedirectToDupeMessage;
}
