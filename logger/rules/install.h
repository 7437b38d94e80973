// Wiring of the contest rules into the modules that call them: the field
// editors' hooks (CheckDupe on Ins and after the call, ShowNeeded while the
// province is typed, ShowStatistics), the entry loop's steps (the digit
// warning, the multiplier check and the band tallies of a new QSO, the
// recount after a re-edit) and the start-up's zeroing of the tallies.
// Called once before the start-up runs (LoadLog calls TallyLoadedRecord
// directly). Foreground only.
#pragma once

void InstallContestRules();
