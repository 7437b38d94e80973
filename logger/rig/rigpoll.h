// Rig control: a thread of its own polls the radio for its frequency and
// mode a few times a second and keeps the last reading: through the rig
// control daemon (rigctld), or through hamlib directly (the model opened on
// its device; then the same thread also feeds the radio's own CW keyer when a
// serial port is keyed by it, see textkeyer.h). The foreground takes the reading between two keys (see
// rigfollow.h); the thread only wakes it (wakeup.h) when something changed.
// It never touches the screen, the log or the keyer, so a rig that is slow,
// gone or talking nonsense can neither hang nor break the entry line: the
// link goes down with a reason, and the thread connects again by itself.
//
// StartRig/StopRig and the readers are foreground calls; the thread is the
// only writer of the reading, guarded by one mutex.
#pragma once

#include <cstdint>
#include <string>

#include "platform/portfile.h"

namespace rig {

constexpr int kPollIntervalMs = 250;  // between two readings while the link is up
// A radio opened directly whose frequency and mode stayed the same this long
// is read at the longer interval, until it moves again.
constexpr int kStillAfterMs = 2000;
constexpr int kStillPollIntervalMs = 500;
constexpr int kRetryIntervalMs = 2000;  // between two attempts to connect
constexpr int kTimeoutMs = 1000;        // for connecting and for each answer

enum class Link : std::uint8_t {
  kOff,   // no rig control configured (or stopped)
  kWait,  // started, no answer yet
  kUp,    // the last poll was answered
  kDown,  // not connected; problem says why; retried by itself
};

struct RigReading {
  Link link = Link::kOff;
  std::uint64_t hz = 0;      // the frequency; 0 while unknown
  std::string mode;          // the rig's mode name ("CW", "USB", ...), empty while unknown
  std::string problem;       // why the link is down
  std::uint32_t serial = 0;  // grows with every change of the reading
  std::uint32_t downs = 0;   // how often the link went down (or failed to come up)
};

// Starts polling the daemon at address (stops an earlier poll first).
void StartRig(const portfile::RigAddress& address);
// Stops the thread and waits for it (at once: every wait of the thread can be cut short).
void StopRig();
// Stops a running poll and forgets every reading (the link off, no downs counted).
void ResetRig();
bool RigStarted();
// Start-up without a RIG= line: a serial port keyed by the radio's keyer
// gives its note (it needs the radio opened through hamlib).
void NoteRadioKeyerWithoutRig();
// Waits until the first answer (or failure) of a poll just started, at most ms.
void WaitForFirstReading(int ms);

RigReading CurrentRigReading();
// Asks a radio opened directly to go to hz and mode ("CW", "USB", ...); the
// poll thread does it before its next reading. Nothing through rigctld.
void TuneRig(std::uint64_t hz, const std::string& mode);
// "127.0.0.1:4532" or "hamlib model 3073 on /dev/ttyUSB0 at 19200 Bd" of the
// running poll, empty when none.
std::string RigAddressText();

}  // namespace rig
