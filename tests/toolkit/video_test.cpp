// Tests of the toolkit's screen writes, saved areas and framed windows.
#include "toolkit/video.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/headless.h"

namespace {

// Draws through the toolkit's window-relative functions and reads the cells back from the headless
// console in 1-based screen coordinates, so the expectations also check the mapping from window to
// screen. The fixture starts and stops the headless console around each test. The table-driven
// tests start it again for every row, because blank cells and the attribute 0x07 only prove
// something on a fresh screen.
class Video : public ::testing::Test {
 protected:
  void SetUp() override { headless::Start(); }
  void TearDown() override { headless::Stop(); }
};

TEST_F(Video, PutStringIsWindowRelativeAndClipped) {
  struct Row {
    int x, y;
    const char* text;
    const char* row4;  // screen columns 10..17 of row 4 afterwards
    const char* why;
  };
  const Row rows[] = {
      {1, 2, "ABC", "ABC     ", "inside, from the window's first column"},
      {6, 2, "ABCDEF", "     ABC", "cut at the right edge, no wrap"},
      {8, 2, "XYZ", "       X", "x = width writes exactly one character"},
      {9, 2, "XYZ", "        ", "x = width + 1 writes nothing"},
      {0, 2, "XYZ", "        ", "left of the window"},
      {1, 0, "XYZ", "        ", "above the window"},
      {1, 4, "XYZ", "        ", "below the window"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    headless::Start();
    // Window position (x, y) lands on screen (9 + x, 2 + y), so y = 2 is row 4. The text at x = 6
    // starts on column 15 and has room for three characters, up to column 17.
    SetTextWindow(10, 3, 17, 5);  // 8 x 3
    PutString(r.x, r.y, r.text, 0x1E);
    EXPECT_EQ(r.row4, headless::Text(10, 4, 8));
    EXPECT_EQ(' ', headless::Char(18, 4)) << "nothing right of the window";
    EXPECT_EQ(' ', headless::Char(10, 5)) << "nothing on the next row";
    // Catches a y of 0 being moved to the window's first row instead of being dropped.
    EXPECT_EQ(' ', headless::Char(10, 3));
  }
  // The window of the last table row is still set, so this lands on screen column 10, row 3.
  PutString(1, 1, "Q", 0x1E);
  EXPECT_EQ(0x1E, headless::Attr(10, 3));
  EXPECT_EQ(1, CursorX()) << "direct writes leave the cursor alone";
}

TEST_F(Video, PutRunCountsAndClips) {
  SetTextWindow(10, 3, 17, 5);
  PutRun(2, 1, 0, '*', 0x70);
  EXPECT_EQ("        ", headless::Text(10, 3, 8)) << "a count of 0 writes nothing";
  PutRun(2, 1, -3, '*', 0x70);
  EXPECT_EQ("        ", headless::Text(10, 3, 8));
  // Starts on screen column 12 and has to stop after six cells, at column 17.
  PutRun(3, 1, 100, '*', 0x70);
  EXPECT_EQ("  ******", headless::Text(10, 3, 8));
  EXPECT_EQ(' ', headless::Char(18, 3));
  EXPECT_EQ(0x70, headless::Attr(17, 3));
  EXPECT_EQ(0x07, headless::Attr(11, 3));
}

TEST_F(Video, SaveAreaAndRestoreAreaGiveBackEveryCell) {
  SetTextWindow(1, 1, 80, 25);
  // Each row gets its own letter and attribute, so a row given back at the wrong height shows.
  for (int row = 1; row <= 25; ++row)
    PutRun(1, row, 80, static_cast<std::uint8_t>('A' + row), static_cast<std::uint8_t>(row));
  SetTextWindow(5, 4, 9, 6);
  EXPECT_EQ(5 * 3 * 2, AreaSize());
  AreaBuffer saved;
  SaveArea(saved);
  ASSERT_EQ(15u, saved.size());
  EXPECT_EQ(('A' + 4) | (4 << 8), saved[0]);
  // Cells are stored row by row: the window's last one has index (6 - 4) * 5 + (9 - 5) = 14.
  EXPECT_EQ(('A' + 6) | (6 << 8), saved[14]);
  ClearWindow();
  PutString(1, 2, "hello", 0x4F);
  RestoreArea(saved);
  for (int row = 4; row <= 6; ++row)
    for (int col = 5; col <= 9; ++col) {
      EXPECT_EQ('A' + row, headless::Char(col, row));
      EXPECT_EQ(row, headless::Attr(col, row));
    }
  EXPECT_EQ(5, headless::Attr(10, 5)) << "cells beside the window never changed";
}

TEST_F(Video, WindowStateRoundTrips) {
  SetTextWindow(3, 4, 40, 12);
  PlaceCursor(7, 5);
  SetTextAttribute(0x5E);
  WindowState state{};
  SaveWindowState(state);
  EXPECT_EQ(2, state.left);
  EXPECT_EQ(3, state.top);
  EXPECT_EQ(39, state.right);
  EXPECT_EQ(11, state.bottom);
  EXPECT_EQ(7, state.cursor_x);
  EXPECT_EQ(5, state.cursor_y);
  EXPECT_EQ(0x5E, state.attr);
  // Replaces the window and the attribute, so the checks below depend on the restore and not on
  // what was set before.
  SetTextWindow(1, 1, 80, 25);
  SetTextAttribute(0x07);
  RestoreWindowState(state);
  EXPECT_EQ(3, WindowLeft());
  EXPECT_EQ(4, WindowTop());
  EXPECT_EQ(40, WindowRight());
  EXPECT_EQ(12, WindowBottom());
  EXPECT_EQ(7, CursorX());
  EXPECT_EQ(5, CursorY());
  EXPECT_EQ(0x5E, TextAttribute());
}

TEST_F(Video, FrameWindowDrawsBorderCutsTitleAndShrinks) {
  struct Row {
    const char* title;
    // The literals are split before A, B or a digit because a hex escape takes in every hex digit
    // that follows it.
    const char* top;  // screen columns 10..19 of row 5
    const char* why;
  };
  // Frame on columns 10..19 (w = 10), rows 5..8.
  const Row rows[] = {
      {"", "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", "an empty title leaves the top line unbroken"},
      {"AB",
       "\xC9\xCD\xCD\xCD"
       "AB\xCD\xCD\xCD\xBB",
       "centred at (w - length) div 2 + 1"},
      {"ABC",
       "\xC9\xCD\xCD"
       "ABC\xCD\xCD\xCD\xBB",
       "odd length: (10 - 3) div 2 + 1 = 4"},
      {"0123456789XYZ",
       "\xC9"
       "01234567\xBB",
       "longer than the frame: cut to w - 2"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    headless::Start();
    SetTextWindow(10, 5, 19, 8);
    FrameWindow(r.title, kDoubleFrame, 0x1F, 0x1E);
    EXPECT_EQ(r.top, headless::Text(10, 5, 10));
    EXPECT_EQ("\xBA        \xBA", headless::Text(10, 6, 10));
    EXPECT_EQ("\xBA        \xBA", headless::Text(10, 7, 10));
    EXPECT_EQ("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", headless::Text(10, 8, 10));
    EXPECT_EQ(0x1E, headless::Attr(10, 5));
    EXPECT_EQ(0x1E, headless::Attr(19, 8));
    EXPECT_EQ(0x07, headless::Attr(11, 6)) << "the interior is not cleared";
    EXPECT_EQ(11, WindowLeft());
    EXPECT_EQ(6, WindowTop());
    EXPECT_EQ(18, WindowRight());
    EXPECT_EQ(7, WindowBottom());
  }
  // The last row's title is cut to eight characters and fills columns 11..18, so column 11 belongs
  // to the title.
  EXPECT_EQ(0x1F, headless::Attr(11, 5)) << "the title in its own attribute";
  UnframeWindow();
  EXPECT_EQ(10, WindowLeft());
  EXPECT_EQ(19, WindowRight());
  EXPECT_EQ(8, WindowBottom());
}

TEST_F(Video, TitleIsCutTo63CharactersFirst) {
  // Seventy characters would fit the 78 cells between the corners, so here only the limit
  // kMaxTitle can shorten the title.
  SetTextWindow(1, 1, 80, 3);
  FrameWindow(std::string(70, 'T'), kSingleFrame, 0x0F, 0x07);
  EXPECT_EQ(std::string(63, 'T'), headless::Text(9, 1, 63));  // (80 - 63) div 2 + 1 = 9
  EXPECT_EQ('\xC4', static_cast<char>(headless::Char(8, 1)));
  EXPECT_EQ('\xC4', static_cast<char>(headless::Char(72, 1)));
}

}  // namespace
