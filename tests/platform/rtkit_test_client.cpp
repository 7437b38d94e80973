// Starts the keyer thread asking RealtimeKit only, as the logger does when the
// system refuses it real-time priority, and prints what the thread got:
// the priority note, then the thread's scheduling policy and priority. The
// RealtimeKit test runs it as an unprivileged user.
//
//   rtkit_test_client   (the bus from DBUS_SYSTEM_BUS_ADDRESS)
#include <sched.h>

#include <cstdio>

#include "platform/timer.h"

int main() {
  timer::AskRealTimePriority(timer::PriorityWays::kRealtimeKit);
  timer::SetRealTime(true);
  timer::WriteReloadByte(0x45);  // 200.30 Hz
  timer::WriteReloadByte(0x17);
  const int tid = timer::KeyerThreadId();
  sched_param param{};
  const int policy = sched_getscheduler(tid) & ~SCHED_RESET_ON_FORK;
  sched_getparam(tid, &param);
  std::printf("%s\n%d %d\n", timer::PriorityNote().c_str(), policy, param.sched_priority);
  timer::SetRealTime(false);
  return 0;
}
