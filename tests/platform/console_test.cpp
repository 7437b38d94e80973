// Tests of the emulated console: placement, wrapping, colours, keys and
// line input.
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/keycodes.h"
#include "platform/sidetone.h"

namespace {

// Each test runs in a headless session of its own, so window, colours and scripted keys have to be
// set up in the test itself.
class Console : public ::testing::Test {
 protected:
  void SetUp() override { headless::Start(); }
  void TearDown() override { headless::Stop(); }
};

// The window is 59 columns by 8 rows, so cell (5,3) is screen cell (2 + 5 - 1, 10 + 3 - 1) =
// (6,12), and 60 and 9 are the first positions outside.
TEST_F(Console, PlacementIsWindowRelativeAndIgnoresOutsidePositions) {
  SetTextWindow(2, 10, 60, 17);
  PlaceCursor(5, 3);
  WriteText("X");
  EXPECT_EQ('X', headless::Char(6, 12));
  struct Row {
    int x, y;
    const char* why;
  };
  const Row outside[] = {
      {0, 1, "left of the window"}, {60, 1, "right of the window"}, {1, 0, "above"}, {1, 9, "below"}};
  for (const Row& r : outside) {
    SCOPED_TRACE(r.why);
    // The cursor is first put on a known cell. A position outside must leave it there and not move
    // it to the nearest edge.
    PlaceCursor(4, 2);
    PlaceCursor(r.x, r.y);
    EXPECT_EQ(4, CursorX());
    EXPECT_EQ(2, CursorY());
  }
  PlaceCursor(59, 8);
  EXPECT_EQ(59, CursorX());
}

TEST_F(Console, OutputWrapsAtRightEdgeAndScrollsAtLastRow) {
  SetTextWindow(11, 5, 15, 7);  // 5 x 3
  SetTextColour(14);
  SetBackground(1);
  ClearWindow();
  WriteText("ABCDEFG");  // wraps after E
  EXPECT_EQ("ABCDE", headless::Text(11, 5, 5));
  EXPECT_EQ("FG   ", headless::Text(11, 6, 5));
  EXPECT_EQ(0x1E, headless::Attr(11, 5));
  // The cursor goes from the second row to the third and last one. Filling that row then scrolls
  // "ABCDE" away.
  WriteLine();
  WriteText("third");  // fills the last row exactly: the wrap scrolls
  EXPECT_EQ("FG   ", headless::Text(11, 5, 5));
  EXPECT_EQ("third", headless::Text(11, 6, 5));
  EXPECT_EQ("     ", headless::Text(11, 7, 5));
  EXPECT_EQ(0x1E, headless::Attr(15, 7)) << "the new row is blank in the current colours";
  EXPECT_EQ(' ', headless::Char(10, 5)) << "nothing outside the window moves";
  EXPECT_EQ(' ', headless::Char(16, 6));
}

TEST_F(Console, ColoursAndBlinkMakeTheAttribute) {
  SetTextColour(15 + 128);
  SetBackground(4);
  // Blink 128 + background 4 × 16 + colour 15 gives 0xCF. The next text colour comes without 128
  // and so ends the blinking, while the background stays.
  EXPECT_EQ(0xCF, TextAttribute());
  SetTextColour(2);
  EXPECT_EQ(0x42, TextAttribute());
  EXPECT_EQ(0x07, NormalAttribute());
}

TEST_F(Console, ExtendedKeysAreReadInTwoSteps) {
  // F1 is read as 0 followed by scan code 59, but Ctrl-Enter is the single character 10.
  headless::PressKeys({'a', key::F(1), key::kCtrlEnter});
  EXPECT_EQ('a', ReadKeyChar());
  EXPECT_EQ(0, ReadKeyChar());
  EXPECT_TRUE(KeyWaiting()) << "the scan code is still owed";
  EXPECT_EQ(59, ReadKeyChar());
  EXPECT_EQ(10, ReadKeyChar());
}

TEST_F(Console, ScriptedKeysArriveOnlyWhenWaitedForUnlessDelayed) {
  headless::PressKeys({'x'});
  // A scripted key stays invisible to polling until a read asks for it. A delayed key arrives by
  // the clock, so a pause of 150 ms passes its 100 ms.
  EXPECT_FALSE(KeyWaiting());
  EXPECT_EQ('x', ReadKeyChar());
  headless::PressKeyAfterMs(100, 'y');
  EXPECT_FALSE(KeyWaiting());
  Pause(150);
  EXPECT_TRUE(KeyWaiting());
}

TEST_F(Console, LineInputEchoesEditsAndCuts) {
  SetTextWindow(1, 1, 80, 25);
  headless::Type("ABCX");
  // Backspace removes the X, then D and E follow. The limit of 4 cuts only the result, not the
  // echo.
  headless::PressKeys({key::kBackspace, key::kLeft, 'D', 'E', key::kEnter});
  std::string got;
  EXPECT_EQ(0, headless::Run([&] { got = ReadLine(4); }).code);
  EXPECT_EQ("ABCD", got) << "typed ABCDE, cut to 4; the extended key is ignored";
  EXPECT_EQ("ABCDE", headless::Text(1, 1, 5));
  EXPECT_EQ(2, CursorY()) << "Enter ends the line";
  headless::Type(" 42 MHz\r");
  EXPECT_EQ(42, ReadNumber());
}

TEST_F(Console, ScriptRunningOutEndsTheScenario) {
  // No key is scripted, so the read could never return; the run is ended with its own code
  // instead.
  const platform::ProgramEnded end = headless::Run([] { ReadKeyChar(); });
  EXPECT_EQ(headless::kScriptEnded, end.code);
}

TEST_F(Console, ToneBelowNineteenHertzIsSilence) {
  // Neither 18 nor 0 Hz, nor switching off a silent speaker, is recorded, so five calls leave two
  // changes.
  ToneOn(18);
  ToneOff();
  ToneOn(0);
  ToneOn(19);
  ToneOff();
  const auto changes = sidetone::Recorded();
  ASSERT_EQ(2u, changes.size());
  EXPECT_EQ(19, changes[0].hz);
  EXPECT_EQ(0, changes[1].hz);
}

}  // namespace
