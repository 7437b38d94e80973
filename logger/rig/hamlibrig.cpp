// The radio through hamlib; see hamlibrig.h. libhamlib (with its backends
// and the libraries they pull in: libusb, libudev, libindiclient, libnova) is
// loaded at run time, the first time a radio is opened or the models are
// listed: a logger without RIG=hamlib:... never maps it.
#include "logger/rig/hamlibrig.h"

#include <hamlib/rig.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <iomanip>
#include <mutex>

#include "logger/keyer/keyer.h"
#include "platform/runtimelib.h"

namespace radio {

namespace {

RIG* Handle(void* p) { return static_cast<RIG*>(p); }

// The hamlib calls used here, from the library loaded at run time.
// clang-format off
#define MORLIK_HAMLIB_CALLS(X)                                                                        \
  X(rig_init) X(rig_set_conf) X(rig_token_lookup) X(rig_open) X(rig_close) X(rig_cleanup)             \
  X(rig_get_freq) X(rig_get_mode) X(rig_strrmode) X(rig_set_freq) X(rig_parse_mode) X(rig_set_mode)   \
  X(rig_send_morse) X(rig_stop_morse) X(rig_set_level) X(rig_set_debug) X(rig_set_debug_callback)     \
  X(rig_load_all_backends) X(rig_list_foreach) X(rigerror)
// clang-format on
struct Hamlib {
// name is a declarator here and cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define MORLIK_HAMLIB_POINTER(name) decltype(&::name) name = nullptr;
  MORLIK_HAMLIB_CALLS(MORLIK_HAMLIB_POINTER)
#undef MORLIK_HAMLIB_POINTER
};

// Loads libhamlib once (it stays loaded; the poll thread and --list-rigs may
// both ask); nullptr with the reason when it or one of the calls is missing.
const Hamlib* LoadHamlib(std::string* why) {
  static Hamlib api;
  static std::string error;
  static const bool loaded = [] {
    void* lib = platform::OpenRuntimeLibrary("libhamlib.so.4", "hamlib", &error);
    if (lib == nullptr) return false;
    bool all = true;
#define MORLIK_HAMLIB_SYMBOL(name) all = all && platform::FindCall(lib, #name, api.name);
    MORLIK_HAMLIB_CALLS(MORLIK_HAMLIB_SYMBOL)
#undef MORLIK_HAMLIB_SYMBOL
    if (!all) error = "hamlib lacks a call the logger uses";
    return all;
  }();
  if (!loaded && why != nullptr) *why = error;
  return loaded ? &api : nullptr;
}

// Only after a successful LoadHamlib (an open rig, or a listing that loaded it).
const Hamlib& Lib() { return *LoadHamlib(nullptr); }

// hamlib writes its messages to stderr, which is the logger's terminal.
int Quiet(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

void QuietHamlib() {
  static std::once_flag once;
  std::call_once(once, [] {
    Lib().rig_set_debug(RIG_DEBUG_NONE);
    Lib().rig_set_debug_callback(Quiet, nullptr);
  });
}

std::string ErrorText(int code) {
  const char* text = Lib().rigerror(code);
  std::string s = text ? text : "error";
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  // rigerror may add a trace of hamlib's calls after the first line.
  const std::size_t nl = s.find('\n');
  return nl == std::string::npos ? s : s.substr(0, nl);
}

bool HasSetting(const portfile::RigAddress& a, const std::string& name) {
  return std::any_of(a.settings.begin(), a.settings.end(), [&](const auto& s) { return s.first == name; });
}

bool SetConf(RIG* rig, const std::string& name, const std::string& value, std::string* why) {
  const token_t token = Lib().rig_token_lookup(rig, name.c_str());
  if (token == RIG_CONF_END) {
    *why = "hamlib has no setting " + name;
    return false;
  }
  const int r = Lib().rig_set_conf(rig, token, value.c_str());
  if (r != RIG_OK) {
    *why = name + "=" + value + ": " + ErrorText(r);
    return false;
  }
  return true;
}

}  // namespace

bool HamlibRig::Open(const portfile::RigAddress& address, int timeout_ms, std::string* why) {
  Close();
  if (LoadHamlib(why) == nullptr) return false;
  QuietHamlib();
  RIG* rig = Lib().rig_init(static_cast<rig_model_t>(address.model));
  if (rig == nullptr) {
    *why = "unknown rig model " + std::to_string(address.model);
    return false;
  }
  bool ok = true;
  if (!address.device.empty()) ok = SetConf(rig, "rig_pathname", address.device, why);
  if (ok && address.speed > 0) ok = SetConf(rig, "serial_speed", std::to_string(address.speed), why);
  // A radio that is gone holds the thread for at most about two timeouts.
  if (ok && !HasSetting(address, "timeout")) ok = SetConf(rig, "timeout", std::to_string(timeout_ms), why);
  if (ok && !HasSetting(address, "retry")) ok = SetConf(rig, "retry", "1", why);
  for (const auto& [name, value] : address.settings)
    if (ok) ok = SetConf(rig, name, value, why);
  if (ok) {
    const int r = Lib().rig_open(rig);
    if (r != RIG_OK) {
      *why = (address.device.empty() ? std::string("rig model ") + std::to_string(address.model)
                                     : address.device) +
             ": " + ErrorText(r);
      ok = false;
    }
    if (!ok) {
      Lib().rig_cleanup(rig);
      return false;
    }
  } else {
    Lib().rig_cleanup(rig);
    return false;
  }
  rig_ = rig;
  return true;
}

void HamlibRig::Close() {
  if (rig_ == nullptr) return;
  Lib().rig_close(Handle(rig_));
  Lib().rig_cleanup(Handle(rig_));
  rig_ = nullptr;
}

bool HamlibRig::Read(std::uint64_t* hz, std::string* mode, std::string* why) {
  freq_t f = 0;
  int r = Lib().rig_get_freq(Handle(rig_), RIG_VFO_CURR, &f);
  if (r != RIG_OK) {
    *why = "no answer: " + ErrorText(r);
    return false;
  }
  rmode_t m = RIG_MODE_NONE;
  pbwidth_t width = 0;
  r = Lib().rig_get_mode(Handle(rig_), RIG_VFO_CURR, &m, &width);
  if (r != RIG_OK) {
    *why = "no answer: " + ErrorText(r);
    return false;
  }
  *hz = f > 0 ? static_cast<std::uint64_t>(std::llround(f)) : 0;
  const char* name = Lib().rig_strrmode(m);
  *mode = name ? name : "";
  return true;
}

void HamlibRig::Tune(std::uint64_t hz, const std::string& mode) {
  Lib().rig_set_freq(Handle(rig_), RIG_VFO_CURR, static_cast<freq_t>(hz));
  const rmode_t m = Lib().rig_parse_mode(mode.c_str());
  if (m != RIG_MODE_NONE) Lib().rig_set_mode(Handle(rig_), RIG_VFO_CURR, m, RIG_PASSBAND_NOCHANGE);
}

bool HamlibRig::CanSendMorse() const { return rig_ != nullptr && Handle(rig_)->caps->send_morse != nullptr; }

bool HamlibRig::SendMorse(const std::string& text) {
  return Lib().rig_send_morse(Handle(rig_), RIG_VFO_CURR, text.c_str()) == RIG_OK;
}

void HamlibRig::StopMorse() {
  if (Handle(rig_)->caps->stop_morse != nullptr) Lib().rig_stop_morse(Handle(rig_), RIG_VFO_CURR);
}

void HamlibRig::SetKeySpeed(int wpm) {
  value_t v;
  v.i = wpm;
  Lib().rig_set_level(Handle(rig_), RIG_VFO_CURR, RIG_LEVEL_KEYSPD, v);
}

std::vector<MorseStep> PlanMorse(const textkeyer::Batch& batch, int* base_wpm) {
  std::vector<MorseStep> steps;
  if (batch.clear) steps.push_back({MorseStep::kStop, 0, {}});
  for (std::size_t i = 0; i < batch.count; ++i) {
    const textkeyer::Item& item = batch.items[i];
    switch (item.op) {
      case textkeyer::Op::kChar:
        if (steps.empty() || steps.back().kind != MorseStep::kText)
          steps.push_back({MorseStep::kText, 0, {}});
        steps.back().text.push_back(static_cast<char>(item.value));
        break;
      case textkeyer::Op::kSpeed:
        *base_wpm = item.value;
        steps.push_back({MorseStep::kSpeed, item.value, {}});
        break;
      case textkeyer::Op::kBufferedSpeed:
        steps.push_back({MorseStep::kSpeed, item.value, {}});
        break;
      case textkeyer::Op::kEndBufferedSpeed:
        if (*base_wpm > 0) steps.push_back({MorseStep::kSpeed, *base_wpm, {}});
        break;
      case textkeyer::Op::kRatio:
        break;  // the radio's keyer keeps its own weighting
    }
  }
  return steps;
}

int MorseMs(char c, int wpm) {
  const int dot_ms = 1200 / std::max(wpm, 1);
  if (c == ' ') return 4 * dot_ms;
  const std::string_view pattern = MorsePattern(c);
  int units = 3;  // the character gap
  for (std::size_t i = 0; i < pattern.size(); ++i) units += (pattern[i] == '-' ? 3 : 1) + (i > 0 ? 1 : 0);
  return units * dot_ms;
}

void ListModels(std::ostream& out) {
  std::string why;
  if (LoadHamlib(&why) == nullptr) {
    out << why << "\n";
    return;
  }
  QuietHamlib();
  Lib().rig_load_all_backends();
  struct Model {
    long number;
    std::string maker, name;
  };
  std::vector<Model> models;
  Lib().rig_list_foreach(
      [](const struct rig_caps* caps, rig_ptr_t data) {
        static_cast<std::vector<Model>*>(data)->push_back({static_cast<long>(caps->rig_model),
                                                           caps->mfg_name ? caps->mfg_name : "",
                                                           caps->model_name ? caps->model_name : ""});
        return 1;
      },
      &models);
  std::sort(models.begin(), models.end(), [](const Model& a, const Model& b) { return a.number < b.number; });
  for (const Model& m : models)
    out << std::setw(6) << m.number << "  " << std::left << std::setw(20) << m.maker << std::right << " "
        << m.name << "\n";
}

}  // namespace radio
