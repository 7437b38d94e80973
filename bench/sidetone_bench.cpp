// Call-to-sound delay of the sidetone: the real audio thread plays into a fake
// sink that consumes samples at real-time pace with the same period and buffer
// as the ALSA device, and notes when each tone's first sample would be heard.
// Each On is compared with that moment. Usage: sidetone_bench [tones] [--cold]
// (--cold also measures tones that wake the resting device, 6 s apart).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "platform/sidetone.h"
#include "platform/sound_paced.h"

namespace {

void SleepMs(double ms) {
  std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(ms * 1000)));
}

// Plays `tones` tones spaced `gap_ms` apart and returns each one's delay in ms.
std::vector<double> Measure(int tones, double gap_ms) {
  auto owned = std::make_unique<sound::PacedSink>();
  sound::PacedSink* sink = owned.get();
  sidetone::PlayInto(std::move(owned));
  sidetone::ClearRecorded();
  sidetone::Prepare();
  SleepMs(50);  // the device runs, writing silence
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> jitter(0, 3);  // spreads the calls over the periods
  for (int i = 0; i < tones; ++i) {
    SleepMs(gap_ms + jitter(rng));
    sidetone::On(600);
    SleepMs(30);
    sidetone::Off();
  }
  SleepMs(30);
  sidetone::Shutdown();

  std::vector<std::int64_t> on_ns;
  for (const sidetone::Change& c : sidetone::Recorded()) {
    if (c.hz != 0) on_ns.push_back(c.monotonic_ns);
  }
  const std::vector<std::int64_t> onsets = sink->Onsets();
  if (onsets.size() != on_ns.size() || sink->Underruns() != 0) {
    std::printf("  %zu tones asked, %zu heard, %d underruns\n", on_ns.size(), onsets.size(),
                sink->Underruns());
  }
  std::vector<double> delays;
  for (std::size_t i = 0; i < std::min(onsets.size(), on_ns.size()); ++i) {
    delays.push_back((onsets[i] - on_ns[i]) / 1e6);
  }
  return delays;
}

void Report(const char* what, std::vector<double> d) {
  if (d.empty()) return;
  std::sort(d.begin(), d.end());
  std::printf("%-34s n=%3zu  min %.2f  p50 %.2f  p90 %.2f  max %.2f ms\n", what, d.size(), d.front(),
              d[d.size() / 2], d[d.size() * 9 / 10], d.back());
}

}  // namespace

int main(int argc, char** argv) {
  int tones = 50;
  bool cold = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--cold") == 0)
      cold = true;
    else
      tones = std::max(1, std::atoi(argv[i]));
  }
  std::printf("period %d frames (%.2f ms), buffer %d periods (%.2f ms) at %d Hz\n", sound::kPeriodFrames,
              sound::kPeriodFrames * 1000.0 / sound::kRate, sound::kBufferPeriods,
              sound::kPeriodFrames * sound::kBufferPeriods * 1000.0 / sound::kRate, sound::kRate);
  Report("On to first sample heard (warm)", Measure(tones, 30));
  if (cold) Report("On to first sample heard (resting)", Measure(3, 6000));
  sidetone::PlayInto(nullptr);
  return 0;
}
