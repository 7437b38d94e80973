// Where the sidetone's samples go: a sound device that plays them in real time.
// The audio thread of the sidetone is the only caller; it opens a sink, then
// loops "wait for room, render one period, write it". Implementations: the ALSA
// device (MakeAlsaSink) and, for benchmarks, a fake that consumes at real-time
// pace and notes when each tone would be heard (sound_paced.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sound {

constexpr int kRate = 48000;       // frames per second, S16 mono
constexpr int kPeriodFrames = 64;  // 1.33 ms: how often the audio thread looks at the tone
constexpr int kBufferPeriods = 4;  // 5.3 ms queued: bounds call-to-sound latency with one period
static_assert(kPeriodFrames * kBufferPeriods * 1000 / kRate < 10, "latency bound must stay under 10 ms");

enum class Ready { kRoom, kTimeout, kLost };

class Sink {
 public:
  virtual ~Sink() = default;
  // Opens the device. False when there is none; `why` then says why in a few words.
  virtual bool Open(std::string& why) = 0;
  // One line for the user: the device and what it granted.
  virtual std::string Describe() const = 0;
  virtual int PeriodFrames() const = 0;
  // Waits until one period can be written without blocking; returns kTimeout
  // after about 100 ms so that the caller sees a stop request.
  virtual Ready WaitForRoom() = 0;
  // Writes one period (interleaved S16 mono). False when the device is lost.
  virtual bool Write(const std::int16_t* samples, int frames) = 0;
  // Drops what is queued and lets the device rest; the next Write starts it again.
  virtual void Pause() = 0;
  virtual void Close() = 0;
};

// The ALSA PCM named `device` ("default", "null", "file:'/tmp/x.raw',raw", ...).
std::unique_ptr<Sink> MakeAlsaSink(std::string device);

}  // namespace sound
