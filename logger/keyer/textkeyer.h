// Keyers that do their own timing and take text: a WinKeyer on a serial line
// of its own, or the radio's own keyer over rig control. When such a keyer
// keys for the selected port, the sequencer hands the CW send buffer over to
// it character by character instead of keying a line tick by tick:
//
//   - at most kWindow characters are handed over ahead of what the keyer
//     reports as sent, so Esc, a memory key that stops a CQ and the macros
//     (expanded when the sequencer reaches them) act on the text as late as
//     with the own keyer, and a keyer left alone stops within a few characters;
//   - "+" and "-" become the keyer's buffered speed change and its end;
//   - the end-of-message mark of the F1 loop waits until the keyer has sent
//     everything and reports idle, so the loop's pause starts when the CQ
//     really ends;
//   - an abort (Esc, ...) drops what was not handed over and asks the device
//     side to clear the keyer's buffer at once; a break-in from the paddle
//     reported by the keyer aborts in the same way;
//   - speed changes (ApplySpeed) reach the keyer at once.
// While the device is not connected the text is dropped as it comes (nothing
// is sent late when it comes back), and one note says so.
//
// Contexts: the "Locked" functions run with the keyer lock held (the keyer
// thread's sequencer step, foreground changes in a timer::Guard). The device
// side (the WinKeyer's thread, the rig's poll thread) waits on WakeFd and
// calls Take and the Report functions, which take the lock for a few copies.
// The foreground reads TakeNote and Sending.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/threadsafety.h"
#include "platform/timer.h"

namespace textkeyer {

enum class Device : std::uint8_t { kWinkeyer, kRigCw };
constexpr int kDevices = 2;

constexpr int kWindow = 4;                // characters ahead of what the keyer has sent
constexpr std::size_t kQueueLength = 32;  // items waiting for the device side

// What the sequencer hands over, in order.
enum class Op : std::uint8_t {
  kChar,              // value: the character (upper case, or a blank for a word space)
  kSpeed,             // value: WPM, at once
  kBufferedSpeed,     // value: WPM from here on ("+")
  kEndBufferedSpeed,  // back to the speed set at once ("-")
  kRatio,             // value: the keyer's dash/dot ratio setting (50 = 3:1)
};
struct Item {
  Op op;
  std::uint8_t value;
  bool operator==(const Item&) const = default;
};

// ---- keyer side (lock held) ----------------------------------------------

// The device that keys for the selected port, or none (the line families).
void SelectLocked(std::optional<Device> device) REQUIRES(timer::keyer_lock);
bool ActiveLocked() REQUIRES(timer::keyer_lock);
// Another character may be handed over.
bool RoomLocked() REQUIRES(timer::keyer_lock);
// Queues an item for the device side (dropped while the device is down).
void PushLocked(Item item) REQUIRES(timer::keyer_lock);
// Nothing queued, nothing in the keyer, and the keyer not busy.
bool IdleLocked() REQUIRES(timer::keyer_lock);
// Drops what was not handed over and has the keyer's buffer cleared at once.
void ClearLocked() REQUIRES(timer::keyer_lock);
// The speed (and the dash weight as the keyer's ratio) at once.
void QueueSpeedLocked(std::uint8_t wpm, std::uint16_t dash_ratio) REQUIRES(timer::keyer_lock);
// The keyer's ratio setting for DashRatio (1 : DashRatio / 200), within 33..66.
std::uint8_t RatioSetting(std::uint16_t dash_ratio);

// ---- device side (each takes the lock) ------------------------------------

// Readable when items or a clear wait for this device; Take resets it.
int WakeFd(Device device);
struct Batch {
  bool clear = false;  // clear the keyer's buffer before the items
  std::array<Item, kQueueLength> items{};
  std::size_t count = 0;
};
// What waits for the device (nothing unless it keys for the selected port).
Batch Take(Device device);
// The keyer reports a character (not a blank) as sent.
void ReportSent(Device device, int characters);
// The keyer's status: busy sending; break-in from its paddle (aborts).
void ReportStatus(Device device, bool busy, bool breakin);
// The device answered (up) or is gone / not answering (problem says why).
// Each change gives one note; coming up queues the current speed.
void ReportLink(Device device, bool up, std::string_view problem);

// ---- foreground ---------------------------------------------------------------

// A text keyer is sending (or has text queued), for the keyer's state display.
bool Sending();
// The latest link note since the last call, or empty.
std::string TakeNote();
// Start state (selection none, nothing queued, links down and not noted, no note).
void Reset();

// Tests: what waits for the device, without taking it.
std::size_t QueuedCount(Device device);

}  // namespace textkeyer
