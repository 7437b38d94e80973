// The real-time fake sink (see sound_paced.h). Audio thread, plus the
// foreground's reads of the results.
#include "platform/sound_paced.h"

#include "platform/monotonic.h"
#include "platform/pimutex.h"

namespace sound {

namespace {
constexpr std::int64_t kBufferFrames = kPeriodFrames * kBufferPeriods;
constexpr std::int64_t kSilentRun = kRate / 1000;  // 1 ms of zeros is silence

std::int64_t FramesToNs(std::int64_t frames) { return frames * 1'000'000'000 / kRate; }
}  // namespace

bool PacedSink::Open(std::string&) {
  Pause();
  return true;
}

std::string PacedSink::Describe() const {
  return "paced fake, period " + std::to_string(kPeriodFrames) + " frames, buffer " +
         std::to_string(kBufferFrames) + " frames";
}

std::int64_t PacedSink::PlayedFrames(std::int64_t now_ns) const {
  if (!running_) return 0;
  return (now_ns - start_ns_) * kRate / 1'000'000'000;
}

Ready PacedSink::WaitForRoom() {
  std::int64_t wake_ns = 0;
  {
    platform::PiLock l(mu_);
    const std::int64_t now = monotonic::NowNs();
    const std::int64_t queued = written_ - PlayedFrames(now);
    if (running_ && queued < 0) {  // the buffer ran dry: the device starts again with the next write
      ++underruns_;
      running_ = false;
      written_ = 0;
    }
    if (!running_ || queued + kPeriodFrames <= kBufferFrames) return Ready::kRoom;
    wake_ns = start_ns_ + FramesToNs(written_ + kPeriodFrames - kBufferFrames);
  }
  monotonic::SleepUntilNs(wake_ns);
  return Ready::kRoom;
}

bool PacedSink::Write(const std::int16_t* samples, int frames) {
  platform::PiLock l(mu_);
  if (!running_) {  // starts playing at once, like an ALSA start threshold of one period
    running_ = true;
    start_ns_ = monotonic::NowNs();
    written_ = 0;
  }
  for (int i = 0; i < frames; ++i) {
    if (samples[i] == 0) {
      ++zero_run_;
      continue;
    }
    // A sine passes zero now and then; only a run of zeros ends a tone.
    if (zero_run_ >= kSilentRun) onsets_.push_back(start_ns_ + FramesToNs(written_ + i));
    zero_run_ = 0;
  }
  written_ += frames;
  return true;
}

void PacedSink::Pause() {
  platform::PiLock l(mu_);
  running_ = false;
  written_ = 0;
}

std::vector<std::int64_t> PacedSink::Onsets() const {
  platform::PiLock l(mu_);
  return onsets_;
}

int PacedSink::Underruns() const {
  platform::PiLock l(mu_);
  return underruns_;
}

}  // namespace sound
