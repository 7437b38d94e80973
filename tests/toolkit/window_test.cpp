// Tests of windows, pop-ups and menus.
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/console.h"
#include "platform/headless.h"
#include "platform/video.h"
#include "toolkit/video.h"

namespace {

// Checks pop-ups, frames, line input and menus by comparing screen cells, window state and cursor
// before and after each call. Keys are queued before the call that reads them. Where a routine
// should still be waiting, headless::Run returns with kScriptEnded once the keys run out, and the
// test inspects the screen as the routine left it. Screen and FillPattern work on 0-based cells,
// while the headless checks use 1-based positions. The Menu fixture builds on Window and adds a
// small window with four lines to highlight.
std::vector<std::uint16_t> Screen() {
  std::vector<std::uint16_t> cells;
  // Row by row, so the cell at 0-based (col, row) has index row * 80 + col.
  for (int row = 0; row < video::kRows; ++row)
    for (int col = 0; col < video::kCols; ++col) cells.push_back(video::Cell(col, row));
  return cells;
}

// Every cell different, so a misplaced restore shows.
void FillPattern() {
  // Neighbours along a row or a column differ in both character and attribute, so a shift by one
  // cell shows. Column 10 of row 5 gets '!' + 15 = '0' with attribute 5 * 3 + 10 = 25.
  for (int row = 0; row < video::kRows; ++row)
    for (int col = 0; col < video::kCols; ++col)
      video::SetCell(col, row,
                     static_cast<std::uint16_t>(('!' + (col + row) % 90) | ((row * 3 + col) % 128) << 8));
}

void Press(const std::vector<key::Code>& keys) {
  // LineInput discards all waiting keys after an extended one, yet the rows with such a key expect
  // the later keys to be read. Keep one call per key instead of handing over the whole list.
  for (key::Code k : keys) headless::PressKeys({k});
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    // The pop-up stack is a global of window.cpp and outlives a test, so it is emptied here as
    // well as in TearDown.
    InitPopups();
  }
  void TearDown() override {
    InitPopups();
    headless::Stop();
  }
};

TEST_F(Window, PopupFramesInteriorAndGivesBackTheScreen) {
  FillPattern();
  const auto before = Screen();
  // Cursor and attribute get unusual values before opening, because the pop-up records them then
  // and has to give them back on closing.
  PlaceCursor(5, 3);
  SetTextAttribute(0x2F);
  OpenPopup(10, 5, 40, 15, " ONE ", 0x1F, 0x1E);
  EXPECT_EQ(1, PopupDepth());
  EXPECT_EQ(11, WindowLeft());
  EXPECT_EQ(6, WindowTop());
  EXPECT_EQ(39, WindowRight());
  EXPECT_EQ(14, WindowBottom());
  EXPECT_EQ(201, headless::Char(10, 5));
  EXPECT_EQ(188, headless::Char(40, 15));
  EXPECT_EQ(0x1E, headless::Attr(40, 15));
  EXPECT_EQ(" ONE ", headless::Text(23, 5, 5));  // (31 - 5) div 2 + 1 = 14
  EXPECT_EQ(0x1F, headless::Attr(23, 5));
  // Both sides are 0-based, so this is column 11, row 6 in screen terms: the first cell inside the
  // frame.
  EXPECT_EQ(before[5 * 80 + 10], video::Cell(10, 5)) << "the interior is not cleared";
  // Overwrites the interior, so that the comparison after closing has damage to undo.
  ClearWindow();
  PutText(1, 1, "inside");
  ClosePopup();
  EXPECT_EQ(0, PopupDepth());
  EXPECT_EQ(before, Screen());
  EXPECT_EQ(1, WindowLeft());
  EXPECT_EQ(80, WindowRight());
  EXPECT_EQ(25, WindowBottom());
  EXPECT_EQ(5, CursorX());
  EXPECT_EQ(3, CursorY());
  EXPECT_EQ(0x2F, TextAttribute());
  ClosePopup();  // none open: nothing happens
  EXPECT_EQ(before, Screen());
  EXPECT_EQ(5, CursorX());
}

