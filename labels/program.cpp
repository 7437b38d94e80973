// The label printer's start-up, main screen and command loop; see program.h.
// Foreground only.
#include "labels/program.h"

#include <array>
#include <string>

#include "labels/files.h"
#include "labels/labelstate.h"
#include "labels/logwindow.h"
#include "labels/printing.h"
#include "labels/qslmemory.h"
#include "labels/settings.h"
#include "labels/sheet.h"
#include "labels/sheetdevice.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/ports.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace labels {

namespace {

constexpr int kScreenWidth = 80, kScreenHeight = 25;
using namespace colour;

void SelectWholeScreen() { SetTextWindow(1, 1, kScreenWidth, kScreenHeight); }

// A frame of the main screen with its title over the top border.
struct Box {
  // Corners and title_x are screen coordinates, so they hold only while the whole screen is the
  // text window.
  int x1, y1, x2, y2;
  int colour;
  std::string_view title;
  int title_x;
};
constexpr std::array<Box, 6> kBoxes = {{
    {1, 1, 79, 11, kLightCyan, "", 0},  // the log window: its title is the log's name
    {1, 12, 26, 19, kLightGreen, " LABEL SIZE ", 8},
    {28, 12, 58, 19, kLightRed, " H E L P ", 39},
    {60, 12, 79, 16, kLightMagenta, " DEVICE ", 66},
    {1, 20, 26, 25, kYellow, " SELECTED ", 9},
    {28, 20, 58, 25, kWhite, " USER`S INFO ON LABEL ", 33},
}};

// The logo box and its rows: the program's name and QSL in block graphics.
constexpr Box kLogoBox = {60, 17, 79, 25, kLightGreen, "", 0};
constexpr std::array<std::string_view, 7> kLogo = {
    "VARN(WW)ver 1.0",
    " \xdc\xdc\xdc    \xdc\xdc\xdc   \xdc   ",
    "\xdb   \xdb  \xdb   \xdf  \xdb   ",
    "\xdb   \xdb  \xdf\xdc\xdc\xdc   \xdb   ",
    "\xdb   \xdb  \xdc   \xdb  \xdb   ",
    " \xdf\xdf\xdf \xdf  \xdf\xdf\xdf   \xdf\xdf",
    "   L A B E L S ",
};
// A hex escape takes in every hex digit that follows it, so an edit that puts a digit or a letter
// from a to f right after one would silently change the row; the lengths catch that at build time.
static_assert(kLogo[1].size() == 18 && kLogo[2].size() == 18 && kLogo[3].size() == 18 &&
              kLogo[4].size() == 18 && kLogo[5].size() == 16);

// The key help: text, column and row in the help box.
struct HelpLine {
  // The position counts from the help window's own corner, not the screen's: (2, 1) lands in
  // screen column 30, row 13.
  std::string_view text;
  int x, y;
};
constexpr std::array<HelpLine, 10> kHelp = {{
    {"F1  - LOGs", 2, 1},
    {"F2  - SIZE", 2, 2},
    {"F3  - DEVICE", 2, 3},
    {"F4  - SEARCH", 2, 4},
    {"F5  - RPT F4", 2, 5},
    {"F6  - PREVIEW", 2, 6},
    {"F7  - USERS", 17, 1},
    {"ESC - QUIT", 17, 2},
    {"F8  - SHEET", 17, 3},
    {"F9  - NO QSL", 17, 4},
}};

void DrawBox(const Box& box) {
  // The previous caller may have left a smaller window, which would shift the frame. The whole
  // screen stays selected afterwards, so a caller that writes inside the box must set its window
  // after this call.
  SelectWholeScreen();
  SetTextColour(box.colour);
  DrawDoubleFrame(box.x1, box.y1, box.x2, box.y2, box.colour);
  if (!box.title.empty()) {
    PlaceCursor(box.title_x, box.y1);
    WriteText(box.title);
  }
}

void DrawLogo() {
  SetBackground(0);
  DrawBox(kLogoBox);
  SetTextWindow(kLogoBox.x1 + 1, kLogoBox.y1 + 1, kLogoBox.x2 - 1, kLogoBox.y2 - 1);
  // Each row keeps the background half of the current attribute and takes white as its text
  // colour, because DrawBox has left the frame's colour selected.
  for (std::size_t i = 0; i < kLogo.size(); ++i)
    PutString(2, static_cast<int>(i) + 1, kLogo[i],
              static_cast<std::uint8_t>((TextAttribute() & 0xF0) | kWhite));
}

void ShowKeyHelp() {
  // One cell inside the help frame of kBoxes on every side, so ClearWindow colours the inside and
  // leaves the border whole; move the two together.
  SetTextWindow(29, 13, 57, 18);
  SetBackground(kBlue);
  ClearWindow();
  SetTextColour(kLightGreen);
  for (const HelpLine& h : kHelp) {
    PlaceCursor(h.x, h.y);
    WriteText(h.text);
  }
}

void SetLogWindowColours() {
  SetTextColour(kWhite);
  SetBackground(kGreen);
}

std::uint8_t UpperKey(std::uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<std::uint8_t>(key - 32) : key;
}

// One extended key of the command reader: what it does, and its code.
std::uint8_t ExtendedCommand(std::uint8_t scan) {
  LabelState& s = State();
  // LineUp, LineDown and the page and run movements take their first step without testing the ends
  // of the log. These two flags are that test, so every movement case must ask one of them first.
  const bool up = s.CursorQso > 1, down = s.CursorQso < s.QsoCount;
  switch (scan) {
    // The old log is released before another is chosen, and the window is redrawn for the new one;
    // the returned code then makes CommandLoop refresh the selection box.
    case 59:  // F1: another log
      ReleaseLog();
      ChooseLog();
      DrawLogWindow();
      return kCmdSelection;
    case 60:
      return kCmdSize;
    case 61:
      return kCmdDevice;
    case 62:
      return kCmdSearch;
    case 63:
      return kCmdSearchAgain;
    case 64:  // F6
      CursorHide();
      // PreviewLabel writes the label in the attribute it finds when called, so black on light
      // grey is set first and the log window's colours are put back afterwards.
      SetTextColour(0);
      SetBackground(kLightGrey);
      PreviewLabel(true);
      SetLogWindowColours();
      CursorShow();
      return kCmdPreviewed;
    case 65:
      return kCmdOperators;
    case 67:  // F9: the next QSO without a label
      JumpToNextWithoutLabel();
      return kCmdSelection;
    case 66:  // F8: the queued labels onto the sheet
      WriteSheetCommand();
      SetLogWindowColours();
      return kCmdSelection;
    case 50:  // Alt-M: the saver; the key that ends it is read next
      ScreenSaver("MORLIK ver " + std::string(kVersion) + "  op." + s.UserCall.str());
      SetLogWindowColours();
      return kCmdNone;
    // 72 and 80 are the up and down arrows, 73 and 81 page up and page down, 71 and 79 Home and
    // End. The movement is done here; the code returned only tells the reader what happened.
    case 72:
      if (!up) return kCmdNone;
      LineUp();
      return kCmdMoved;
    case 80:
      if (!down) return kCmdNone;
      LineDown();
      return kCmdMoved;
    case 73:
      if (!up) return kCmdNone;
      PageUp();
      return kCmdSelection;
    case 81:
      if (!down) return kCmdNone;
      PageDown();
      return kCmdSelection;
    case 71:
      if (!up) return kCmdNone;
      RunToStart();
      return kCmdMoved;
    case 79:
      if (!down) return kCmdNone;
      RunToEnd();
      return kCmdMoved;
    default:
      return kCmdNone;
  }
}

// The only way out is ConfirmQuit, which ends the program on a yes and otherwise returns to the
// loop.
[[noreturn]] void CommandLoop() {
  LabelState& s = State();
  for (;;) {
    // Commands leave other windows, colours and cursor shapes behind, so each pass sets them again
    // before the cursor is placed, whose row counts from the log window's top.
    BiosSetCursorShape(0, 31);
    SetTextWindow(2, 2, 78, 10);
    SetLogWindowColours();
    switch (ReadCommand(kCallColumn, s.CursorRow)) {
      case kCmdPrint:
        PrintCommand();
        break;
      case kCmdSize:
        ChooseSize();
        ShowSelection();
        break;
      case kCmdDevice:
        ChooseDevice();
        ShowSelection();
        break;
      case kCmdSearch:
        SearchBack(true);
        break;
      case kCmdSearchAgain:
        SearchBack(false);
        break;
      case kCmdOperators:
        ListFiles("USR");
        ChooseOperator();
        break;
      case kCmdSelection:
        ShowSelection();
        break;
      case kCmdQuit:
        ConfirmQuit();
        break;
      default:
        break;
    }
  }
}

}  // namespace

