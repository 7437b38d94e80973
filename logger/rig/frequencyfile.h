// The radio's frequency of each QSO, for the exports that name one (the log
// record has no field for it). Kept in memory beside the slots (see
// logger/log/qsofrequency.h) and in a side file, ContestName + ".FRQ": one
// line per QSO, its number and the frequency
// in Hz ("12 14025300"), CR LF, appended and flushed to disk as each QSO is
// logged, read back at start (the last line of a number wins; lines that are
// no such pair are skipped).
//
// A QSO gets a frequency only when rig control knew it at the moment the QSO
// was logged and the frequency lies in the QSO's band (so a band changed by
// hand is never given the rig's other band). A re-edited QSO keeps its own.
//
// Foreground only.
#pragma once

#include <cstdint>
#include <string>

namespace rig {

std::string FrequencyFileName();  // ContestName + ".FRQ"

// Start-up, once the contest name is known: forgets what is in memory and
// reads the side file when there is one.
void LoadQsoFrequencies();

// A new QSO was logged in slot: keeps the rig's present frequency for it
// when rig control knows one in the QSO's band (see above).
void NoteQsoFrequency(std::uint16_t slot);

// Keeps hz for slot, in memory and appended to the side file.
void KeepQsoFrequency(std::uint16_t slot, std::uint32_t hz);

}  // namespace rig
