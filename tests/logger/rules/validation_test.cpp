// Tests of the duplicate check, its key, the home prefix and the dupe window.
#include "logger/rules/validation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logger/keyer/keyer.h"
#include "platform/sidetone.h"
#include "tests/logger/rules/rules_fixture.h"

namespace {

using namespace rules_test;

// Dupe window cell (window column, window row) on the screen.
constexpr int DupeCol(int x) { return kDupeLeft + x - 1; }
// Window cells count from 1, so cell 1 lies on the window's own top edge; without the - 1 each
// check would look one row too low.
constexpr int DupeRow(int y) { return kDupeTop + y - 1; }
constexpr int kBandRow20 = 5;  // header, 160, 80, 40, 20
// An attribute byte holds the text colour in the low four bits, the background in the next three
// and blink in the top bit. 0x9D is 0x80 (blink) + 1 × 16 (blue) + 13 (light magenta).
constexpr std::uint8_t kWhiteOnBlue = 0x1F, kLightRedOnBlue = 0x1C, kBlinkMagentaOnBlue = 0x9D;
constexpr std::uint8_t kLightRedOnGreen = 0x2C;
// The entry line's call field on screen: log window column 14, row EntryRow.
constexpr int kEntryCallCol = kLogWindowLeft + logcol::kCall - 1;
// r is a row of the log window, counted from 1. The tests below log into a fresh list, so QSO 2
// stands in row 2.
constexpr int EntryRowOnScreen(int r) { return kLogWindowTop + r - 1; }

// A suffix goes together with its slash, but of a prefix only the slash goes: DL/PA0ZZZ becomes
// DLPA0ZZZ and so never equals the key of PA0ZZZ. A slash in first place stays, and an empty call
// gives an empty key.
TEST(DupeKey, PortableDesignatorsAreRemoved) {
  struct Row {
    std::string_view call, key;
  };
  const Row rows[] = {
      {"PA0ZZZ/P", "PA0ZZZ"},
      {"PA0ZZZ/MM", "PA0ZZZ"},
      {"DL/PA0ZZZ", "DLPA0ZZZ"},
      {"DL/PA0ZZZ/P", "DLPA0ZZZ"},
      {"PA0ZZZ", "PA0ZZZ"},
      {"/PA0ZZZ", "/PA0ZZZ"},
      {"PA3/DL1ABC", "PA3DL1ABC"},
      {"PA0Z/", "PA0Z"},
      {"", ""},
      {"P/", "P"},
      {"PA0ZZZ//", "PA0ZZZ"},
      {"ABCDEFGHIJKLM/", "ABCDEFGHIJKLM"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.call));
    EXPECT_EQ(r.key, DupeKey(r.call));
  }
}

// The second letter decides, with both ends of the range included: PI is home, PJ is not. Only the
// start of the call counts, so DL/PA0ZZZ is foreign although a home call follows the slash. Two
// characters are enough, one is not.
TEST(HomePrefix, FirstTwoCharactersPaToPi) {
  struct Row {
    std::string_view call;
    bool home;
  };
  const Row rows[] = {{"PA0ZZZ", true}, {"PI4AMF", true}, {"PE1ABC/P", true},
                      {"PJ2T", false},  {"ON0ZZ", false}, {"DL/PA0ZZZ", false},
                      {"P", false},     {"", false},      {"PA", true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.call));
    EXPECT_EQ(r.home, IsHomePrefix(r.call));
  }
}

using DupeWindow = RulesTest;

