// The help pages and the status panel on the headless machine: the text and
// its colours, the scrolling, and the panel's fields as the settings stand.
#include <gtest/gtest.h>

#include <string>

#include "logger/app/startup.h"
#include "logger/commands/helppages.h"
#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/headless.h"
#include "toolkit/window.h"

namespace {

// An extended key carries its scan code in the high byte and zero in the low one, so kUp is 72 *
// 256 = 18432 and cannot be mistaken for a letter such as 'A', which is 65.
constexpr std::uint16_t kUp = 72 << 8, kDown = 80 << 8, kPgUp = 73 << 8, kPgDn = 81 << 8;

// Each test gets a freshly started machine with its modules reset, so settings a test does not
// make itself, such as the speed in the status panel, are those that ResetModules leaves.
class Panels : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    SetContestName("TEST");
  }
  void TearDown() override { headless::Stop(); }

  // The help line shown on visible row i (1..23): the window's interior
  // starts at screen row 2, the text at screen column 7.
  static std::string HelpRow(int i) { return headless::Text(7, i + 1, 70); }
  // The padding to the 70 columns that HelpRow reads makes a comparison cover the rest of the row
  // too: remains of a longer line shown there before would fail it.
  static std::string Padded(std::string_view line) {
    std::string s(line);
    s.resize(70, ' ');
    return s;
  }
};

TEST_F(Panels, HelpTextReadsAsTheOperatorNeedsIt) {
  EXPECT_EQ("  C O M M A N D S                PAGE 1             ESC,PgUp,PgDn,\x18,\x19", kHelpLines[0]);
  EXPECT_EQ(" K E Y S :                        PAGE 2             ESC,PgUp,PgDn,\x18,\x19", kHelpLines[25]);
  EXPECT_EQ("FIXPA           -  PA prefix fixed ON / OFF", kHelpLines[11]);
  EXPECT_EQ("CABRILLO,NET,TALK  -  Cabrillo (word/ALL: station's); net state; talk", kHelpLines[54]);
  EXPECT_NE(std::string_view::npos, kHelpLines[55].find("docs/keys.md"));
  EXPECT_NE(std::string_view::npos, kHelpLines[55].find("Ctrl-A"));
}

