// The main screen's frame, column header and labels; see mainscreen.h.
#include "logger/log/mainscreen.h"

#include <array>
#include <string_view>

#include "logger/log/logwindow.h"
#include "logger/log/screenlayout.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace {

using namespace colour;

// The column header in the top line of the log window's frame.
struct HeaderLabel {
  // Counted on the whole screen, unlike the logcol columns, which count inside the log window.
  int column;
  std::string_view text;
};
constexpr int kHeaderColumn = 7, kHeaderLength = 53;
constexpr std::array<HeaderLabel, 10> kHeader = {{{7, "#"},
                                                  {10, "UTC"},
                                                  {17, "CALL"},
                                                  {29, "BAND"},
                                                  {34, "RS"},
                                                  {38, "RR"},
                                                  {42, "PROV"},
                                                  {47, "MODE"},
                                                  {53, "P"},
                                                  {56, "MULT"}}};
// The last label, four characters from column 56, must end exactly where the header does, at
// column 59.
static_assert(kHeader.back().column + 4 == kHeaderColumn + kHeaderLength);

void SelectWholeScreen() { screen::SelectWindow(screen::kWhole); }

void DrawColumnHeader() {
  // Row 9 belongs to the frame, outside the log window, so the header needs whole-screen
  // coordinates.
  SelectWholeScreen();
  // Columns 7 to 59 are filled first, so the gaps between the labels show the line and no older
  // text.
  for (int col = kHeaderColumn; col < kHeaderColumn + kHeaderLength; ++col) {
    PlaceCursor(col, 9);
    SetTextColour(kLightGrey);
    WriteChar(205);
  }
  SetTextColour(kLightCyan);
  for (const HeaderLabel& label : kHeader) {
    PlaceCursor(label.column, 9);
    WriteText(label.text);
  }
  SetTextColour(kLightGrey);
}

}  // namespace

void DrawMainScreen() {
  SelectWholeScreen();
  // Set before the clearing, because the log window may have left its green background current.
  SetBackground(0);
  SetTextColour(kLightGrey);
  ClearWindow();
  PlaceCursor(63, 1);
  WriteText("TIME -");
  DrawDoubleFrame(screen::kLogFrame.left, screen::kLogFrame.top, screen::kLogFrame.right,
                  screen::kLogFrame.bottom, kLightGrey);
  PlaceCursor(66, 24);
  WriteText("Alt-H   HELP");
  // Must follow the frame, whose top line it partly overwrites.
  DrawColumnHeader();
  // Selected last, so that the clearing covers only the inside of the frame and callers can draw
  // log lines at once.
  SelectLogWindow();
  ClearWindow();
}
