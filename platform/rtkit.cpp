// The RealtimeKit client over sd-bus (see rtkit.h). libsystemd is loaded
// only for the request, when there is a system bus to ask: a program that
// gets its priority by itself never maps it (nor the libraries it pulls in).
#include "platform/rtkit.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/runtimelib.h"

namespace rtkit {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// In microseconds, the unit sd_bus_set_method_call_timeout takes: two seconds.
constexpr std::uint64_t kCallTimeoutUs = 2'000'000;

constexpr const char* kDefaultSystemBus = "/run/dbus/system_bus_socket";

// The sd-bus calls the request makes, from libsystemd loaded at run time.
struct SdBus {
  decltype(&sd_bus_open_system) open_system = nullptr;
  decltype(&sd_bus_set_method_call_timeout) set_method_call_timeout = nullptr;
  decltype(&sd_bus_flush_close_unref) flush_close_unref = nullptr;
  decltype(&sd_bus_get_property_trivial) get_property_trivial = nullptr;
  decltype(&sd_bus_call_method) call_method = nullptr;
  decltype(&sd_bus_message_unref) message_unref = nullptr;
  decltype(&sd_bus_error_free) error_free = nullptr;
  decltype(&sd_bus_error_is_set) error_is_set = nullptr;
};

// Loads libsystemd once (it stays loaded); empty why when every call is there.
const SdBus* LoadSdBus(std::string& why) {
  static SdBus api;
  static std::string error;
  static const bool loaded = [] {
    void* lib = platform::OpenRuntimeLibrary("libsystemd.so.0", "libsystemd", &error);
    if (lib == nullptr) return false;
    if (!(platform::FindCall(lib, "sd_bus_open_system", api.open_system) &&
          platform::FindCall(lib, "sd_bus_set_method_call_timeout", api.set_method_call_timeout) &&
          platform::FindCall(lib, "sd_bus_flush_close_unref", api.flush_close_unref) &&
          platform::FindCall(lib, "sd_bus_get_property_trivial", api.get_property_trivial) &&
          platform::FindCall(lib, "sd_bus_call_method", api.call_method) &&
          platform::FindCall(lib, "sd_bus_message_unref", api.message_unref) &&
          platform::FindCall(lib, "sd_bus_error_free", api.error_free) &&
          platform::FindCall(lib, "sd_bus_error_is_set", api.error_is_set))) {
      error = "libsystemd lacks the sd-bus calls";
      return false;
    }
    return true;
  }();
  why = error;
  return loaded ? &api : nullptr;
}

// The socket of the system bus when its address is a plain unix path (the
// usual case); empty for any other address, which only sd-bus can judge.
std::string SystemBusPath() {
  const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  if (address == nullptr || *address == '\0') return kDefaultSystemBus;
  const std::string_view a(address);
  constexpr std::string_view kUnixPath = "unix:path=";
  if (a.substr(0, kUnixPath.size()) != kUnixPath) return {};
  const std::string_view path = a.substr(kUnixPath.size());
  if (path.find_first_of(",;%") != std::string_view::npos) return {};  // options or escapes
  return std::string(path);
}

std::string Why(const SdBus& sd, int r, const sd_bus_error& error) {
  if (sd.error_is_set(&error) && error.message != nullptr) return error.message;
  return std::strerror(-r);
}

// One connection for one request.
class Bus {
 public:
  explicit Bus(const SdBus& sd) : sd_(sd) {}
  ~Bus() { sd_.flush_close_unref(bus_); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  int Open() {
    const int r = sd_.open_system(&bus_);
    if (r >= 0) sd_.set_method_call_timeout(bus_, kCallTimeoutUs);
    return r;
  }
  sd_bus* get() const { return bus_; }

 private:
  const SdBus& sd_;
  sd_bus* bus_ = nullptr;
};

}  // namespace

Result MakeThreadRealtime(int tid, int wanted) {
  Result result;
  // No socket, no bus: nothing to load.
  if (const std::string path = SystemBusPath(); !path.empty()) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      result.why = std::string("no system bus: ") + std::strerror(errno);
      return result;
    }
  }
  const SdBus* sd = LoadSdBus(result.why);
  if (sd == nullptr) return result;
  Bus bus(*sd);
  int r = bus.Open();
  if (r < 0) {
    result.why = std::string("no system bus: ") + std::strerror(-r);
    return result;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::int32_t max_priority = 0;
  r = sd->get_property_trivial(bus.get(), kService, kPath, kInterface, "MaxRealtimePriority", &error, 'i',
                               &max_priority);
  if (r < 0) {
    result.why = Why(*sd, r, error);
    sd->error_free(&error);
    return result;
  }
  std::int64_t rttime_max = 0;
  r = sd->get_property_trivial(bus.get(), kService, kPath, kInterface, "RTTimeUSecMax", &error, 'x',
                               &rttime_max);
  if (r < 0) {
    result.why = Why(*sd, r, error);
    sd->error_free(&error);
    return result;
  }
  result.priority = std::clamp(wanted, 1, std::max(1, static_cast<int>(max_priority)));
  // The service refuses a process whose real-time threads could run without
  // ever sleeping: their CPU time per burst must be limited to its maximum.
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  const auto wanted_limit = static_cast<rlim_t>(std::max<std::int64_t>(rttime_max, 1));
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted_limit) limit.rlim_max = wanted_limit;
  limit.rlim_cur = std::min(limit.rlim_max, wanted_limit);
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
    result.why = std::string("RLIMIT_RTTIME cannot be set: ") + std::strerror(errno);
    return result;
  }
  sd_bus_message* reply = nullptr;
  r = sd->call_method(bus.get(), kService, kPath, kInterface, "MakeThreadRealtimeWithPID", &error, &reply,
                      "ttu", static_cast<std::uint64_t>(getpid()), static_cast<std::uint64_t>(tid),
                      static_cast<std::uint32_t>(result.priority));
  sd->message_unref(reply);
  if (r < 0) {
    result.why = Why(*sd, r, error);
    sd->error_free(&error);
    return result;
  }
  result.granted = true;
  return result;
}

}  // namespace rtkit
