// The sidetone: the record of changes that On and Off leave (keyer thread and
// foreground), the shape of the tone, and the real audio thread, both through
// ALSA's file plugin (no sound card needed) and through a sink the test steps
// one period at a time, so that lengths are exact and nothing depends on the
// machine's speed.
#include "platform/sidetone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>

#include "platform/sound_sink.h"
#include "platform/sound_synth.h"

namespace {

using sound::ToneSynth;

constexpr int kPeriod = sound::kPeriodFrames;

class Sidetone : public ::testing::Test {
 protected:
  void SetUp() override {
    sidetone::PlayInto(nullptr);
    sidetone::Off();
    sidetone::ClearRecorded();
  }
  void TearDown() override {
    sidetone::Off();
    sidetone::Shutdown();
    sidetone::PlayInto(nullptr);
    unsetenv("MORLIK_SOUND_DEVICE");
    unsetenv("MORLIK_SOUND");
  }
};

// What a stretch of samples looks like as a tone.
struct Shape {
  int first = -1, last = -1;  // first and last non-zero sample
  int peak = 0;
  int max_step = 0;  // largest difference between neighbouring samples
  double hz = 0;     // from the upward zero crossings between the ramps
};

Shape Measure(const std::vector<std::int16_t>& s) {
  Shape m;
  for (int i = 0; i < static_cast<int>(s.size()); ++i) {
    if (s[i] != 0 && m.first < 0) m.first = i;
    if (s[i] != 0) m.last = i;
    m.peak = std::max(m.peak, std::abs(static_cast<int>(s[i])));
    if (i > 0) m.max_step = std::max(m.max_step, std::abs(s[i] - s[i - 1]));
  }
  if (m.first < 0) return m;
  double t_first = -1, t_last = -1;
  int crossings = 0;
  for (int i = m.first + ToneSynth::kRampFrames; i + 1 < m.last - ToneSynth::kRampFrames; ++i) {
    if (s[i] >= 0 || s[i + 1] < 0) continue;
    const double t = i + static_cast<double>(-s[i]) / (s[i + 1] - s[i]);
    if (t_first < 0) t_first = t;
    t_last = t;
    ++crossings;
  }
  if (crossings > 1) m.hz = (crossings - 1) * sound::kRate / (t_last - t_first);
  return m;
}

// The steepest a clean sine of this frequency may be, with a little room for the envelope.
int SineStepBound(int hz) {
  return static_cast<int>(1.1 * 2 * std::numbers::pi * hz * ToneSynth::kAmplitude / sound::kRate) + 2;
}

void ExpectCleanTone(const std::vector<std::int16_t>& samples, int hz) {
  const Shape m = Measure(samples);
  ASSERT_GE(m.first, 0) << "no tone at all";
  EXPECT_NEAR(hz, m.hz, hz * 0.01);
  EXPECT_GE(m.peak, 0.97 * ToneSynth::kAmplitude) << "full amplitude after the rise";
  EXPECT_LE(m.peak, ToneSynth::kAmplitude + 1);
  EXPECT_LE(m.max_step, SineStepBound(hz)) << "a click";
  EXPECT_LE(std::abs(samples[m.first]), 8) << "the rise starts near zero";
  EXPECT_LE(std::abs(samples[m.last]), 8) << "the fall ends near zero";
}

TEST_F(Sidetone, RecordsOnlyChangesOfTheSoundingState) {
  struct Row {
    std::vector<int> calls;  // > 0: On(hz); 0: Off()
    std::vector<int> changes;
    const char* why;
  };
  const Row rows[] = {
      {{600, 600, 600, 0, 0}, {600, 0}, "On on every tick of an element is one change"},
      {{600, 800, 800, 0}, {600, 800, 0}, "a new frequency while sounding is a change"},
      {{0, 0}, {}, "Off while silent changes nothing"},
      {{300, 0, 300, 0}, {300, 0, 300, 0}, "two beeps"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    sidetone::ClearRecorded();
    for (int hz : r.calls) {
      if (hz > 0) sidetone::On(hz);
      if (hz == 0) sidetone::Off();
      EXPECT_EQ(hz, sidetone::CurrentHz());
    }
    const std::vector<sidetone::Change> got = sidetone::Recorded();
    ASSERT_EQ(r.changes.size(), got.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(r.changes[i], got[i].hz);
      if (i > 0) {
        EXPECT_LE(got[i - 1].monotonic_ns, got[i].monotonic_ns);
      }
    }
  }
}

// The keyer thread switches the tone while the foreground copies the record:
// every copy is a clean prefix, and the ring keeps the newest changes.
TEST_F(Sidetone, RecordStaysWholeWhileTheKeyerWrites) {
  constexpr int kChanges = 70000;  // more than the ring holds
  std::atomic<bool> done{false};
  std::thread keyer([&] {
    for (int i = 0; i < kChanges / 2; ++i) {
      sidetone::On(600);
      sidetone::On(600);
      sidetone::Off();
    }
    done = true;
  });
  while (!done) {
    const std::vector<sidetone::Change> got = sidetone::Recorded();
    for (std::size_t i = 1; i < got.size(); ++i) {
      ASSERT_NE(got[i - 1].hz, got[i].hz) << "entry " << i;
      ASSERT_LE(got[i - 1].monotonic_ns, got[i].monotonic_ns) << "entry " << i;
    }
  }
  keyer.join();
  const std::vector<sidetone::Change> got = sidetone::Recorded();
  ASSERT_EQ(sidetone::kRecordedChanges, got.size());
  EXPECT_EQ(0, got.back().hz);
  EXPECT_EQ(600, got.front().hz);
}

TEST(ToneSynth, RisesAndFallsWithoutClicks) {
  ToneSynth synth;
  std::vector<std::int16_t> s(48000 * 150 / 1000);
  synth.Render(600, s.data(), 4800);                                    // 100 ms on
  synth.Render(0, s.data() + 4800, static_cast<int>(s.size()) - 4800);  // then off
  ExpectCleanTone(s, 600);
  const Shape m = Measure(s);
  EXPECT_LE(m.first, 2) << "sounds from the first sample";
  EXPECT_LT(m.last, 4800 + ToneSynth::kRampFrames);
  EXPECT_GT(m.last, 4800 + ToneSynth::kRampFrames - 10) << "the fall takes the whole ramp";
  EXPECT_TRUE(synth.Silent());
}

TEST(ToneSynth, FrequencyChangeKeepsThePhase) {
  ToneSynth synth;
  std::vector<std::int16_t> a(2400), b(2400);
  synth.Render(600, a.data(), 2400);
  synth.Render(900, b.data(), 2400);
  EXPECT_LE(std::abs(b[0] - a.back()), SineStepBound(900)) << "a jump where the frequency changes";
  std::vector<std::int16_t> tail(b.begin() + ToneSynth::kRampFrames, b.end());
  tail.resize(tail.size() + ToneSynth::kRampFrames * 2);
  synth.Render(0, tail.data() + b.size() - ToneSynth::kRampFrames, ToneSynth::kRampFrames * 2);
  EXPECT_NEAR(900, Measure(tail).hz, 9);
}

TEST(ToneSynth, ShortRequestFallsFromWhereTheRiseGot) {
  ToneSynth synth;
  std::vector<std::int16_t> s(1000);
  synth.Render(600, s.data(), 48);  // 1 ms: a quarter of the rise
  synth.Render(0, s.data() + 48, 952);
  const Shape m = Measure(s);
  EXPECT_LT(m.last, 96) << "falls as far as it rose";
  EXPECT_LT(m.peak, ToneSynth::kAmplitude / 4);
  EXPECT_TRUE(synth.Silent());
}

// A sink that takes one period each time the test says so, and keeps them all.
class SteppedSink : public sound::Sink {
 public:
  bool Open(std::string&) override {
    ++opens_;
    return true;
  }
  int Opens() const { return opens_.load(); }
  std::string Describe() const override { return "stepped"; }
  int PeriodFrames() const override { return kPeriod; }
  sound::Ready WaitForRoom() override {
    std::unique_lock<std::mutex> l(mu_);
    if (!cv_.wait_for(l, std::chrono::milliseconds(10), [&] { return granted_ > 0; })) {
      return sound::Ready::kTimeout;
    }
    --granted_;
    return sound::Ready::kRoom;
  }
  bool Write(const std::int16_t* samples, int frames) override {
    std::lock_guard<std::mutex> l(mu_);
    samples_.insert(samples_.end(), samples, samples + frames);
    ++writes_;
    cv_.notify_all();
    return true;
  }
  void Pause() override {}
  void Close() override {}

  // Lets the audio thread play `periods` periods and waits until it has.
  void Play(int periods) {
    std::unique_lock<std::mutex> l(mu_);
    const int until = writes_ + periods;
    granted_ += periods;
    cv_.notify_all();
    cv_.wait(l, [&] { return writes_ >= until; });
  }
  std::vector<std::int16_t> Samples() {
    std::lock_guard<std::mutex> l(mu_);
    return samples_;
  }

 private:
  std::atomic<int> opens_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  int granted_ = 0;
  int writes_ = 0;
  std::vector<std::int16_t> samples_;
};

SteppedSink* UseSteppedSink() {
  auto sink = std::make_unique<SteppedSink>();
  SteppedSink* raw = sink.get();
  sidetone::PlayInto(std::move(sink));
  return raw;
}

TEST_F(Sidetone, AudioThreadFollowsTheKeyToThePeriod) {
  SteppedSink* sink = UseSteppedSink();
  sidetone::On(600);  // starts the audio thread, which sounds from its first period
  sink->Play(75);     // 100 ms
  for (int tick = 0; tick < 20; ++tick) sidetone::On(600);  // the keyer repeats it every tick
  sink->Play(75);
  sidetone::Off();
  sink->Play(10);
  sidetone::On(600);
  sidetone::Off();  // a request shorter than a period between two of them is not heard
  sink->Play(5);
  sidetone::Shutdown();

  const std::vector<std::int16_t> s = sink->Samples();
  ASSERT_EQ(165u * kPeriod, s.size());
  ExpectCleanTone(s, 600);
  const Shape m = Measure(s);
  EXPECT_LE(m.first, 2) << "heard in the first period after On";
  EXPECT_NEAR(150 * kPeriod + ToneSynth::kRampFrames, m.last + 1, 3)
      << "ends one ramp after the period of Off";
}

// The audio thread runs from Prepare, but a run that sounds nothing opens no
// device (and so never loads the sound library).
TEST_F(Sidetone, TheDeviceOpensAtTheFirstToneNotAtPrepare) {
  SteppedSink* sink = UseSteppedSink();
  sidetone::Prepare();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(0, sink->Opens());
  EXPECT_EQ("", sidetone::Note());
  sidetone::On(600);
  sink->Play(2);
  EXPECT_EQ(1, sink->Opens());
  EXPECT_EQ("sidetone on stepped", sidetone::Note());
  sidetone::Off();
  sink->Play(2);
}

TEST_F(Sidetone, AudioThreadChangesFrequencyWithoutAClick) {
  SteppedSink* sink = UseSteppedSink();
  sidetone::On(600);
  sink->Play(40);
  sidetone::On(900);
  sink->Play(40);
  sidetone::Off();
  sink->Play(10);
  sidetone::Shutdown();
  const std::vector<std::int16_t> s = sink->Samples();
  EXPECT_LE(Measure(s).max_step, SineStepBound(900));
  const std::vector<std::int16_t> second(s.begin() + 40 * kPeriod, s.end());
  EXPECT_NEAR(900, Measure(second).hz, 9);
}

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid());
}

