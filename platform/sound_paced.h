// A fake sound sink for benchmarks and tests: it consumes frames at real-time
// pace from the monotonic clock, as a sound card with the same period and
// buffer would, and notes the moment each tone would be heard (its first
// non-zero sample leaving the buffer). Written by the audio thread, read by
// the foreground after sidetone::Shutdown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pimutex.h"
#include "platform/sound_sink.h"

namespace sound {

class PacedSink : public Sink {
 public:
  bool Open(std::string& why) override;
  std::string Describe() const override;
  int PeriodFrames() const override { return kPeriodFrames; }
  Ready WaitForRoom() override;
  bool Write(const std::int16_t* samples, int frames) override;
  void Pause() override;
  void Close() override {}

  // Monotonic times (ns) at which each tone began to sound, in order.
  std::vector<std::int64_t> Onsets() const;
  int Underruns() const;

 private:
  std::int64_t PlayedFrames(std::int64_t now_ns) const REQUIRES(mu_);

  mutable platform::PiMutex mu_;               // the audio thread writes, the foreground reads
  std::int64_t start_ns_ GUARDED_BY(mu_) = 0;  // when frame 0 of the running stream plays
  std::int64_t written_ GUARDED_BY(mu_) = 0;   // frames of the running stream
  bool running_ GUARDED_BY(mu_) = false;
  std::int64_t zero_run_ GUARDED_BY(mu_) = 1 << 30;  // zeros since the last sound
  int underruns_ GUARDED_BY(mu_) = 0;
  std::vector<std::int64_t> onsets_ GUARDED_BY(mu_);
};

}  // namespace sound