// With no band and no mode nothing can match, so the check draws the empty table and returns
// false.
TEST_F(DupeWindow, StartUpDrawsHeaderAndBandLabelsOnly) {
  EXPECT_FALSE(CheckDupe("PA", "", ""));
  EXPECT_EQ("              CW                               SSB" + std::string(11, ' '),
            headless::Text(1, DupeRow(1), 61));
  const char* labels[] = {"160", " 80", " 40", " 20", " 15", " 10"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(labels[i]);
    // Row 1 is the header, so label i stands in row i + 2: "160" in row 2, " 10" in row 7. Three
    // label characters and 58 blanks fill the 61 cells compared.
    EXPECT_EQ(std::string(labels[i]) + std::string(58, ' '), headless::Text(1, DupeRow(i + 2), 61));
  }
  for (int y = kDupeTop; y <= kDupeBottom; ++y)
    for (int x = kDupeLeft; x <= kDupeRight; ++x)
      ASSERT_EQ(kWhiteOnBlue, headless::Attr(x, y)) << x << "," << y;
  EXPECT_EQ(kLogWindowLeft, WindowLeft());  // the log window is current again
  EXPECT_EQ(kLogWindowTop, WindowTop());
}

// Both calls have the key PA0ZZZ, so the second QSO is a duplicate and scores 0 points.
TEST_F(DupeWindow, PortableCallOnSameBandAndModeIsDuplicateInLightRed) {
  EXPECT_FALSE(Log({"PA0ZZZ", k20, kSsb, "NH", "1203"}));
  EXPECT_TRUE(Log({"PA0ZZZ/P", k20, kSsb}));
  EXPECT_EQ(0, Slot(2).Points);
  // The earlier QSO in row " 20", SSB column, light red.
  EXPECT_EQ("   1 1203 PA0ZZZ 59  NH", headless::Text(DupeCol(31), DupeRow(kBandRow20), 23));
  // The whole entry must be red, so each of its 23 cells is checked and not just the first.
  for (int x = 0; x < 23; ++x)
    EXPECT_EQ(kLightRedOnBlue, headless::Attr(DupeCol(31 + x), DupeRow(kBandRow20)));
  // The CW half begins in column 5 and the SSB half in column 31. The 26 cells between must stay
  // blank, because the earlier QSO was on SSB.
  EXPECT_EQ(std::string(26, ' '), headless::Text(DupeCol(5), DupeRow(kBandRow20), 26));
  // The new call redrawn on the entry line (the second QSO's row) in light red.
  EXPECT_EQ("PA0ZZZ/P", headless::Text(kEntryCallCol, EntryRowOnScreen(2), 8));
  EXPECT_EQ(kLightRedOnGreen, headless::Attr(kEntryCallCol, EntryRowOnScreen(2)));
}

// An earlier QSO stands in the column of its own mode: SSB on the right.
TEST_F(DupeWindow, SameCallOnOtherModeIsShownInWhite) {
  Log({"PA0ZZZ", k20, kSsb});
  // The band and the call agree but the mode does not, so this QSO counts for a point, and the
  // earlier one is shown only as information.
  EXPECT_FALSE(Log({"PA0ZZZ", k20, kCw}));
  EXPECT_EQ(1, Slot(2).Points);
  EXPECT_EQ("   1 1200 PA0ZZZ 59  NH", headless::Text(DupeCol(31), DupeRow(kBandRow20), 23));
  EXPECT_EQ(kWhiteOnBlue, headless::Attr(DupeCol(31), DupeRow(kBandRow20)));
  EXPECT_EQ(' ', headless::Char(DupeCol(5), DupeRow(kBandRow20)));
  EXPECT_NE(kLightRedOnGreen, headless::Attr(kEntryCallCol, EntryRowOnScreen(2)));
}