TEST_F(Panels, HelpScrollsByLineAndPageWithinTheText) {
  struct Row {
    int top;
    std::uint16_t key;
    int next;
    const char* why;
  };
  // The top is the index of the first visible line. With 56 lines and 23 of them visible it runs
  // from 0 to 56 - 23 = 33; PgDn from 23 would reach 46 and is held at 33, while PgDn from 10
  // lands on 33 exactly.
  const Row rows[] = {
      {0, kUp, 0, "Up at the top"},
      {1, kUp, 0, "Up"},
      {32, kDown, 33, "Down to the last line"},
      {33, kDown, 33, "Down with line 56 visible"},
      {0, kPgDn, 23, "PgDn from the top: lines 24..46"},
      {23, kPgDn, 33, "second PgDn: lines 34..56"},
      {33, kPgDn, 33, "third PgDn stays"},
      {10, kPgDn, 33, "PgDn near the end"},
      {33, kPgUp, 10, "PgUp by 23"},
      {24, kPgUp, 1, "PgUp to line 2"},
      {23, kPgUp, 0, "PgUp never above line 1"},
      {5, 'A', 5, "another key"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(r.next, NextHelpTop(r.top, r.key));
  }
}

TEST_F(Panels, HelpWindowShowsThePageTheKeysReached) {
  struct Row {
    std::initializer_list<key::Code> keys;
    int first_line;
    const char* why;
  };
  const Row rows[] = {
      {{}, 1, "opens on line 1"},
      {{key::kPgDn, key::kPgDn, key::kPgDn}, 34, "three PgDn: lines 34..56"},
      {{key::kPgDn, key::kPgUp, key::kUp}, 1, "back at the top"},
      {{key::kDown, key::kDown, 'Z', key::kDown}, 4, "a letter changes nothing"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // The row before ended inside ShowHelp with its window still open, so both the screen and the
    // pop-up state have to be set up anew.
    headless::Start();
    InitPopups();
    headless::PressKeys(r.keys);
    // No row presses Esc. The script runs out while ShowHelp waits for a key, which leaves the
    // window on the screen to be read.
    const platform::ProgramEnded end = headless::Run(ShowHelp);
    ASSERT_EQ(headless::kScriptEnded, end.code) << "still open, waiting for Esc";
    EXPECT_NE(std::string::npos, headless::Row(1).find(" H E L P "));
    // Both first_line and i count from 1, so 2 comes off for the index: with first_line 34, rows 1
    // to 23 show entries 33 to 55, the last of the 56.
    for (int i = 1; i <= kHelpVisibleLines; ++i)
      ASSERT_EQ(Padded(kHelpLines[static_cast<std::size_t>(r.first_line + i - 2)]), HelpRow(i))
          << "row " << i;
  }
  EXPECT_EQ(0x1E, headless::Attr(7, 2)) << "line 34 in yellow on blue";
}

TEST_F(Panels, HelpColoursLinesThatBeginWithABlankCyan) {
  headless::Run(ShowHelp);
  // The high digit of an attribute is the background and the low one the text: 1B is light cyan on
  // blue, 1E yellow on blue.
  EXPECT_EQ(0x1B, headless::Attr(7, 2)) << "line 1, the heading";
  EXPECT_EQ(0x1B, headless::Attr(7, 3)) << "line 2";
  EXPECT_EQ(0x1E, headless::Attr(7, 4)) << "line 3, a command";
}

TEST_F(Panels, HelpEscGivesTheScreenAndTheCursorBack) {
  // Text, cursor place and a cursor shape of its own are set first, so that there is something to
  // restore; the dump must be taken before ShowHelp runs.
  PlaceCursor(10, 10);
  WriteText("under the help");
  BiosSetCursorShape(0, 31);
  const std::string before = headless::Dump();
  headless::PressKeys({key::kPgDn, key::kEsc});
  // The message "returned" tells that ShowHelp came back by itself on Esc; a script that ran out
  // of keys would end the run in another way.
  EXPECT_EQ("returned", headless::Run(ShowHelp).message);
  EXPECT_EQ(before, headless::Dump());
  EXPECT_EQ(31, BiosCursorShape()) << "the block of insert mode again";
  EXPECT_EQ(0, PopupDepth());
}

TEST_F(Panels, StatusPanelShowsTheContestAndTheKeyer) {
  SetContestName("varn1");
  Params().StationCall = "PA0ZZZ";
  SetCwAccel(12);
  SetToneHz(700);
  SetCwAbbrev(false);
  // The loop is on, not paused, with a delay of 90 timer ticks. At about 18.2 ticks a second that
  // is 4.9 seconds, shown as 5.
  SetCqLoop({true, false, 90, 0});
  // The port name is one character too long on purpose: the field keeps four, so COM2X appears as
  // COM2 and a blank.
  DrawStatusPanel("COM2X", "OPERATOR.SET");
  struct Row {
    int column, row;  // screen
    std::string text;
  };
  const Row rows[] = {
      {62, 1, " TIME -            "},
      {62, 24, "    Alt-H   HELP   "},
      {62, 25, std::string(19, ' ')},
      {6, 1, "\xC9\xCD"},
      {55, 3, "\xBC"},
      {12, 2, "Z I V A  - C O N T E S T  (WW) ver 1.0\xE1"},
      {6, 4, "F I L E   :   VARN1"},
      {6, 5, "C A L L   :   PA0ZZZ"},
      {6, 6, "CW ACCEL. :   12 WPM"},
      {6, 7, "PORT CW   :   COM2 "},
      {6, 8, "SETUP     :   OPERATOR.SET  F1"},  // the loop field stands behind
      {34, 4, "RTS STAT. :  0 V"},
      {34, 5, "CW TONE   :  700 Hz"},
      {34, 6, "SPEED     :  22 WPM"},
      {34, 7, "CW ABBREV :  OFF"},
      {34, 8, "F1 LOOP   :  ON 5 sec."},
  };
  // Each text is compared over its own length only, so blanks at the end of an expected text are
  // what checks that nothing stands behind it.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(r.text, headless::Text(r.column, r.row, static_cast<int>(r.text.size())));
  }
  EXPECT_EQ(0x3F, headless::Attr(62, 1)) << "cyan boxes";
  EXPECT_EQ(0x4F, headless::Attr(2, 1)) << "the red panel";
  EXPECT_EQ(0x4F, headless::Attr(61, 8));
  EXPECT_EQ(2, WindowLeft()) << "the panel stays the current window";
  // The mask drops the text colour and leaves the background, 4 for red.
  EXPECT_EQ(0x40, TextAttribute() & 0xF0);
}

TEST_F(Panels, StatusPanelShowsSwitchedOffSettings) {
  SetSidetoneOn(false);
  DrawStatusPanel("", "DEFAULT.SET");
  // The blanks behind OFF are part of the check: no remains of a frequency or a unit may follow
  // the word.
  EXPECT_EQ("CW TONE   :  OFF    ", headless::Text(34, 5, 20));
  EXPECT_EQ("CW ABBREV :  ON ", headless::Text(34, 7, 16));
  EXPECT_EQ("F1 LOOP   :  OFF       ", headless::Text(34, 8, 23));
  EXPECT_EQ("PORT CW   :   ", headless::Text(6, 7, 14));
}

TEST_F(Panels, AFieldIsRewrittenInPlace) {
  SetCwAccel(12);
  DrawStatusPanel("COM1", "DEFAULT.SET");
  // The log window is made current first, so ShowStatusField has to reach the panel from another
  // window and, as the last check shows, go back to it.
  SelectLogWindow();
  ShowStatusField(StatusField::kTone, ToneFieldText(true, 1200));
  EXPECT_EQ("CW TONE   :  1200 Hz  ", headless::Text(34, 5, 22));
  ShowStatusField(StatusField::kLoop, LoopFieldText(false, 35));
  EXPECT_EQ("F1 LOOP   :  OFF        ", headless::Text(34, 8, 24));
  // The new text is one character shorter than "12 WPM". Without its trailing blank the old M
  // would stay and the field would read "5 WPMM".
  ShowStatusField(StatusField::kAccel, AccelFieldText(5));
  EXPECT_EQ("CW ACCEL. :   5 WPM  ", headless::Text(6, 6, 21)) << "12 WPM wiped by the trailing blank";
  EXPECT_EQ(kLogWindowLeft, WindowLeft());
}

}  // namespace
