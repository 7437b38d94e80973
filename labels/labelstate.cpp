// The label printer's state; see labelstate.h. Foreground only.
#include "labels/labelstate.h"

#include "platform/exit.h"

namespace labels {

namespace {
LabelState g_state;
}  // namespace

LabelState& State() { return g_state; }

void ResetState() { g_state = LabelState{}; }

QsoRecord& Qso(std::uint16_t n) {
  if (n < 1 || n > g_state.QsoCount || n > g_state.QsoTable.size())
    platform::ExitProgram(
        1, "QSO " + std::to_string(n) + " is not in the log (" + std::to_string(g_state.QsoCount) + " QSOs)");
  return g_state.QsoTable[n - 1u];
}

}  // namespace labels