TEST_F(Window, SecondPopupTurnsFirstInactiveAndClosingRestoresIt) {
  FillPattern();
  const auto original = Screen();
  OpenPopup(10, 5, 40, 15, "ONE", 0x1F, 0x1E);
  // Attribute, contents and cursor of the first pop-up are set before the snapshot; closing the
  // second one must bring back all three.
  SetTextAttribute(0x17);
  ClearWindow();
  PutText(2, 2, "first dialog");
  PlaceCursor(4, 7);
  const auto with_first = Screen();

  // Covers the lower right part of the first pop-up. The cells checked next lie on the part of its
  // frame that stays visible.
  OpenPopup(20, 8, 60, 20, "TWO", 0x4F, 0x4E);
  EXPECT_EQ(218, headless::Char(10, 5)) << "the first frame turns single";
  EXPECT_EQ(196, headless::Char(11, 5));
  EXPECT_EQ(179, headless::Char(10, 10));
  EXPECT_EQ(192, headless::Char(10, 15));
  EXPECT_EQ(191, headless::Char(40, 5));
  EXPECT_EQ("ONE", headless::Text(24, 5, 3));  // (31 - 3) div 2 + 1 = 15
  EXPECT_EQ(0x1E, headless::Attr(24, 5)) << "its title in the frame attribute";
  EXPECT_EQ(201, headless::Char(20, 8));
  EXPECT_EQ(188, headless::Char(60, 20));
  // The frame is 41 columns wide: (41 - 3) div 2 + 1 = 20, which is screen column 39.
  EXPECT_EQ("TWO", headless::Text(39, 8, 3));
  EXPECT_EQ(0x4F, headless::Attr(39, 8));
  EXPECT_EQ(21, WindowLeft());
  EXPECT_EQ(9, WindowTop());
  SetTextAttribute(0x30);
  ClearWindow();
  EXPECT_EQ(2, PopupDepth());

  // The cells saved under the second pop-up hold the first frame in its single form, so matching
  // the snapshot also takes the redraw as a double frame.
  ClosePopup();
  EXPECT_EQ(with_first, Screen()) << "double frame, title colour and every covered cell are back\n"
                                  << headless::Dump();
  EXPECT_EQ(11, WindowLeft());
  EXPECT_EQ(6, WindowTop());
  EXPECT_EQ(39, WindowRight());
  EXPECT_EQ(14, WindowBottom());
  EXPECT_EQ(4, CursorX());
  EXPECT_EQ(7, CursorY());
  EXPECT_EQ(0x17, TextAttribute());

  ClosePopup();
  EXPECT_EQ(original, Screen());
}

TEST_F(Window, RedrawPopupFrameSwitchesActiveAndInactive) {
  OpenPopup(1, 1, 80, 25, "T", 0x0E, 0x03);
  // Inactive frames draw the title in the frame attribute, so column 40 changes from 0x0E to 0x03.
  RedrawPopupFrame(false);
  EXPECT_EQ(218, headless::Char(1, 1));
  EXPECT_EQ(0x03, headless::Attr(40, 1));
  EXPECT_EQ(2, WindowLeft()) << "the interior stays the current window";
  RedrawPopupFrame(true);
  EXPECT_EQ(201, headless::Char(1, 1));
  EXPECT_EQ('T', headless::Char(40, 1));  // (80 - 1) div 2 + 1
  EXPECT_EQ(0x0E, headless::Attr(40, 1));
}

TEST_F(Window, ClosingAfterTheCallerMovedTheWindowStillRestoresTheCoveredCells) {
  FillPattern();
  const auto original = Screen();
  OpenPopup(10, 5, 40, 15, "ONE", 0x1F, 0x1E);
  // The pop-up saved 31 x 11 cells. Copied into this 5 x 5 window they would land in the wrong
  // place, so closing must go by the recorded rectangle.
  SetTextWindow(1, 1, 5, 5);
  ClosePopup();
  EXPECT_EQ(original, Screen());
}

TEST_F(Window, DrawDoubleFrameGoesThroughTheConsoleInTheTextColour) {
  SetBackground(1);
  // Colour 7 on background 1 gives 1 * 16 + 7 = 0x17. The routine sets the text colour and leaves
  // it set, which the check of TextAttribute pins down.
  DrawDoubleFrame(1, 9, 61, 18, 7);
  EXPECT_EQ(201, headless::Char(1, 9));
  EXPECT_EQ(205, headless::Char(2, 9));
  EXPECT_EQ(205, headless::Char(60, 9));
  EXPECT_EQ(187, headless::Char(61, 9));
  EXPECT_EQ(186, headless::Char(61, 10));
  EXPECT_EQ(186, headless::Char(1, 17));
  EXPECT_EQ(200, headless::Char(1, 18));
  EXPECT_EQ(205, headless::Char(60, 18));
  EXPECT_EQ(188, headless::Char(61, 18));
  EXPECT_EQ(' ', headless::Char(2, 10));
  EXPECT_EQ(0x17, headless::Attr(1, 9));
  EXPECT_EQ(0x17, TextAttribute());
  EXPECT_EQ(' ', headless::Char(62, 9));
}

