// The sidetone's tone generator: a sine that follows a target frequency, with a
// raised-cosine rise and fall of about 4 ms so that switching never clicks. A
// change of frequency while sounding keeps the phase, so it does not click
// either. Owned and called by the audio thread only; no allocation after
// construction.
#pragma once

#include <array>
#include <cstdint>

namespace sound {

class ToneSynth {
 public:
  static constexpr int kRampFrames = 192;            // 4 ms at 48 kHz
  static constexpr double kAmplitude = 0.4 * 32767;  // peak, leaves headroom for the mixer

  ToneSynth();
  // Fills `out` with `frames` samples; `target_hz` 0 means fall to silence.
  void Render(int target_hz, std::int16_t* out, int frames);
  // True when nothing sounds and nothing is rising or falling.
  bool Silent() const { return level_ == 0; }

 private:
  std::array<double, kRampFrames + 1> ramp_{};  // gain for each envelope step
  double phase_ = 0;                            // in cycles, 0..1
  int hz_ = 0;                                  // the frequency being played
  int level_ = 0;                               // envelope step, 0..kRampFrames
};

}  // namespace sound
