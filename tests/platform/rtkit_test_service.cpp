// A small RealtimeKit for the tests: owns org.freedesktop.RealtimeKit1 on the
// bus it is given and answers its interface as the system service does
// (properties MaxRealtimePriority, MinNiceLevel, RTTimeUSecMax; the
// MakeThreadRealtime calls). Each request is appended to a file as
// "pid tid priority". In grant mode it checks what the system service checks
// (priority within the maximum, the caller's RLIMIT_RTTIME within
// RTTimeUSecMax, the thread in the caller's process) and then sets the
// thread's scheduling, answering with the kernel's error when that fails; in
// refuse mode it answers every request with AccessDenied.
//
//   rtkit_test_service BUS_ADDRESS grant|refuse MAX_PRIORITY RECORD_FILE
#include <sched.h>
#include <sys/resource.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::int64_t kRtTimeMax = 200'000;
bool g_grant = false;
std::int32_t g_max = 0;
const char* g_record = nullptr;

int Refuse(sd_bus_error* error, const std::string& why) {
  return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, why.c_str());
}

int Handle(std::uint64_t pid, std::uint64_t tid, std::uint32_t priority, sd_bus_message* m,
           sd_bus_error* error) {
  if (FILE* f = std::fopen(g_record, "a")) {
    std::fprintf(f, "%llu %llu %u\n", static_cast<unsigned long long>(pid),
                 static_cast<unsigned long long>(tid), priority);
    std::fclose(f);
  }
  if (!g_grant) return Refuse(error, "refused by the test service");
  if (priority < 1 || priority > static_cast<std::uint32_t>(g_max))
    return Refuse(error, "priority out of range");
  rlimit limit{};
  if (prlimit(static_cast<pid_t>(pid), RLIMIT_RTTIME, nullptr, &limit) != 0 ||
      limit.rlim_max == RLIM_INFINITY || limit.rlim_max > static_cast<rlim_t>(kRtTimeMax))
    return Refuse(error, "RLIMIT_RTTIME not set");
  const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
  if (access(task.c_str(), F_OK) != 0) return Refuse(error, "no such thread in that process");
  sched_param param{};
  param.sched_priority = static_cast<int>(priority);
  if (sched_setscheduler(static_cast<pid_t>(tid), SCHED_FIFO | SCHED_RESET_ON_FORK, &param) != 0)
    return sd_bus_error_set_errno(error, errno);
  return sd_bus_reply_method_return(m, "");
}

int WithPid(sd_bus_message* m, void*, sd_bus_error* error) {
  std::uint64_t pid = 0, tid = 0;
  std::uint32_t priority = 0;
  const int r = sd_bus_message_read(m, "ttu", &pid, &tid, &priority);
  if (r < 0) return r;
  return Handle(pid, tid, priority, m, error);
}

int WithoutPid(sd_bus_message* m, void*, sd_bus_error* error) {
  std::uint64_t tid = 0;
  std::uint32_t priority = 0;
  const int r = sd_bus_message_read(m, "tu", &tid, &priority);
  if (r < 0) return r;
  pid_t pid = 0;
  sd_bus_creds* creds = nullptr;
  if (sd_bus_query_sender_creds(m, SD_BUS_CREDS_PID, &creds) >= 0) sd_bus_creds_get_pid(creds, &pid);
  sd_bus_creds_unref(creds);
  return Handle(static_cast<std::uint64_t>(pid), tid, priority, m, error);
}

int HighPriority(sd_bus_message*, void*, sd_bus_error* error) { return Refuse(error, "not offered here"); }

int Property(sd_bus*, const char*, const char*, const char* name, sd_bus_message* reply, void*,
             sd_bus_error*) {
  if (std::strcmp(name, "RTTimeUSecMax") == 0) return sd_bus_message_append(reply, "x", kRtTimeMax);
  if (std::strcmp(name, "MaxRealtimePriority") == 0) return sd_bus_message_append(reply, "i", g_max);
  return sd_bus_message_append(reply, "i", static_cast<std::int32_t>(-15));  // MinNiceLevel
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("MakeThreadRealtime", "tu", "", WithoutPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadRealtimeWithPID", "ttu", "", WithPid, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadHighPriority", "ti", "", HighPriority, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("MakeThreadHighPriorityWithPID", "tti", "", HighPriority, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("RTTimeUSecMax", "x", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaxRealtimePriority", "i", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MinNiceLevel", "i", Property, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s BUS_ADDRESS grant|refuse MAX_PRIORITY RECORD_FILE\n", argv[0]);
    return 2;
  }
  g_grant = std::strcmp(argv[2], "grant") == 0;
  g_max = std::atoi(argv[3]);
  g_record = argv[4];
  sd_bus* bus = nullptr;
  int r = sd_bus_new(&bus);
  if (r >= 0) r = sd_bus_set_address(bus, argv[1]);
  if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
  if (r >= 0) r = sd_bus_start(bus);
  sd_bus_slot* slot = nullptr;
  if (r >= 0)
    r = sd_bus_add_object_vtable(bus, &slot, "/org/freedesktop/RealtimeKit1", "org.freedesktop.RealtimeKit1",
                                 kVtable, nullptr);
  if (r >= 0) r = sd_bus_request_name(bus, "org.freedesktop.RealtimeKit1", 0);
  if (r < 0) {
    std::fprintf(stderr, "rtkit_test_service: %s\n", std::strerror(-r));
    return 1;
  }
  if (FILE* f = std::fopen(g_record, "a")) std::fclose(f);  // ready: the test waits for this file
  for (;;) {
    r = sd_bus_process(bus, nullptr);
    if (r < 0) break;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) break;
  }
  sd_bus_slot_unref(slot);
  sd_bus_flush_close_unref(bus);
  return 0;
}