TEST_F(Window, DrawDoubleFrameOnTheWholeWindowDoesNotScroll) {
  SetTextWindow(5, 5, 14, 9);
  // The window is 10 x 5, so the bottom right corner is its last cell. An ordinary console write
  // there would scroll and push the top line out.
  DrawDoubleFrame(1, 1, 10, 5, 14);
  EXPECT_EQ("\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB", headless::Text(5, 5, 10));
  EXPECT_EQ("\xBA        \xBA", headless::Text(5, 6, 10));
  EXPECT_EQ("\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC", headless::Text(5, 9, 10));
  EXPECT_EQ(0x0E, headless::Attr(14, 9));
}

TEST_F(Window, ToggleRunPastTheRightEdgeTogglesTheLastCellAgain) {
  struct Row {
    int x, count;
    // Toggling is an exclusive or with 0x70: 0x07 becomes 0x77, and a second pass turns it back to
    // 0x07. An odd number of passes over a cell therefore leaves it highlighted.
    std::uint8_t attrs[5];  // the window's five cells afterwards
    const char* why;
  };
  const Row rows[] = {
      {2, 3, {0x07, 0x77, 0x77, 0x77, 0x07}, "inside"},
      {4, 2, {0x07, 0x07, 0x07, 0x77, 0x77}, "up to the edge"},
      {4, 3, {0x07, 0x07, 0x07, 0x77, 0x07}, "one beyond: the last cell twice"},
      {4, 4, {0x07, 0x07, 0x07, 0x77, 0x77}, "two beyond: three times"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    headless::Start();
    SetTextWindow(11, 3, 15, 3);
    // With x = 4 and a count of 3 the steps go to cells 4, 5 and 6. Cell 6 does not exist, so the
    // cursor is on cell 5 again and its highlight is undone.
    ToggleRun(r.x, 1, r.count, 0x70);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.attrs[i], headless::Attr(11 + i, 3)) << "cell " << i + 1;
    EXPECT_EQ(0x07, headless::Attr(16, 3)) << "nothing beyond the window";
  }
}

TEST_F(Window, ClearFieldAndHotkeyLabel) {
  SetTextAttribute(0x1F);
  ClearField(3, 2, 4);
  EXPECT_EQ("\xDB\xDB\xDB\xDB", headless::Text(3, 2, 4));
  EXPECT_EQ(0x01, headless::Attr(3, 2)) << "blocks in the background colour";
  // The fourth argument colours the rest of the label and the fifth its first character.
  PutHotkeyLabel(3, 5, "A.  PRINTER", 15, 11);
  EXPECT_EQ("A.  PRINTER", headless::Text(3, 5, 11));
  EXPECT_EQ(11, headless::Attr(3, 5));
  EXPECT_EQ(15, headless::Attr(4, 5));
  EXPECT_EQ(15, headless::Attr(13, 5));
}