void DrawMainScreen() {
  DrawLogo();
  SetBackground(0);
  for (const Box& box : kBoxes) DrawBox(box);
}

std::uint8_t ReadCommand(int column, std::uint8_t row) {
  std::uint8_t code = kCmdNone;
  PlaceCursor(column, row);
  do {
    const std::uint8_t key = UpperKey(ReadKeyChar());
    if (key == ::key::kEsc) {
      code = kCmdQuit;
    } else if (key == ::key::kEnter) {
      code = kCmdPrint;
    } else if (key == 0) {
      // An extended key arrives as 0 followed by its scan code, so the second read belongs to the
      // same key press. ExtendedCommand may already have carried the command out, as it does for
      // movements and the preview.
      code = ExtendedCommand(ReadKeyChar());
    }
  } while (code > 10 && code != kCmdQuit);
  return code;
}

// Returns only when the answer is no; Y, y or Enter clears the screen and ends the program with
// exit code 0.
void ConfirmQuit() {
  BiosSetCursorShape(30, 31);
  OpenPopup(23, 15, 64, 17, " EXIT ", 12, 14);
  ClearWindow();
  PlaceCursor(2, 1);
  WriteText("  Do you really want to quit ?  (Y/N) ");
  PlaceCursor(35, 1);
  std::uint8_t key = ReadKeyChar();
  if (key == 0) {
    ReadKeyChar();  // an extended key: both codes are read, and it says no
    // 0xFF matches neither Y nor Enter, so the test below takes it as a no.
    key = 0xFF;
  }
  ClosePopup();
  if (UpperKey(key) != 'Y' && key != 13) return;
  SetTextAttribute(NormalAttribute());
  SelectWholeScreen();
  ClearWindow();
  SetTextColour(kLightGrey);
  const std::string farewell = " MORLIK-QSL ver " + std::string(kVersion);
  WriteLine(farewell);
  platform::ExitProgram(0, farewell);
}

