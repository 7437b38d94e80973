// The keyer's start from the parameter file and its key lines' release at
// quit; see keyer.h. Foreground only; both take the keyer lock themselves.
#include <algorithm>
#include <cstdint>

#include "logger/keyer/keyer.h"
#include "logger/keyer/winkeyer.h"
#include "logger/log/parameters.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "toolkit/utility.h"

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
  {
    timer::Guard guard;
    ReleaseParallelLinesLocked();
    ReleaseSerialLinesLocked();
  }
  winkeyer::Stop();
}

void StartKeyerDevices() {
  for (int n = 1; n <= ComPortCount(); ++n) {
    const std::uint16_t base = ComPortBase(n);
    if (base == 0) continue;
    const std::string device = ports::KeyerDevice(static_cast<std::uint16_t>(base + 4));
    if (device.empty()) continue;
    winkeyer::Start(device);
    return;  // one WinKeyer
  }
}
