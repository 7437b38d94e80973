// The rig's frequency of each logged QSO, in hertz, as far as rig control
// knew it when the QSO was logged. The log record has no room for it, so it
// is kept beside the slots; rig control fills it (from its side file
// ContestName + ".FRQ" at start-up and for every new QSO), and the Cabrillo
// export reads it.
//
// Foreground only.
#pragma once

#include <cstdint>

// Slot n's frequency; 0 when it is not known.
std::uint64_t QsoFrequencyHz(std::uint16_t n);
// Records slot n's frequency (0 forgets it).
void SetQsoFrequencyHz(std::uint16_t n, std::uint64_t hz);
// Forgets every frequency (a new contest, tests).
void ClearQsoFrequencies();
