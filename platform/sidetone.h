// The sidetone: a sine at the requested frequency on the sound system (ALSA),
// with a rise and fall of a few milliseconds so it does not click. On and Off
// only set a value and never block, so the keyer thread calls them on every
// tick; a separate audio thread does the rest. Without a sound device the tone
// is silence, not an error.
//
// The device is ALSA "default", or the PCM named by MORLIK_SOUND_DEVICE (for
// example "null" or "file:'/tmp/tone.raw',raw"), opened at the first tone;
// MORLIK_SOUND=off keeps the sidetone silent without opening anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound_sink.h"

namespace sidetone {

// Keyer thread or foreground. Only atomics; the same frequency again is a no-op.
void On(int hz);  // callers have already refused 18 Hz and below
void Off();
// Foreground: starts the audio thread now, so that the first On (perhaps on the
// keyer thread) does not have to. Optional; On starts it otherwise.
void Prepare();
void Shutdown();  // stops the audio thread (exit path); On starts it again

// One line about the sound device for the user: what was opened, or why the
// sidetone is silent. Empty until the audio thread has tried.
std::string Note();

// Where the tone is heard: nowhere until the program's start-up plays it on
// the sound device, or a sink is handed in (a benchmark's paced sink, a test's
// own). Nowhere, it is only recorded: no audio thread, no device. Each stops
// the audio thread first; the next On starts it with the new output.
void PlayOnSoundDevice();
void PlayInto(std::unique_ptr<sound::Sink> sink);  // nullptr: nowhere

// Every change, whatever the output: the record that tests and benchmarks read.
struct Change {
  std::int64_t monotonic_ns;
  int hz;  // 0 = off
};
constexpr std::size_t kRecordedChanges = 2048;  // the record keeps the newest this many
std::vector<Change> Recorded();                 // changes of the sounding frequency, in order
void ClearRecorded();
int CurrentHz();  // 0 when silent

}  // namespace sidetone
