// The program clock: DOS date and time, BIOS tick count and RTC date (see dosclock.h).
#include "platform/dosclock.h"

#include <atomic>
#include <chrono>

#include "platform/sysclock.h"
#include "platform/timer.h"

namespace {

using std::chrono::days;
using std::chrono::nanoseconds;
using std::chrono::sys_days;

// Derives calendar fields, packed decimal bytes and a tick count from one nanosecond count, the
// system's UTC clock plus g_offset_ns. The readers take their moment from ProgramNs and split it
// with DayOf or TimeOfDayNs. The setters leave the system clock alone and shift the offset by the
// difference between the wanted and the present reading. That offset is the only state, and the
// tick layout is checked at compile time.
constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kMinuteNs = 60 * kSecondNs;
constexpr std::int64_t kHourNs = 60 * kMinuteNs;
constexpr std::int64_t kDayNs = 24 * kHourNs;

// The divisors the programs apply to the tick count.
constexpr std::uint32_t kTicksPerHour = 65535;
constexpr std::uint32_t kTicksPerMinute = 1092;
constexpr double kTicksPerSecond = 18.2;

// Ticks r within a minute that belong to second s: s × 18.2 < r < (s + 1) × 18.2
// in exact arithmetic. The r that equal a multiple of 18.2 exactly (91, 182, ...)
// are left out, so rounding in the division can never put them in the wrong second.
constexpr std::uint32_t FirstTickOfSecond(int s) { return s == 0 ? 0 : s * 182 / 10 + 1; }
// Rounds (s + 1) × 18.2 up and steps back one, so the limit itself is left out. Second 4 ends at
// 91 - 1 = 90 and second 5 starts at 910 / 10 + 1 = 92; tick 91 belongs to neither.
constexpr std::uint32_t LastTickOfSecond(int s) { return ((s + 1) * 182 + 9) / 10 - 1; }

constexpr bool EverySecondDividesBack() {
  for (int s = 0; s < 60; ++s) {
    if (LastTickOfSecond(s) < FirstTickOfSecond(s) + 16) return false;
    for (std::uint32_t r = FirstTickOfSecond(s); r <= LastTickOfSecond(s); ++r)
      if (static_cast<int>(r / kTicksPerSecond) != s) return false;
  }
  return true;
}
static_assert(EverySecondDividesBack(), "each second owns at least 17 ticks that divide back to it");
static_assert(LastTickOfSecond(59) < kTicksPerMinute, "second 59 stays in its minute");
// The highest count within an hour is 59 × 1092 + 1091 = 65519.
static_assert(59 * kTicksPerMinute + kTicksPerMinute - 1 < kTicksPerHour, "minute 59 stays in its hour");

// Atomic because the keyer thread reads the clock while the foreground may be moving it.
std::atomic<std::int64_t> g_offset_ns{0};

// C++ division truncates toward zero; this rounds down, so a moment before 1970 lands in the right
// day: -1 ns gives day -1 and a time of day of kDayNs - 1.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t TimeOfDayNs(std::int64_t ns) { return ns - FloorDiv(ns, kDayNs) * kDayNs; }

sys_days DayOf(std::int64_t ns) { return sys_days(days(FloorDiv(ns, kDayNs))); }

// Holds for 0..99 only: 26 gives 2 << 4 | 6 = 0x26.
std::uint8_t Bcd(int v) { return static_cast<std::uint8_t>((v / 10) << 4 | (v % 10)); }

// Moves the offset so that the program clock, now at `now`, reads `target`.
// The keyer thread is woken so that the clock in the corner shows the new
// time at its next refresh, not at the old time's next second.
void MoveClock(std::int64_t now, std::int64_t target) {
  g_offset_ns.fetch_add(target - now);
  timer::Kick();
}

}  // namespace

namespace dosclock {

void Reset() { g_offset_ns = 0; }

std::int64_t ProgramNs() { return sysclock::UtcNs() + g_offset_ns.load(); }

// Spreads the second's fraction over the ticks that second owns. For 00:00:01.5 first is 19 and
// span 18, so within is 9 and the count 28; 28 / 18.2 truncates back to 1. As fraction stays below
// kSecondNs, within stays below span.
std::uint32_t TicksForTimeOfDay(std::int64_t ns) {
  const std::int64_t t = TimeOfDayNs(ns);
  const auto hour = static_cast<std::uint32_t>(t / kHourNs);
  const auto minute = static_cast<std::uint32_t>(t % kHourNs / kMinuteNs);
  const int second = static_cast<int>(t % kMinuteNs / kSecondNs);
  const std::int64_t fraction = t % kSecondNs;
  const std::uint32_t first = FirstTickOfSecond(second);
  const std::uint32_t span = LastTickOfSecond(second) - first + 1;
  const auto within = static_cast<std::uint32_t>(fraction * span / kSecondNs);
  return hour * kTicksPerHour + minute * kTicksPerMinute + first + within;
}

}  // namespace dosclock

void GetDate(int& year, int& month, int& day, int& day_of_week) {
  const sys_days d = DayOf(dosclock::ProgramNs());
  const std::chrono::year_month_day ymd{d};
  year = static_cast<int>(ymd.year());
  month = static_cast<int>(static_cast<unsigned>(ymd.month()));
  day = static_cast<int>(static_cast<unsigned>(ymd.day()));
  day_of_week = static_cast<int>(std::chrono::weekday{d}.c_encoding());
}

// One reading of the clock feeds all four fields, so they belong to the same moment.
void GetTime(int& hour, int& minute, int& second, int& hundredths) {
  const std::int64_t t = TimeOfDayNs(dosclock::ProgramNs());
  hour = static_cast<int>(t / kHourNs);
  minute = static_cast<int>(t % kHourNs / kMinuteNs);
  second = static_cast<int>(t % kMinuteNs / kSecondNs);
  hundredths = static_cast<int>(t % kSecondNs / (kSecondNs / 100));
}

bool SetDate(int year, int month, int day) {
  if (year < 1980 || year > 2099 || month < 1 || month > 12 || day < 1 || day > 31) return false;
  const std::chrono::year_month_day ymd{std::chrono::year(year),
                                        std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  // The range test above lets 30 February through; ok() knows month lengths and leap years.
  if (!ymd.ok()) return false;
  // This one reading gives both the time of day to keep and the value to move from, so the offset
  // shifts by whole days exactly.
  const std::int64_t now = dosclock::ProgramNs();
  const std::int64_t midnight = static_cast<std::int64_t>(sys_days(ymd).time_since_epoch().count()) * kDayNs;
  MoveClock(now, midnight + TimeOfDayNs(now));
  return true;
}

bool SetTime(int hour, int minute, int second, int hundredths) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || hundredths < 0 ||
      hundredths > 99)
    return false;
  const std::int64_t now = dosclock::ProgramNs();
  const std::int64_t midnight = now - TimeOfDayNs(now);
  MoveClock(now, midnight + hour * kHourNs + minute * kMinuteNs + second * kSecondNs +
                     hundredths * (kSecondNs / 100));
  return true;
}

std::uint32_t BiosTickCount() { return dosclock::TicksForTimeOfDay(dosclock::ProgramNs()); }

BiosDateBcd BiosDate() {
  int year = 0, month = 0, day = 0, dow = 0;
  GetDate(year, month, day, dow);
  return {Bcd(year / 100 % 100), Bcd(year % 100), Bcd(month), Bcd(day)};
}
