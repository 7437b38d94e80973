// A WinKeyer (WK2/WK3) in host mode on its serial line, 1200 baud, as the
// device side of a keyer that takes text (textkeyer.h). A thread of its own
// opens the line, opens host mode (00h 02h, answered by the version byte),
// switches on the serial echo (mode register 0Eh, bit 2) and then waits, at
// no cost, for the keyer's bytes or for text to send:
//
//   text and word spaces   the characters themselves (20h..5Fh)
//   speed at once          02h n        dash weight (ratio)  17h n
//   "+" / "-"              1Ch n (buffered speed change) / 1Eh (its end)
//   Esc and every abort    0Ah (clear the buffer), before anything else
//
// From the keyer: status bytes 110xxxxxb (bit 2 busy, bit 1 break-in from the
// paddle), speed-pot bytes 10xxxxxxb (ignored: the logger's speed counts),
// and the echo of each character as it is sent. A line that fails or stays
// silent gives one note; the thread tries again every two seconds. Stop
// clears the buffer and closes host mode (00h 03h).
//
// Start and Stop are foreground calls; the rest runs on the thread.
#pragma once

#include <cstdint>
#include <string>

#include "logger/keyer/textkeyer.h"

namespace winkeyer {

constexpr int kBaud = 1200;
constexpr int kAnswerMs = 1000;  // for the version byte after host open
constexpr int kRetryMs = 2000;

// The bytes for what the sequencer handed over.
std::string Encode(const textkeyer::Batch& batch);

enum class Incoming { kStatus, kSpeedPot, kEcho };
Incoming Classify(std::uint8_t byte);

// Starts the thread for the WinKeyer at device (stops an earlier one).
void Start(const std::string& device);
// Clear buffer and host close sent, the line closed, the thread joined.
void Stop();
bool Running();
// The version byte of the keyer last opened (0 before).
int Version();

}  // namespace winkeyer
