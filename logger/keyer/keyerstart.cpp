// The keyer's start from the parameter file and its key lines' release at
// quit; see keyer.h. Foreground only; both take the keyer lock themselves.
#include <algorithm>
#include <cstdint>

#include "logger/keyer/keyer.h"
#include "logger/log/parameters.h"
#include "platform/timer.h"

void TakeKeyerParameters() {
  const long stored = Params().ContestTime;
  SetContestTime(static_cast<std::int32_t>(std::clamp<long>(stored, 0, INT32_MAX)));
  SetCwAccel(Params().CwAccel);
}

void InstallKeyerFromParameters() {
  SetCqText(CwMemory(1).view());
  InstallKeyer();
}

void ReleaseKeyLines() {
  timer::Guard guard;
  ReleaseParallelLinesLocked();
  ReleaseSerialLinesLocked();
}
