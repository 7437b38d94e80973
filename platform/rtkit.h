// Real-time priority from RealtimeKit, the system service through which
// desktop programs (PipeWire, PulseAudio) get it without privileges: asked
// over the system D-Bus (org.freedesktop.RealtimeKit1) for one thread of this
// process. The bus is the one DBUS_SYSTEM_BUS_ADDRESS names, else the
// system's. Blocks for at most about two seconds; foreground or the thread's
// own start, never the keyer's ticks.
#pragma once

#include <string>

namespace rtkit {

struct Result {
  bool granted = false;
  int priority = 0;  // the SCHED_FIFO priority asked for (within the service's maximum)
  std::string why;   // when refused: the service's or the bus's answer
};

// Asks for SCHED_FIFO at `wanted`, lowered to the service's
// MaxRealtimePriority, for thread `tid` of this process. Sets RLIMIT_RTTIME to
// the service's RTTimeUSecMax first, as the service requires.
Result MakeThreadRealtime(int tid, int wanted);

}  // namespace rtkit
