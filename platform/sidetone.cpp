// The sidetone: the state that On and Off set, the record of every change, and
// the audio thread that turns the state into sound.
//
// Contexts: On and Off run on the keyer thread (every tick of an element, with
// the keyer lock held) and in the foreground (beeps). They only exchange
// atomics; the one exception is the very first On, which starts the audio
// thread when Prepare has not already done so. Everything else here is
// foreground, except AudioMain, which runs on the audio thread and talks to
// On/Off through the atomics g_target, g_idle and g_wake only.
//
// The audio thread opens the device at the first tone. It renders one short
// period at a time and reads the target just before each, so a change is
// heard within one period plus the device's buffer. While silent it keeps
// writing silence for kIdleHold, so that a tone starts without restarting the
// device during a QSO; after that it pauses the device and sleeps until the
// next On (no CPU while the keyer is idle).
#include "platform/sidetone.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/monotonic.h"
#include "platform/pimutex.h"
#include "platform/rtkit.h"
#include "platform/sound_sink.h"
#include "platform/sound_synth.h"
#include "platform/sysclock.h"

namespace sidetone {
namespace {

constexpr std::int64_t kIdleHold = 5'000'000'000;    // silence written before the device rests
constexpr std::int64_t kRetryAfter = 5'000'000'000;  // a missing device is tried again at most this often
constexpr std::int64_t kStopCheck = 50'000'000;      // how often a retry wait looks for a stop
constexpr int kAudioPriority = 40;                   // below the keyer thread's 50

// ---- what On and Off set (any thread) ----
std::atomic<int> g_target{0};     // requested frequency, 0 = off
std::atomic<bool> g_idle{false};  // the audio thread sleeps until g_wake changes
std::atomic<std::uint32_t> g_wake{0};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};  // an audio thread exists (or is being started)
std::atomic<bool> g_played{false};   // a device or a sink plays the tone; else it is only recorded
std::atomic<bool> g_sound_off{false};

// ---- the record of changes: a preallocated ring, many writers, one reader ----
constexpr std::uint64_t kRingSize = kRecordedChanges;  // 48 KiB, loaded and locked with the program
static_assert((kRingSize & (kRingSize - 1)) == 0, "ring index is masked");
struct Slot {
  std::atomic<std::uint64_t> seq{0};  // index + 1 once written, 0 while being written
  std::atomic<std::int64_t> ns{0};
  std::atomic<int> hz{0};
};
std::array<Slot, kRingSize> g_ring;
std::atomic<std::uint64_t> g_head{0};   // next index to write
std::atomic<std::uint64_t> g_start{0};  // first index Recorded returns

void Record(int hz) {
  const std::uint64_t i = g_head.fetch_add(1);
  Slot& s = g_ring[i & (kRingSize - 1)];
  // A reader that sees any of the new values also sees seq no longer i + 1
  // (release stores, acquire loads), so it never takes half an entry.
  s.seq.store(0, std::memory_order_relaxed);
  s.ns.store(sysclock::MonotonicNs(), std::memory_order_release);
  s.hz.store(hz, std::memory_order_release);
  s.seq.store(i + 1, std::memory_order_release);
}

// ---- the audio thread's life (foreground, and the first On) ----
platform::PiMutex g_life_mu;
std::thread g_thread GUARDED_BY(g_life_mu);
std::unique_ptr<sound::Sink> g_custom_sink GUARDED_BY(g_life_mu);

platform::PiMutex g_note_mu;
std::string g_note GUARDED_BY(g_note_mu);

void SetNote(std::string note) {
  platform::PiLock l(g_note_mu);
  g_note = std::move(note);
}

void Wake() {
  g_wake.fetch_add(1);
  g_wake.notify_one();
}

bool SoundSwitchedOff() {
  const char* s = std::getenv("MORLIK_SOUND");
  return s != nullptr && std::strcmp(s, "off") == 0;
}

std::string DeviceName() {
  const char* s = std::getenv("MORLIK_SOUND_DEVICE");
  return s != nullptr && *s != '\0' ? s : "default";
}

// Real-time priority when the system grants it, by itself or from
// RealtimeKit; plain scheduling otherwise.
void AskForRealtime() {
  sched_param p{};
  p.sched_priority = kAudioPriority;
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &p) == 0) return;
  rtkit::MakeThreadRealtime(static_cast<int>(gettid()), kAudioPriority);
}

// Sleeps until a tone is wanted (or a stop). On wakes us only while g_idle is
// set; the order "publish idle, then look at the target" against On's "set the
// target, then look at idle" means no wake is lost.
void WaitForTone() {
  std::uint32_t w = g_wake.load();
  g_idle.store(true);
  while (!g_stop.load() && g_target.load() == 0) {
    g_wake.wait(w);
    w = g_wake.load();
  }
  g_idle.store(false);
}

void SleepUnlessStopped(std::int64_t ns) {
  for (std::int64_t slept = 0; slept < ns && !g_stop.load(); slept += kStopCheck) {
    timespec ts{0, static_cast<long>(kStopCheck)};
    nanosleep(&ts, nullptr);
  }
}

