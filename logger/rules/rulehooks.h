// What the contest rules read from, or hand to, modules that are built beside
// them: the keyer's running time and its CW send buffer, and the size of the
// call database. Each is a function pointer that its module fills at
// start-up; until then the defaults stand in: running time 0, the send buffer
// empty (a duplicate redirects nothing), the database empty.
//
// Foreground only (the keyer fills RedirectCw with a function that takes its
// own lock).
#pragma once

#include <cstdint>

struct RuleHooks {
  // The keyer's ContestTime: user ticks (about 1/18.2 s) the contest has run.
  std::int32_t (*ContestTime)() = nullptr;
  // On a duplicate: when the keyer is sending, abort it and put two blanks and
  // memory F9 into the send buffer, as one step under the keyer lock; with an
  // empty buffer nothing is sent.
  void (*RedirectCw)() = nullptr;
  // The number of entries of the call database.
  int (*DatabaseEntries)() = nullptr;
};
RuleHooks& ContestRuleHooks();

// Through the hooks, with their defaults.
std::int32_t RulesContestTime();
bool RulesDbaseOn();  // the DBASE switch of the contest parameters
int RulesDatabaseEntries();