// The prefix check and the duplicate check are independent. DL/PA0ZZZ has a key of its own and is
// no duplicate of PA0ZZZ, yet it gets the message; PA0ZZZ/P is a duplicate with a home prefix and
// gets none.
TEST_F(DupeWindow, CallsOutsideHomePrefixesBlinkUnvalid) {
  struct Row {
    std::string_view call;
    bool unvalid;
    bool dupe;
  };
  const Row rows[] = {{"DL/PA0ZZZ", true, false}, {"ON0ZZ", true, false}, {"PA0ZZZ/P", false, true}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.call));
    // Slot(2) below must hold this row's call. Without a new start the second row would log its
    // calls as QSO 3 and 4, and the checks would read the first row's result.
    SetUp();
    Log({"PA0ZZZ", k20, kSsb});
    EXPECT_EQ(r.dupe, Log({r.call, k20, kSsb}));
    // The message alone costs nothing: an "unvalid" QSO still has its point, and only the
    // duplicate drops to 0.
    EXPECT_EQ(r.dupe ? 0 : 1, Slot(2).Points);
    EXPECT_EQ(r.unvalid ? "unvalid QSO..." : std::string(14, ' '),
              headless::Text(DupeCol(25), DupeRow(1), 14));
    if (r.unvalid) {
      EXPECT_EQ(kBlinkMagentaOnBlue, headless::Attr(DupeCol(25), DupeRow(1)));
    }
  }
}

// QSO 5 is edited again while QSOs 3 and 7 hold the same call. QSO 3 is earlier but on CW, so it
// is shown without making a duplicate. QSO 7 has the same band and mode and would make one, but it
// comes later and must be ignored.
TEST_F(DupeWindow, ReEditComparesOnlyWithEarlierQsos) {
  for (int i = 1; i <= 10; ++i) {
    const std::string call = "PA" + std::to_string(i) + "AA";
    // The string_view points into call, which therefore has to live until Log returns. The time
    // 1307 would give QSO 7 away if it were shown.
    Log({i == 7 ? "PA0ZZZ" : std::string_view(call), k20, kSsb, "NH", i == 7 ? "1307" : "1200"});
  }
  Slot(3).Call = "PA0ZZZ";  // same station on 20 m, other mode
  Slot(3).Mode = ModeCode(kCw);
  // CurrentRecord follows the number set here, so the selection has to come before the reference
  // is taken.
  SetCurQso(5);
  QsoRecord& r = CurrentRecord();
  r.Call = "PA0ZZZ";
  EXPECT_FALSE(CheckDupe(r.Call.view(), r.Band.view(), r.Mode.view()));
  EXPECT_EQ("   3 1200 PA0ZZZ", headless::Text(DupeCol(5), DupeRow(kBandRow20), 16));
  EXPECT_EQ(std::string(31, ' '), headless::Text(DupeCol(31), DupeRow(kBandRow20), 31));  // QSO 7 not met
}

// The message in CW memory 9 replaces the text waiting to be sent when a QSO is a duplicate. The
// buffer is filled again before each step, so that every comparison shows what that one QSO did.
TEST_F(DupeWindow, LastOfSeveralEarlierQsosStaysVisibleAndADuplicateRedirectsCw) {
  CwMemory(9) = "SRI QSO B4 ";
  // The two leading blanks are added by the redirect; the trailing one belongs to the memory text.
  const std::string redirected = "  SRI QSO B4 ";
  Log({"PA0ZZZ", k40, kCw, "GR", "0900"});
  ReplaceCwBuffer("5NN NH");
  Log({"PA0ZZZ/P", k40, kCw, "GR", "0930"});
  EXPECT_EQ(redirected, CwBufferText()) << "a duplicate redirects what is sent";
  ReplaceCwBuffer("5NN NH");
  // QSOs 1 and 2 both match this key. The later one overwrites the earlier in the 40 m row, which
  // is row 4, and the message must not be appended a second time.
  EXPECT_TRUE(Log({"PA0ZZZ/M", k40, kCw}));
  EXPECT_EQ(redirected, CwBufferText()) << "two earlier QSOs: the message once";
  EXPECT_EQ("   2 0930 PA0ZZZ/P 599 GR", headless::Text(DupeCol(5), DupeRow(4), 25));
  ReplaceCwBuffer("5NN NH");
  // Both earlier QSOs were on 40 m, so the first one on 80 m is new and leaves the buffer alone.
  EXPECT_FALSE(Log({"PA0ZZZ", k80, kCw}));
  EXPECT_EQ("5NN NH", CwBufferText()) << "no duplicate, no redirect";
  ClearCwBuffer();
  EXPECT_TRUE(Log({"PA0ZZZ", k80, kCw}));
  EXPECT_EQ("", CwBufferText()) << "nothing sent, nothing redirected";
}