// Renders and writes one period; false when the device is lost.
bool PlayOnePeriod(sound::Sink& sink, sound::ToneSynth& synth, std::int16_t* buf, int frames,
                   std::int64_t& last_sound_ns) {
  const int hz = g_target.load();
  synth.Render(hz, buf, frames);
  if (hz != 0 || !synth.Silent()) last_sound_ns = monotonic::NowNs();
  return sink.Write(buf, frames);
}

void AudioMain(sound::Sink* custom) {
  pthread_setname_np(pthread_self(), "morlik-sound");
  AskForRealtime();
  // The device is opened at the first tone, not when the thread starts: a run
  // that never sounds one never loads the sound library nor reads its set-up.
  WaitForTone();
  if (g_stop.load()) return;
  std::unique_ptr<sound::Sink> own;
  const std::string name = custom != nullptr ? "own sink" : DeviceName();
  if (custom == nullptr) own = sound::MakeAlsaSink(name);
  sound::Sink& sink = custom != nullptr ? *custom : *own;
  sound::ToneSynth synth;
  std::vector<std::int16_t> buf;
  bool open = false;
  std::int64_t last_sound_ns = 0;
  while (!g_stop.load()) {
    if (!open) {
      std::string why;
      if (!sink.Open(why)) {
        SetNote("no sound device (" + name + ": " + why + "), sidetone silent");
        SleepUnlessStopped(kRetryAfter);
        WaitForTone();
        continue;
      }
      open = true;
      buf.assign(static_cast<std::size_t>(sink.PeriodFrames()), 0);
      SetNote("sidetone on " + sink.Describe());
      last_sound_ns = monotonic::NowNs();
    }
    if (synth.Silent() && g_target.load() == 0 && monotonic::NowNs() - last_sound_ns > kIdleHold) {
      sink.Pause();
      WaitForTone();
      last_sound_ns = monotonic::NowNs();
      continue;
    }
    const sound::Ready r = sink.WaitForRoom();
    if (r == sound::Ready::kTimeout) continue;
    if (r == sound::Ready::kRoom &&
        PlayOnePeriod(sink, synth, buf.data(), static_cast<int>(buf.size()), last_sound_ns)) {
      continue;
    }
    sink.Close();
    open = false;
    SetNote("sound device lost (" + name + "), sidetone silent");
  }
  if (open) sink.Close();
}

// Starts the audio thread unless it runs, nothing plays the tone, or sound is
// switched off. Never waits: a concurrent start or stop simply wins.
void StartIfNeeded() {
  if (g_running.load() || !g_played.load() || g_sound_off.load()) return;
  if (!g_life_mu.try_lock()) return;
  if (!g_running.load() && g_played.load()) {
    if (SoundSwitchedOff()) {
      g_sound_off.store(true);
    } else {
      g_running.store(true);
      g_thread = std::thread(AudioMain, g_custom_sink.get());
    }
  }
  g_life_mu.unlock();
}

void Set(int hz) {
  if (hz != 0) StartIfNeeded();
  if (g_target.load(std::memory_order_relaxed) == hz) return;  // every tick of an element: nothing to do
  if (g_target.exchange(hz) == hz) return;
  Record(hz);
  if (g_idle.load()) Wake();
}

}  // namespace

void On(int hz) { Set(hz > 0 ? hz : 0); }
void Off() { Set(0); }

void Prepare() { StartIfNeeded(); }

void Shutdown() {
  platform::PiLock l(g_life_mu);
  g_sound_off.store(false);  // the next start reads the switch again
  if (!g_thread.joinable()) return;
  g_stop.store(true);
  Wake();
  g_thread.join();
  g_stop.store(false);
  g_running.store(false);
  SetNote("");
}

// A program that ends without the exit path (a test binary) must not leave a
// joinable thread behind: destroying it would abort the process.
struct StopAtExit {
  ~StopAtExit() { Shutdown(); }
} g_stop_at_exit;

void PlayOnSoundDevice() {
  Shutdown();
  platform::PiLock l(g_life_mu);
  g_custom_sink.reset();
  g_played.store(true);
}

void PlayInto(std::unique_ptr<sound::Sink> sink) {
  Shutdown();
  platform::PiLock l(g_life_mu);
  g_custom_sink = std::move(sink);
  g_played.store(g_custom_sink != nullptr);
}

std::vector<Change> Recorded() {
  const std::uint64_t head = g_head.load();
  std::uint64_t i = g_start.load();
  if (head - i > kRingSize) i = head - kRingSize;  // older changes were overwritten
  std::vector<Change> out;
  out.reserve(static_cast<std::size_t>(head - i));
  for (; i < head; ++i) {
    const Slot& s = g_ring[i & (kRingSize - 1)];
    const std::uint64_t before = s.seq.load(std::memory_order_acquire);
    const Change c{s.ns.load(std::memory_order_acquire), s.hz.load(std::memory_order_acquire)};
    if (before != i + 1 || s.seq.load(std::memory_order_relaxed) != i + 1) break;  // still being written
    out.push_back(c);
  }
  return out;
}

void ClearRecorded() { g_start.store(g_head.load()); }

int CurrentHz() { return g_target.load(); }

std::string Note() {
  if (g_sound_off.load()) return "sound switched off (MORLIK_SOUND=off), sidetone silent";
  platform::PiLock l(g_note_mu);
  return g_note;
}

}  // namespace sidetone
