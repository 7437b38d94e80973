// The time stamps of the QSOs: the date from the real-time clock and the UTC
// time from the BIOS tick count, as the log file keeps them.
//
// Callers: the entry loop (a completed QSO), the clock dialog. Foreground only.
#pragma once

#include <cstdint>
#include <string>

// Two characters, the high and the low nibble: 0x26 gives "26", 0xAF "AF".
std::string HexByte(std::uint8_t value);
// DDMMYY from the real-time clock.
std::string StampDate();
// HHMM from the BIOS tick count: hours = ticks div 65535, minutes =
// (ticks mod 65535) div 1092, leading zeros kept.
std::string StampTime();
std::string StampTimeFromTicks(std::uint32_t ticks);
