// The ALSA sound sink of the sidetone: one PCM, S16 mono 48 kHz, small periods
// and a short buffer so a tone is heard within a few milliseconds of the call.
// Used by the audio thread only (sidetone.cpp).
//
// The device is opened non-blocking and waited on with a timeout, so the audio
// thread never hangs in the device and always sees a stop request. Underruns
// and suspends are recovered with snd_pcm_recover. A PCM that takes samples
// faster than real time (null, file) is paced to the monotonic clock, so the
// audio thread never spins a core and a file receives real-time audio.
//
// libasound is loaded with dlopen when a device is first opened, so a run that
// never sounds a tone never loads it nor reads ALSA's configuration.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstdarg>
#include <ctime>
#include <memory>
#include <string>

#include "platform/monotonic.h"
#include "platform/sound_sink.h"

namespace sound {

namespace {

constexpr int kWaitMs = 100;

// The ALSA calls used here, from the library loaded at run time.
// clang-format off
#define MORLIK_ALSA_CALLS(X)                                                                          \
  X(snd_lib_error_set_handler) X(snd_strerror) X(snd_pcm_open) X(snd_pcm_close) X(snd_pcm_drop)       \
  X(snd_pcm_prepare) X(snd_pcm_recover) X(snd_pcm_avail_update) X(snd_pcm_wait) X(snd_pcm_writei)     \
  X(snd_pcm_hw_params_malloc) X(snd_pcm_hw_params_free) X(snd_pcm_hw_params_any)                      \
  X(snd_pcm_hw_params_set_access) X(snd_pcm_hw_params_set_format) X(snd_pcm_hw_params_set_channels)   \
  X(snd_pcm_hw_params_set_rate) X(snd_pcm_hw_params_set_period_size_near)                             \
  X(snd_pcm_hw_params_set_buffer_size_near) X(snd_pcm_hw_params) X(snd_pcm_hw_params_get_period_size) \
  X(snd_pcm_hw_params_get_buffer_size) X(snd_pcm_sw_params_malloc) X(snd_pcm_sw_params_free)          \
  X(snd_pcm_sw_params_current) X(snd_pcm_sw_params_set_start_threshold)                               \
  X(snd_pcm_sw_params_set_avail_min) X(snd_pcm_sw_params)
// clang-format on
struct Alsa {
// name is a declarator here and cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define MORLIK_ALSA_POINTER(name) decltype(&::name) name = nullptr;
  MORLIK_ALSA_CALLS(MORLIK_ALSA_POINTER)
#undef MORLIK_ALSA_POINTER
};

// ALSA writes its own complaints to stderr, which would land on the screen.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Loads libasound once (it stays loaded); nullptr with the reason when it or
// one of the calls is missing. Audio thread only.
const Alsa* LoadAlsa(std::string* why) {
  static Alsa api;
  static std::string error;
  static const bool loaded = [] {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr) {
      const char* e = dlerror();
      error = std::string("libasound cannot be loaded: ") + (e ? e : "unknown error");
      return false;
    }
    bool all = true;
#define MORLIK_ALSA_SYMBOL(name) \
  all = all && (api.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name))) != nullptr;
    MORLIK_ALSA_CALLS(MORLIK_ALSA_SYMBOL)
#undef MORLIK_ALSA_SYMBOL
    if (!all) {
      error = "libasound lacks a call the sidetone uses";
      return false;
    }
    api.snd_lib_error_set_handler(QuietAlsa);
    return true;
  }();
  if (!loaded && why != nullptr) *why = error;
  return loaded ? &api : nullptr;
}

class AlsaSink : public Sink {
 public:
  explicit AlsaSink(std::string device) : device_(std::move(device)) {}
  ~AlsaSink() override { Close(); }