TEST_F(Window, LineInputKeys) {
  struct Row {
    std::vector<key::Code> keys;
    const char* result;
    const char* why;
  };
  // The field takes 3 characters and starts with "XY". In the first row A replaces that text, and
  // at D the text "ABCD" loses its first character.
  const Row rows[] = {
      {{'A', 'B', 'C', 'D', key::kEnter}, "BCD", "scrolls, keeping the last 3"},
      {{key::kEnter}, "XY", "Enter keeps the initial text"},
      {{'A', key::kEnter}, "A", "typing replaces the initial text"},
      {{key::kEsc}, "", "Esc first"},
      {{'A', 'B', key::kEsc}, "", "Esc later"},
      {{'A', key::kBackspace, key::kBackspace, key::kEsc}, "", "Esc after an emptied text"},
      {{key::kBackspace, key::kEnter}, "X", "Backspace first removes the initial text's last character"},
      {{key::kBackspace, key::kBackspace, '5', key::kEnter}, "5", "Backspace twice, then a digit"},
      {{key::kBackspace, key::kBackspace, key::kBackspace, key::kEnter}, "", "Backspace on an empty text"},
      {{'A', key::kBackspace, key::kBackspace, key::kEnter}, "", "Backspace down to empty"},
      {{'A', key::kBackspace, 'B', key::kEnter}, "B", "Backspace"},
      {{key::kUp, key::kEnter}, "XY", "extended key first is ignored"},
      {{'A', key::F(1), key::kTab, 'B', key::kEnter},
       "AB",
       "extended keys and control codes later are ignored"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    headless::Start();
    SetTextWindow(10, 5, 30, 7);
    SetTextAttribute(0x1F);
    Press(r.keys);
    // A value no row expects, so a row that gives "" proves that Esc also assigns the result.
    std::string result = "unchanged";
    LineInput(result, 2, 2, 3, "XY");
    EXPECT_EQ(r.result, result);
    EXPECT_EQ(0u, headless::KeysLeft());
  }
}

TEST_F(Window, LineInputShowsTheFieldWithCursorAndWithout) {
  SetTextWindow(10, 5, 30, 7);
  SetTextAttribute(0x1F);
  headless::Type("AB");
  std::string result;
  // No Enter is queued, so the input is still waiting when the script ends and the field shows its
  // "_" cursor.
  const auto ended = headless::Run([&] { LineInput(result, 2, 2, 3, ""); });
  ASSERT_EQ(headless::kScriptEnded, ended.code);
  // Window position (2, 2) is screen column 11, row 6. The four cells hold the two letters, the
  // cursor and one block left over from clearing.
  EXPECT_EQ("AB_\xDB", headless::Text(11, 6, 4));
  EXPECT_EQ(0x1F, headless::Attr(13, 6));
  EXPECT_EQ(0x01, headless::Attr(14, 6));
  EXPECT_EQ(0x07, headless::Attr(15, 6)) << "the field is maximum + 1 cells";

  headless::Start();
  SetTextWindow(10, 5, 30, 7);
  SetTextAttribute(0x1F);
  // A full text ends on the third cell. The fourth is there for the cursor and turns back into a
  // block once input is over.
  headless::PressKeys({'A', 'B', 'C', 'D', key::kEnter});
  LineInput(result, 2, 2, 3, "");
  EXPECT_EQ("BCD\xDB", headless::Text(11, 6, 4));
  EXPECT_EQ(0x01, headless::Attr(14, 6));
}

class Menu : public Window {
 protected:
  // Four menu lines on window rows 1..4, highlight over columns 2..11.
  void SetUp() override {
    Window::SetUp();
    // Window column 2 is screen column 11 and menu line n is on screen row 5 + n, which the two
    // helpers below rely on.
    SetTextWindow(10, 5, 30, 9);
    for (int line = 0; line < 4; ++line)
      PutText(3, line + 1, std::string("line ") + static_cast<char>('A' + line));
  }
  // True only when exactly the ten cells 11..20 are toggled; the neighbours on columns 10 and 21
  // must still be plain.
  static bool Highlighted(int line) {
    for (int col = 11; col <= 20; ++col)
      if (headless::Attr(col, 5 + line) != 0x77) return false;
    return headless::Attr(21, 5 + line) == 0x07 && headless::Attr(10, 5 + line) == 0x07;
  }
  static bool Plain(int line) {
    for (int col = 10; col <= 30; ++col)
      if (headless::Attr(col, 5 + line) != 0x07) return false;
    return true;
  }
};

TEST_F(Menu, HotKeyMovesTheHighlightWithoutChoosing) {
  headless::PressKeys({'c'});
  const auto ended = headless::Run([] { MenuChoice(2, 1, 12, 4, 0, 0x70, "ABCD"); });
  EXPECT_EQ(headless::kScriptEnded, ended.code) << "still waiting for a choice";
  EXPECT_TRUE(Plain(0));
  EXPECT_TRUE(Highlighted(2));
  EXPECT_FALSE(CursorVisible());

  // The first call was cut off with its highlight on the screen and the cursor hidden, so the
  // second one starts from a fresh menu.
  SetUp();
  headless::PressKeys({'c', key::kEnter});
  EXPECT_EQ(2, MenuChoice(2, 1, 12, 4, 0, 0x70, "ABCD"));
  for (int line = 0; line < 4; ++line) EXPECT_TRUE(Plain(line)) << "highlight removed, line " << line;
  EXPECT_TRUE(CursorVisible());
}

TEST_F(Menu, Choices) {
  struct Row {
    bool keep;
    int initial;
    std::vector<key::Code> keys;
    int result;
    const char* why;
  };
  const Row rows[] = {
      {false, 1, {key::kEnter}, 1, "Enter on the initial line"},
      {false, 0, {key::kDown, key::kDown, key::kUp, key::kEnter}, 1, "Down and Up"},
      {false, 0, {key::kUp, key::kEnter}, 0, "Up on line 0 stays"},
      {false, 3, {key::kDown, key::kEnter}, 3, "Down on the last line stays"},
      {false, 0, {'x', key::F(1), key::kLeft, key::kEnter}, 0, "other keys change nothing"},
      {false, 0, {'D', 'b', key::kEnter}, 1, "a later hot key wins"},
      {false, 2, {key::kDown, key::kEsc}, 255, "MenuChoice: Esc gives 255"},
      {true, 2, {key::kUp, key::kUp, key::kEsc}, 2, "MenuChoiceKeep: Esc gives the initial line"},
      {true, 2, {'a', key::kEnter}, 0, "MenuChoiceKeep chooses like MenuChoice"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    // Gives every row a clean screen and an empty key queue; the check that all lines are plain
    // would otherwise depend on the row before.
    SetUp();
    Press(r.keys);
    const int got = r.keep ? MenuChoiceKeep(2, 1, 12, 4, r.initial, 0x70, "ABCD")
                           : MenuChoice(2, 1, 12, 4, r.initial, 0x70, "ABCD");
    EXPECT_EQ(r.result, got);
    for (int line = 0; line < 4; ++line) EXPECT_TRUE(Plain(line)) << "line " << line;
  }
}

TEST_F(Window, ErrorBoxWaitsForEscAndGivesEverythingBack) {
  FillPattern();
  const auto before = Screen();
  SetTextAttribute(0x2F);
  // None of these keys is Esc, so the box has to read all three and go on waiting.
  headless::PressKeys({'x', key::kEnter, key::kUp});
  const auto ended = headless::Run([] { ErrorBox(" Printer error - "); });
  ASSERT_EQ(headless::kScriptEnded, ended.code) << "only Esc ends the box";
  // w = 9 + 8 = 17: box on columns 23..57, rows 12..14.
  EXPECT_EQ(201, headless::Char(23, 12));
  EXPECT_EQ(188, headless::Char(57, 14));
  EXPECT_EQ(78, headless::Attr(23, 12));
  EXPECT_EQ("Error", headless::Text(38, 12, 5));  // (35 - 5) div 2 + 1 = 16
  EXPECT_EQ(79, headless::Attr(38, 12));
  // The message starts on column 26, "Press " on column 43 and "ESC." on column 50. Columns 48 and
  // 49 are the two blanks between them.
  EXPECT_EQ("   Printer error - Press  ESC.  ", headless::Text(24, 13, 32));
  EXPECT_EQ(79, headless::Attr(24, 13));
  EXPECT_EQ(79, headless::Attr(43, 13));
  EXPECT_EQ(78, headless::Attr(50, 13));
  EXPECT_EQ(79, headless::Attr(56, 13));
  EXPECT_FALSE(CursorVisible());

  // The box from the interrupted call is still open. Its record is dropped without restoring any
  // cells, and the screen is then filled anew to match the snapshot.
  InitPopups();
  video::Reset();
  FillPattern();
  // The interrupted box left its interior as the current window.
  SetTextWindow(1, 1, 80, 25);
  SetTextAttribute(0x2F);
  headless::PressKeys({'x', key::kEsc});
  ErrorBox(" Printer error - ");
  EXPECT_EQ(before, Screen());
  EXPECT_EQ(0x2F, TextAttribute());
  EXPECT_TRUE(CursorVisible());
  EXPECT_EQ(0, PopupDepth());
}

TEST_F(Window, ErrorBoxWidthIsCapped) {
  // Ninety characters would give a half width of 91 div 2 + 8 = 53, which is cut to 39.
  const std::string message(90, 'm');
  const auto ended = headless::Run([&] { ErrorBox(message); });
  ASSERT_EQ(headless::kScriptEnded, ended.code);
  EXPECT_EQ(201, headless::Char(1, 12));  // w = 39: columns 1..79
  EXPECT_EQ(187, headless::Char(79, 12));
  EXPECT_EQ(' ', headless::Char(80, 12));
}

}  // namespace
