// Sine and envelope for the sidetone (see sound_synth.h). Audio thread only.
#include "platform/sound_synth.h"

#include <cmath>
#include <numbers>

#include "platform/sound_sink.h"

namespace sound {

ToneSynth::ToneSynth() {
  for (int i = 0; i <= kRampFrames; ++i) ramp_[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * i / kRampFrames);
}

void ToneSynth::Render(int target_hz, std::int16_t* out, int frames) {
  if (target_hz > 0) hz_ = target_hz;  // a new frequency takes over at once, phase kept
  const double step = static_cast<double>(hz_) / kRate;
  for (int i = 0; i < frames; ++i) {
    if (target_hz > 0 && level_ < kRampFrames) ++level_;
    if (target_hz <= 0 && level_ > 0) --level_;
    if (level_ == 0) {
      phase_ = 0;  // the next tone starts at a zero crossing
      out[i] = 0;
      continue;
    }
    out[i] = static_cast<std::int16_t>(
        std::lround(kAmplitude * ramp_[level_] * std::sin(2 * std::numbers::pi * phase_)));
    phase_ += step;
    if (phase_ >= 1) phase_ -= std::floor(phase_);
  }
}

}  // namespace sound