// The 14-character call makes a line of 31 cells, from column 31 to column 61 of the last band
// row. The console scrolls when output fills the last cell of a window, which would push the
// header out.
TEST_F(DupeWindow, LongCallInSsbColumnOnLastRowDoesNotScroll) {
  Log({"PA0ABCDEFGHIJK", k10, kSsb});
  EXPECT_TRUE(Log({"PA0ABCDEFGHIJK", k10, kSsb}));
  EXPECT_EQ("   1 1200 PA0ABCDEFGHIJK 59  NH", headless::Text(DupeCol(31), DupeRow(7), 31));
  EXPECT_EQ("      CW", headless::Text(9, DupeRow(1), 8)) << "the header did not scroll away";
  EXPECT_EQ(" DUPE ", headless::Text(2, DupeRow(1), 6));
}

TEST_F(DupeWindow, RecordsOutsideTheTablesAreSkipped) {
  LoadRaw("30 ", "SSB", "NH");
  LoadRaw("20 ", "RTY", "NH");
  LoadRaw("", "", "");
  // All three records get the matching call, so only their band and mode can keep them out: one
  // has a band outside the table, one such a mode, and one has neither.
  for (std::uint16_t k = 1; k <= 3; ++k) Slot(k).Call = "PA0ZZZ";
  EXPECT_FALSE(Log({"PA0ZZZ", k20, kSsb}));
  for (int y = 2; y <= 7; ++y) EXPECT_EQ(' ', headless::Char(DupeCol(5), DupeRow(y))) << y;
  for (int y = 2; y <= 7; ++y) EXPECT_EQ(' ', headless::Char(DupeCol(31), DupeRow(y))) << y;
}

// The text is 26 characters long and covers columns 20 to 45; the blanks at 19 and 46 show that
// nothing spills over.
TEST_F(DupeWindow, CallWithoutDigitWarnsAndBeeps300HzFor500Ms) {
  sidetone::ClearRecorded();
  CheckCallDigit("PAZZ");
  EXPECT_EQ(" call require a digit...  ", headless::Text(20, 22, 26));
  for (int x = 20; x <= 45; ++x) EXPECT_EQ(0x5F, headless::Attr(x, 22)) << x;
  EXPECT_EQ(' ', headless::Char(19, 22));
  EXPECT_EQ(' ', headless::Char(46, 22));
  const std::vector<sidetone::Change> changes = sidetone::Recorded();
  // One tone is two changes, on at 300 Hz and off at 0. Their distance on the monotonic clock is
  // the length of the beep.
  ASSERT_EQ(2u, changes.size());
  EXPECT_EQ(300, changes[0].hz);
  EXPECT_EQ(0, changes[1].hz);
  EXPECT_EQ(500'000'000, changes[1].monotonic_ns - changes[0].monotonic_ns);
  // The warning uses its own place and colours, so the log window and its attribute have to be
  // current again afterwards, or the next output would land in the wrong spot.
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
  EXPECT_EQ(0x2F, TextAttribute());  // log window colours
}

TEST_F(DupeWindow, CallWithDigitGivesNoWarning) {
  sidetone::ClearRecorded();
  // Row 22 is where the warning would appear; comparing it with its earlier contents works
  // whatever was there before.
  const std::string before = headless::Row(22);
  CheckCallDigit("PA0ZZZ");
  EXPECT_EQ(before, headless::Row(22));
  EXPECT_TRUE(sidetone::Recorded().empty());
}

}  // namespace