void FatalExit(std::string_view message, int exit_code) {
  SetTextColour(kLightGrey);
  SelectWholeScreen();
  ClearWindow();
  SetTextAttribute(NormalAttribute());
  WriteLine(message);
  const std::string version = "MORLIK ver " + std::string(kVersion);
  WriteLine(version);
  // The text goes to ExitProgram as well as to the screen, with the version on a second line.
  platform::ExitProgram(exit_code, std::string(message) + "\n" + version);
}

void ResetModules() {
  ResetState();
  ResetSheetChoice();
  sheet::ClearQueue();
  ResetQslMemory();
  ResetFiles();
}

void RunLabels() {
  // Empty lists, start values, a blank screen.
  ResetModules();
  InitPopups();
  SelectWholeScreen();
  ClearWindow();
  LabelState& s = State();
  // The operator and the logs, before the main screen exists.
  ListFiles("USR");
  ChooseOperator();
  ListFiles("LOG");
  WriteLine();
  // The printers the BIOS reports; LPT1 in use.
  s.PrinterCount = static_cast<std::uint8_t>((bios::PeekWord(0x10) >> 8 & 0xC0) >> 6);
  // The count above is the top two bits of the word: 0x8000 gives 0x80 in the high byte, and 0x80
  // >> 6 is 2. Port and name must always name the same printer, since the set-up bytes go out by
  // number and the label by name.
  s.PrinterPort = 0;
  s.PortName = "LPT1";
  // The main screen and its boxes.
  SelectWholeScreen();
  SetTextColour(kWhite);
  ClearWindow();
  // Opens the device that PortName names, so it has to come after the name is set.
  OpenAndClosePrinterDevice();
  DrawMainScreen();
  ShowSizeList();
  ShowKeyHelp();
  ShowDeviceList();
  ShowUserInfo();
  // The log.
  ChooseLog();
  ShowSelection();
  // Comes after DrawMainScreen because it writes the log's name over the top border of the frame
  // drawn there, and after ChooseLog because it shows that log's QSOs.
  DrawLogWindow();
  CommandLoop();
}

}  // namespace labels