// The real path: the audio thread, the ALSA sink and ALSA's file plugin, which
// writes what would have been played into a raw file (and plays it to null).
// Reads the raw samples ALSA's file device has written so far.
std::vector<std::int16_t> ReadSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> s(bytes.size() / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes.data(), s.size() * 2);
  return s;
}

TEST_F(Sidetone, PlaysThroughAlsaIntoAFile) {
  const std::string path = TempPath("morlik_sidetone.raw");
  std::remove(path.c_str());
  setenv("MORLIK_SOUND_DEVICE", ("file:'" + path + "',raw").c_str(), 1);
  sidetone::PlayOnSoundDevice();
  sidetone::On(600);
  // The key stays down until the file holds a tone of at least a few periods,
  // however late a busy machine runs the audio thread.
  const int wanted = 4 * kPeriod;
  const auto down = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000; ++i) {
    const Shape m = Measure(ReadSamples(path));
    if (m.first >= 0 && m.last - m.first >= wanted) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sidetone::Off();
  const double down_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - down).count();
  for (int i = 0; i < 2000; ++i) {  // until silence follows the tone in the file
    const std::vector<std::int16_t> s = ReadSamples(path);
    if (Measure(s).last + kPeriod < static_cast<int>(s.size())) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_NE(std::string::npos, sidetone::Note().find("sidetone on file:")) << sidetone::Note();
  sidetone::Shutdown();

  const std::vector<std::int16_t> s = ReadSamples(path);
  std::remove(path.c_str());
  ExpectCleanTone(s, 600);
  const Shape m = Measure(s);
  EXPECT_GE(m.last - m.first, wanted) << "the tone lasts while the key is down";
  // The file device does not keep time itself; the sink holds it to the clock,
  // so the tone cannot be much longer than the key was down.
  EXPECT_LT((m.last - m.first) * 1000.0 / sound::kRate, down_ms + 1000) << "the tone ended";
  EXPECT_LT(m.last + 1, static_cast<int>(s.size())) << "silence follows";
}

TEST_F(Sidetone, MissingDeviceIsSilenceWithANote) {
  setenv("MORLIK_SOUND_DEVICE", "morlik_no_such_pcm", 1);
  sidetone::PlayOnSoundDevice();
  sidetone::On(600);
  for (int i = 0; i < 500 && sidetone::Note().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(std::string::npos, sidetone::Note().find("no sound device (morlik_no_such_pcm"))
      << sidetone::Note();
  sidetone::Off();
  sidetone::Shutdown();  // returns although the thread waits to retry
  EXPECT_EQ(2u, sidetone::Recorded().size()) << "the changes are still kept";
}

TEST_F(Sidetone, SwitchedOffOpensNothing) {
  setenv("MORLIK_SOUND", "off", 1);
  sidetone::PlayOnSoundDevice();
  sidetone::On(600);
  EXPECT_EQ(600, sidetone::CurrentHz());
  EXPECT_NE(std::string::npos, sidetone::Note().find("MORLIK_SOUND=off"));
}

}  // namespace
