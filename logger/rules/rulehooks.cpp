// The hooks the rules read through, and their defaults; see rulehooks.h.
#include "logger/rules/rulehooks.h"

#include "logger/log/parameters.h"

namespace {
RuleHooks g_rule_hooks;
}  // namespace

RuleHooks& ContestRuleHooks() { return g_rule_hooks; }

std::int32_t RulesContestTime() {
  return g_rule_hooks.ContestTime != nullptr ? g_rule_hooks.ContestTime() : 0;
}
bool RulesDbaseOn() { return Params().DbaseOn; }
int RulesDatabaseEntries() {
  return g_rule_hooks.DatabaseEntries != nullptr ? g_rule_hooks.DatabaseEntries() : 0;
}
