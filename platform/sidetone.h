// The sidetone: a sine at the requested frequency on the sound system (ALSA),
// with a rise and fall of a few milliseconds so it does not click. On and Off
// only set a value and never block, so the keyer thread calls them on every
// tick; a separate audio thread does the rest. Without a sound device the tone
// is silence, not an error.
#pragma once

#include <cstdint>
#include <vector>

namespace sidetone {

void On(int hz);  // callers have already refused 18 Hz and below
void Off();
void Shutdown();  // stops the audio thread (exit path); On starts it again

// Tests and benchmarks: instead of a sound device, record every change.
struct Change {
  std::int64_t monotonic_ns;
  int hz;  // 0 = off
};
void UseRecorder(bool on);
std::vector<Change> Recorded();  // changes of the sounding frequency, in order
void ClearRecorded();
int CurrentHz();  // 0 when silent

}  // namespace sidetone
