// The foreground's side of rig control, run between two keys of the entry
// line: the band and mode follow the radio, the frequency is shown, and a
// link that went down gives one note, replaced by another when it is back.
//
// - The band: when the rig's frequency moves into another band of the
//   contest, BandIndex becomes that band as the band keys would set it (and
//   the statistics panel is redrawn with its mark); a frequency outside the
//   bands changes nothing. The mode: CW and CWR give CW, USB, LSB, AM and FM
//   give SSB, as the mode keys would (the new QSO's reports become the
//   mode's default). Only the rig's own moves count: a band or mode chosen by
//   hand stays until the radio moves again.
// - Only for the new QSO, and only while its call field is edited (where the
//   band and mode keys work): a logged QSO being re-edited is never changed,
//   and a move made meanwhile is taken up once the new QSO's call field is
//   edited again.
// - The frequency shows at screen row 25, columns 62..80 (free below the
//   statistics panel), "RIG" and kHz; "RIG  off line" while the link is down.
//
// Foreground only.
#pragma once

#include <cstdint>
#include <string>

#include "logger/log/screenlayout.h"

namespace rig {

// Screen cells of the frequency (1-based column and row, width).
constexpr int kFrequencyColumn = screen::kFrequencyCell.left, kFrequencyRow = screen::kFrequencyCell.top;
constexpr int kFrequencyWidth = screen::kFrequencyCell.Width();

struct FollowResult {
  bool changed = false;  // BandIndex or ModeIndex changed: redraw the entry line
  std::string note;      // for the note line, once each time the link goes down or comes back
};

// Takes the latest reading. call_field: the call field of the entry line is
// being edited.
FollowResult FollowRig(bool call_field);

// The key wait of the entry line's editors: waits for the next key and takes
// up the rig's readings meanwhile (FollowRig; a note goes to the note line
// and the cursor stays where it was). True when the new QSO's band or mode
// changed before a key came: the call editor then returns as after a band key.
// between_keys, when given, runs before every wait (the station network).
bool WaitForKeyFollowingRig(bool call_field, void (*between_keys)() = nullptr);

// "14025.00": kHz with two decimals.
std::string KilohertzText(std::uint64_t hz);
// The text of the frequency cells for the latest reading (kFrequencyWidth long).
std::string FrequencyCellText();

// Start state: forgets which band and mode the rig was last followed to and
// which downs were noted.
void ResetFollow();

}  // namespace rig
