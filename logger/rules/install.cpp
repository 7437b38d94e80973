// The rules' functions put into the other modules' hook tables; see install.h.
#include "logger/rules/install.h"

#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/app/startup.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "logger/rules/validation.h"

// Each assignment only overwrites a pointer in the called module's own table, so running it twice
// does no harm, and hooks not named here keep their value. It must run before anything calls
// through those tables.
void InstallContestRules() {
  EditorHooks& h = FieldEditorHooks();
  h.CheckDupe = CheckDupe;
  h.ShowNeeded = ShowNeeded;
  h.ShowStatistics = ShowStatistics;

  EntryLoopHooks& loop = LoopHooks();
  loop.CheckCallDigit = CheckCallDigit;
  loop.CheckNewMult = CheckNewMult;
  loop.AddBandPoints = AddBandPoints;
  loop.AddBandQso = AddBandQso;
  loop.RecountLog = RecountLog;

  StartHooks().ResetTallies = ZeroTallies;
}
