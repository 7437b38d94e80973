// The computer's date and time as DOS and the BIOS give them: the program
// clock, which is the system's UTC clock (sysclock::UtcNs) plus an offset
// kept here. A user program may not set the system clock, so setting the
// date or time moves the offset; the program's clock then reads the new value
// and runs on from it. The offset lives for the run only.
//
// BiosTickCount (BIOS 1Ah function 00h) is built for the arithmetic that the
// programs apply to it, hours = ticks div 65535, minutes = (ticks mod 65535)
// div 1092, seconds = trunc(((ticks mod 65535) mod 1092) / 18.2): that
// arithmetic gives the program clock's true hours, minutes and seconds, never
// hour 24 and never a second that spills into the next minute. Within a
// second the count moves on with its fraction, so it never runs backwards,
// but it is no steady 18.2 Hz count across minute and hour boundaries.
//
// Callers: StampDate/StampTime and the clock dialog (foreground), the clock
// in the top right corner (keyer thread). Reading is safe from both
// contexts; only the foreground sets.
#pragma once

#include <cstdint>

// DOS 2Ah/2Bh/2Ch/2Dh. day_of_week: 0 Sunday .. 6 Saturday.
void GetDate(int& year, int& month, int& day, int& day_of_week);
void GetTime(int& hour, int& minute, int& second, int& hundredths);
// Return false and leave the clock alone for a value DOS refuses: a year
// outside 1980..2099, a month outside 1..12, a day the month does not have,
// an hour above 23, a minute or second above 59, hundredths above 99.
// SetDate keeps the time of day; SetTime keeps the date.
bool SetDate(int year, int month, int day);
bool SetTime(int hour, int minute, int second, int hundredths);

// BIOS 1Ah function 00h: the tick count since midnight (see above).
std::uint32_t BiosTickCount();

// BIOS 1Ah function 04h: the date as packed decimal bytes.
struct BiosDateBcd {
  std::uint8_t century, year, month, day;  // 0x20, 0x26, 0x06, 0x06 for 6 June 2026
};
BiosDateBcd BiosDate();

namespace dosclock {
// Program start and tests: the program clock back on the system clock.
void Reset();
// The program clock: nanoseconds since 1970-01-01 00:00:00.
std::int64_t ProgramNs();
// The tick count for a moment in nanoseconds (only its time of day counts).
std::uint32_t TicksForTimeOfDay(std::int64_t ns);
}  // namespace dosclock
