// Tests of the DOS clock: tick arithmetic, setting time and date, the BIOS
// date.
#include "platform/dosclock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/headless.h"
#include "platform/sysclock.h"

namespace {

// The clock counts in nanoseconds. The headless default is noon, so twelve hours less gives the
// midnight that the tests start from.
constexpr std::int64_t kSecond = 1'000'000'000;
// 2026-06-06 00:00:00 UTC, a Saturday.
constexpr std::int64_t kMidnight = headless::kDefaultUtcNs - 12 * 3600 * kSecond;

// What the programs make of the tick count: the clock in the top right corner
// and the time stamp of a QSO, with their divisors as they stand.
std::string TwoDigits(unsigned v) {
  char buf[8];
  // The number is padded with a blank, which the loop below turns into a zero: 7 becomes " 7" and
  // then "07".
  std::snprintf(buf, sizeof buf, "%2u", v);
  std::string s = buf;
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

// An hour is 65535 ticks here but 60 minutes are only 60 × 1092 = 65520. The 15 remainders above
// that would read as minute 60, so the tick count under test must never produce them.
std::string ClockText(std::uint32_t ticks) {
  const unsigned h = ticks / 65535;
  unsigned r = ticks % 65535;
  const unsigned m = r / 1092;
  r = r % 1092;
  // A minute of 1092 ticks is 60 × 18.2. Cutting off the fraction means that second 59 begins at
  // tick 1074, as 1073 / 18.2 is still below 59.
  const auto s = static_cast<unsigned>(std::trunc(r / 18.2));
  return TwoDigits(h) + ":" + TwoDigits(m) + ":" + TwoDigits(s);
}

// The divisions are the same as in ClockText, without the seconds.
std::string StampTime(std::uint32_t ticks) {
  return TwoDigits(ticks / 65535) + TwoDigits(ticks % 65535 / 1092);
}

// Each half of a packed byte is one decimal digit, so 0x26 prints as "26".
std::string HexByte(std::uint8_t b) {
  constexpr char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

// The order is day, month, year; the century byte is left out.
std::string StampDate() {
  const BiosDateBcd d = BiosDate();
  return HexByte(d.day) + HexByte(d.month) + HexByte(d.year);
}

std::string Hms(int s) {
  return TwoDigits(s / 3600) + ":" + TwoDigits(s / 60 % 60) + ":" + TwoDigits(s % 60);
}

// Setting the time or date shifts the program clock, and that shift is kept outside the fixture.
// It is therefore cleared on both sides of each test, and the clock is put at midnight first.
class DosClock : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start(kMidnight);
    dosclock::Reset();
  }
  void TearDown() override {
    dosclock::Reset();
    headless::Stop();
  }
};

TEST_F(DosClock, TickArithmeticGivesTheTrueTimeAllDayLong) {
  // Rounding goes wrong at the edges of a second, so its first and last nanosecond are both in the
  // list.
  const std::int64_t fractions[] = {0, 1, kSecond / 1000, kSecond / 2, kSecond * 99 / 100, kSecond - 1};
  std::uint32_t previous = 0;
  for (int s = 0; s < 86400; ++s) {
    for (std::int64_t f : fractions) {
      headless::SetClockUtcNs(kMidnight + s * kSecond + f);
      const std::uint32_t ticks = BiosTickCount();
      const std::string want = Hms(s);
      // The tick count must give the right second in both formats and never run backwards. FAIL
      // leaves at the first miss, which keeps 518400 samples from flooding the output.
      if (ClockText(ticks) != want || StampTime(ticks) != want.substr(0, 2) + want.substr(3, 2) ||
          ticks < previous) {
        FAIL() << "second " << s << " + " << f << " ns: ticks " << ticks << " give " << ClockText(ticks)
               << " / " << StampTime(ticks) << ", previous ticks " << previous;
      }
      previous = ticks;
    }
  }
  // previous now holds the ticks of the day's last nanosecond, the largest value there is.
  EXPECT_LT(previous / 65535, 24u) << "never hour 24";
}

TEST_F(DosClock, WholeMinutesGiveTheDivisorsExactly) {
  // 03:07:00 is 3 × 65535 + 7 × 1092 ticks, the time stamp "0307".
  headless::SetClockUtcNs(kMidnight + (3 * 3600 + 7 * 60) * kSecond);
  // 3 × 65535 + 7 × 1092 is 204249. A whole minute has to hit this exactly, because one tick less
  // would read as 03:06.
  EXPECT_EQ(3u * 65535 + 7 * 1092, BiosTickCount());
}

TEST_F(DosClock, SetTimeAndSetDateMoveTheProgramClockOnly) {
  ASSERT_TRUE(SetTime(23, 59, 58, 50));
  EXPECT_EQ(kMidnight, sysclock::UtcNs()) << "the system clock is not touched";
  int h, m, s, hund, y, mo, d, dow;
  GetTime(h, m, s, hund);
  EXPECT_EQ(std::vector<int>({23, 59, 58, 50}), std::vector<int>({h, m, s, hund}));
  EXPECT_EQ("23:59:58", ClockText(BiosTickCount()));

  // From 23:59:58.50 two seconds lead to 00:00:00.50 on the next day, so the date has to move as
  // well. Weekdays count from Sunday as 0.
  headless::AdvanceClockNs(2 * kSecond);  // runs on past midnight
  GetTime(h, m, s, hund);
  GetDate(y, mo, d, dow);
  EXPECT_EQ(std::vector<int>({0, 0, 0, 50}), std::vector<int>({h, m, s, hund}));
  EXPECT_EQ(std::vector<int>({2026, 6, 7, 0}), std::vector<int>({y, mo, d, dow})) << "Sunday the 7th";
  EXPECT_EQ("070626", StampDate());

  // Setting the date and setting the time each leave the other half alone; the hundredths from the
  // first SetTime are still there.
  ASSERT_TRUE(SetDate(2026, 12, 31));  // the date changes, the time of day stays
  GetTime(h, m, s, hund);
  EXPECT_EQ(std::vector<int>({0, 0, 0, 50}), std::vector<int>({h, m, s, hund}));
  ASSERT_TRUE(SetTime(23, 59, 59, 0));
  headless::AdvanceClockNs(kSecond);
  GetDate(y, mo, d, dow);
  EXPECT_EQ(std::vector<int>({2027, 1, 1, 5}), std::vector<int>({y, mo, d, dow})) << "new year, a Friday";

  dosclock::Reset();
  // The system clock itself moved by 2 + 1 seconds. Reset drops only the shift, so these three
  // seconds remain.
  EXPECT_EQ(kMidnight + 3 * kSecond, dosclock::ProgramNs());
}

TEST_F(DosClock, ImpossibleValuesAreRefusedAndChangeNothing) {
  struct Time {
    int h, m, s, hund;
    const char* why;
  };
  const Time times[] = {{24, 0, 0, 0, "hour 24"},          {-1, 0, 0, 0, "negative hour"},
                        {12, 60, 0, 0, "minute 60"},       {12, 0, 60, 0, "second 60"},
                        {12, 0, 0, 100, "hundredths 100"}, {25, 99, 0, 0, "typed 2599"}};
  for (const Time& t : times) {
    SCOPED_TRACE(t.why);
    EXPECT_FALSE(SetTime(t.h, t.m, t.s, t.hund));
    // A refused call must not take over the valid part of its values, so the program clock has to
    // stand exactly where it was.
    EXPECT_EQ(kMidnight, dosclock::ProgramNs());
  }
  struct Date {
    int y, m, d;
    const char* why;
  };
  const Date dates[] = {{2026, 13, 1, "month 13"},
                        {2026, 0, 1, "month 0"},
                        {2026, 4, 31, "31 April"},
                        {2026, 2, 29, "29 February, no leap year"},
                        {2100, 2, 29, "2100 is no leap year, and past 2099"},
                        {2026, 6, 0, "day 0"},
                        {1951, 1, 1, "before 1980"},
                        {2100, 1, 1, "after 2099"},
                        {2026, 1, 32, "day 32"}};
  for (const Date& d : dates) {
    SCOPED_TRACE(d.why);
    EXPECT_FALSE(SetDate(d.y, d.m, d.d));
    EXPECT_EQ(kMidnight, dosclock::ProgramNs());
  }
  // The accepted dates are the counterpart: leap days in 2024 and 2000, and both ends of the range
  // 1980 to 2099.
  EXPECT_TRUE(SetDate(2024, 2, 29)) << "leap day";
  EXPECT_TRUE(SetDate(2000, 2, 29)) << "2000 is a leap year";
  EXPECT_TRUE(SetDate(1980, 1, 1));
  EXPECT_TRUE(SetDate(2099, 12, 31));
}

TEST_F(DosClock, BiosDateIsPackedDecimal) {
  struct Row {
    int y, m, d;
    BiosDateBcd bcd;
    const char* stamp;
  };
  // Every pair of decimal digits fills one byte, so 2026 is century 0x20 and year 0x26. The day
  // and month of the second and third row differ, which would show a swapped order.
  const Row rows[] = {{2026, 6, 6, {0x20, 0x26, 0x06, 0x06}, "060626"},
                      {1999, 12, 31, {0x19, 0x99, 0x12, 0x31}, "311299"},
                      {2050, 10, 9, {0x20, 0x50, 0x10, 0x09}, "091050"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.stamp);
    ASSERT_TRUE(SetDate(r.y, r.m, r.d));
    const BiosDateBcd got = BiosDate();
    EXPECT_EQ(r.bcd.century, got.century);
    EXPECT_EQ(r.bcd.year, got.year);
    EXPECT_EQ(r.bcd.month, got.month);
    EXPECT_EQ(r.bcd.day, got.day);
    EXPECT_EQ(r.stamp, StampDate());
  }
}

}  // namespace