  bool Open(std::string& why) override {
    if ((alsa_ = LoadAlsa(&why)) == nullptr) return false;
    int err = alsa_->snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      pcm_ = nullptr;
      why = std::string(alsa_->snd_strerror(err));
      return false;
    }
    err = Configure();
    if (err < 0) {
      why = std::string("cannot set up 48 kHz mono: ") + alsa_->snd_strerror(err);
      Close();
      return false;
    }
    Reanchor();
    return true;
  }

  std::string Describe() const override {
    return device_ + ", period " + std::to_string(period_) + " frames, buffer " + std::to_string(buffer_) +
           " frames at " + std::to_string(kRate) + " Hz";
  }

  int PeriodFrames() const override { return static_cast<int>(period_); }

  Ready WaitForRoom() override {
    for (int tries = 0; tries < 2; ++tries) {
      snd_pcm_sframes_t avail = alsa_->snd_pcm_avail_update(pcm_);
      if (avail < 0) {
        if (alsa_->snd_pcm_recover(pcm_, static_cast<int>(avail), 1) < 0) return Ready::kLost;
        Reanchor();
        continue;
      }
      if (avail >= static_cast<snd_pcm_sframes_t>(period_)) return PaceIfUnpaced();
      const int err = alsa_->snd_pcm_wait(pcm_, kWaitMs);
      device_waited_ = true;
      if (err == 0) return Ready::kTimeout;
      if (err < 0 && alsa_->snd_pcm_recover(pcm_, err, 1) < 0) return Ready::kLost;
    }
    return Ready::kTimeout;
  }

  bool Write(const std::int16_t* samples, int frames) override {
    while (frames > 0) {
      const snd_pcm_sframes_t n =
          alsa_->snd_pcm_writei(pcm_, samples, static_cast<snd_pcm_uframes_t>(frames));
      if (n == -EAGAIN) {
        if (alsa_->snd_pcm_wait(pcm_, kWaitMs) < 0) return false;
        continue;
      }
      if (n < 0) {
        if (alsa_->snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) return false;
        Reanchor();
        continue;
      }
      samples += n;
      frames -= static_cast<int>(n);
      written_ += n;
    }
    return true;
  }

  void Pause() override {
    alsa_->snd_pcm_drop(pcm_);
    alsa_->snd_pcm_prepare(pcm_);
    Reanchor();
  }

  void Close() override {
    if (pcm_ == nullptr) return;
    alsa_->snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

 private:
  int Configure() {
    const Alsa& a = *alsa_;
    snd_pcm_hw_params_t* hw_params = nullptr;
    int err = a.snd_pcm_hw_params_malloc(&hw_params);
    if (err < 0) return err;
    const std::unique_ptr<snd_pcm_hw_params_t, decltype(a.snd_pcm_hw_params_free)> hw_owner(
        hw_params, a.snd_pcm_hw_params_free);
    snd_pcm_hw_params_t* hw = hw_owner.get();
    err = a.snd_pcm_hw_params_any(pcm_, hw);
    if (err >= 0) err = a.snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (err >= 0) err = a.snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_S16);
    if (err >= 0) err = a.snd_pcm_hw_params_set_channels(pcm_, hw, 1);
    unsigned rate = kRate;
    if (err >= 0) err = a.snd_pcm_hw_params_set_rate(pcm_, hw, rate, 0);
    period_ = kPeriodFrames;
    buffer_ = kPeriodFrames * kBufferPeriods;
    if (err >= 0) err = a.snd_pcm_hw_params_set_period_size_near(pcm_, hw, &period_, nullptr);
    if (err >= 0) err = a.snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer_);
    if (err >= 0) err = a.snd_pcm_hw_params(pcm_, hw);
    if (err < 0) return err;
    a.snd_pcm_hw_params_get_period_size(hw, &period_, nullptr);
    a.snd_pcm_hw_params_get_buffer_size(hw, &buffer_);

    snd_pcm_sw_params_t* sw_params = nullptr;
    err = a.snd_pcm_sw_params_malloc(&sw_params);
    if (err < 0) return err;
    const std::unique_ptr<snd_pcm_sw_params_t, decltype(a.snd_pcm_sw_params_free)> sw_owner(
        sw_params, a.snd_pcm_sw_params_free);
    snd_pcm_sw_params_t* sw = sw_owner.get();
    err = a.snd_pcm_sw_params_current(pcm_, sw);
    if (err >= 0)
      err = a.snd_pcm_sw_params_set_start_threshold(pcm_, sw, period_);  // start at the first period
    if (err >= 0) err = a.snd_pcm_sw_params_set_avail_min(pcm_, sw, period_);
    if (err >= 0) err = a.snd_pcm_sw_params(pcm_, sw);
    return err;
  }

  void Reanchor() {
    anchor_ns_ = monotonic::NowNs();
    written_ = 0;
    device_waited_ = false;
  }

  // A device that keeps time makes us wait; one that never does is held to
  // real time, with the buffer's worth of slack a real device also allows.
  Ready PaceIfUnpaced() {
    if (device_waited_) {
      Reanchor();
      return Ready::kRoom;
    }
    const std::int64_t ahead = written_ - static_cast<std::int64_t>(buffer_);
    if (ahead <= 0) return Ready::kRoom;
    monotonic::SleepUntilNs(anchor_ns_ + ahead * 1'000'000'000 / kRate);
    return Ready::kRoom;
  }

  std::string device_;
  const Alsa* alsa_ = nullptr;  // set by the first Open that loaded the library
  snd_pcm_t* pcm_ = nullptr;
  snd_pcm_uframes_t period_ = kPeriodFrames;
  snd_pcm_uframes_t buffer_ = kPeriodFrames * kBufferPeriods;
  std::int64_t anchor_ns_ = 0;
  std::int64_t written_ = 0;  // frames since the anchor
  bool device_waited_ = false;
};

}  // namespace

std::unique_ptr<Sink> MakeAlsaSink(std::string device) {
  return std::make_unique<AlsaSink>(std::move(device));
}

}  // namespace sound
