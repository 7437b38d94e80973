// The RealtimeKit client over sd-bus (see rtkit.h).
#include "platform/rtkit.h"

#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace rtkit {

namespace {

constexpr const char* kService = "org.freedesktop.RealtimeKit1";
constexpr const char* kPath = "/org/freedesktop/RealtimeKit1";
constexpr const char* kInterface = "org.freedesktop.RealtimeKit1";
// In microseconds, the unit sd_bus_set_method_call_timeout takes: two seconds.
constexpr std::uint64_t kCallTimeoutUs = 2'000'000;

std::string Why(int r, const sd_bus_error& error) {
  // The message carried by the bus error comes first. Without one, r is the negative errno that
  // sd-bus calls return, so -13 becomes strerror(13).
  if (sd_bus_error_is_set(&error) && error.message != nullptr) return error.message;
  return std::strerror(-r);
}

// One connection for one request.
class Bus {
 public:
  Bus() = default;
  // sd_bus_flush_close_unref accepts null, so a Bus whose Open failed can be destroyed like any
  // other.
  ~Bus() { sd_bus_flush_close_unref(bus_); }
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  int Open() {
    const int r = sd_bus_open_system(&bus_);
    if (r >= 0) sd_bus_set_method_call_timeout(bus_, kCallTimeoutUs);
    return r;
  }
  sd_bus* get() const { return bus_; }

 private:
  sd_bus* bus_ = nullptr;
};

}  // namespace

// Each failing step returns early with granted still false and why filled in. The priority may
// already be set by then, so callers must test granted.
Result MakeThreadRealtime(int tid, int wanted) {
  Result result;
  Bus bus;
  int r = bus.Open();
  if (r < 0) {
    result.why = std::string("no system bus: ") + std::strerror(-r);
    return result;
  }
  sd_bus_error error = SD_BUS_ERROR_NULL;
  std::int32_t max_priority = 0;
  // The type code must match the variable behind the pointer: 'i' writes 32 bits here, 'x' writes
  // 64 bits below.
  r = sd_bus_get_property_trivial(bus.get(), kService, kPath, kInterface, "MaxRealtimePriority", &error, 'i',
                                  &max_priority);
  if (r < 0) {
    result.why = Why(r, error);
    sd_bus_error_free(&error);
    return result;
  }
  std::int64_t rttime_max = 0;
  r = sd_bus_get_property_trivial(bus.get(), kService, kPath, kInterface, "RTTimeUSecMax", &error, 'x',
                                  &rttime_max);
  if (r < 0) {
    result.why = Why(r, error);
    sd_bus_error_free(&error);
    return result;
  }
  // With wanted 40 and a maximum of 20 this gives 20. The inner max keeps the upper bound at 1 or
  // more, because std::clamp is undefined when its bounds cross.
  result.priority = std::clamp(wanted, 1, std::max(1, static_cast<int>(max_priority)));
  // The service refuses a process whose real-time threads could run without
  // ever sleeping: their CPU time per burst must be limited to its maximum.
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  // rlim_t is unsigned, so a negative value would turn into a huge limit without the max.
  const auto wanted_limit = static_cast<rlim_t>(std::max<std::int64_t>(rttime_max, 1));
  // The hard limit is only ever lowered, since raising it needs privileges. With a service maximum
  // of 200000 and a hard limit of 100000, both limits end up at 100000.
  if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > wanted_limit) limit.rlim_max = wanted_limit;
  limit.rlim_cur = std::min(limit.rlim_max, wanted_limit);
  if (setrlimit(RLIMIT_RTTIME, &limit) != 0) {
    result.why = std::string("RLIMIT_RTTIME cannot be set: ") + std::strerror(errno);
    return result;
  }
  sd_bus_message* reply = nullptr;
  // The arguments are variadic and read by the signature "ttu", two 64-bit values and one 32-bit
  // value, so the casts must keep exactly these widths.
  r = sd_bus_call_method(bus.get(), kService, kPath, kInterface, "MakeThreadRealtimeWithPID", &error, &reply,
                         "ttu", static_cast<std::uint64_t>(getpid()), static_cast<std::uint64_t>(tid),
                         static_cast<std::uint32_t>(result.priority));
  sd_bus_message_unref(reply);
  if (r < 0) {
    result.why = Why(r, error);
    sd_bus_error_free(&error);
    return result;
  }
  result.granted = true;
  return result;
}

}  // namespace rtkit
