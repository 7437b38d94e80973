// The set-up form of a new contest; see contestsetup.h. Foreground only.
#include "logger/commands/contestsetup.h"

#include <string>
#include <string_view>
#include <vector>

#include "logger/commands/shortfield.h"
#include "logger/log/contest.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/ports.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

constexpr int kFieldColumn = 26;
constexpr int kCallRow = 5, kModeRow = 7, kOperatorRow = 9, kHomeRow = 11, kPortableRow = 13, kClassRow = 15;
constexpr std::uint8_t kMenuMask = 32;

constexpr std::string_view kModeTexts[] = {"CW", "SSB", "MIX"};
constexpr std::string_view kClassTexts[] = {"SOSB", "SOMB", "MOMB"};

struct Label {
  int row;
  std::string_view text;
};
constexpr Label kLabels[] = {
    {kCallRow, "C  A  L  L      :"}, {kModeRow, "MODE            :"},     {kOperatorRow, "OPERATOR        :"},
    {kHomeRow, "HOME ADRESS     :"}, {kPortableRow, "PORTABLE ADRESS :"}, {kClassRow, "C L A S S       :"},
};
static_assert(std::size(kLabels) == 6);

void WriteAt(int x, int y, std::string_view text) {
  PlaceCursor(x, y);
  WriteText(text);
}

// One row of the form's frame: left corner, 77 fill characters, right corner.
void FrameRow(int row, std::uint8_t left, std::uint8_t fill, std::uint8_t right) {
  std::string line(1, static_cast<char>(left));
  line.append(77, static_cast<char>(fill));
  line += static_cast<char>(right);
  WriteAt(1, row, line);
}

void DrawSetupForm() {
  SetTextWindow(1, 1, 80, 25);
  SetBackground(0);
  ClearWindow();
  SetTextColour(1);
  FrameRow(1, 201, 205, 187);
  for (int row = 2; row <= 20; ++row) {
    WriteAt(1, row, "\xBA");
    WriteAt(79, row, "\xBA");
  }
  FrameRow(3, 204, 205, 185);
  FrameRow(21, 200, 205, 188);
  SetTextColour(11);
  WriteAt(12, 2, "Z  I  V  A - C  O  N  T  E  S  T    L  O  G  ver. 1.0\xE1");
  SetTextColour(15);
  for (const Label& l : kLabels) WriteAt(5, l.row, l.text);
  SetTextColour(12);
  WriteAt(5, 18, "FILE NAME  :  " + LogFileName() + "  &  " + ParFileName());
  WriteAt(5, 20, "\x18\x19\x1A\x1B TAB,ESC - to quit...");
  SetTextColour(7);
}

[[noreturn]] void AbortSetup() {
  constexpr std::string_view kAborted = "Program aborted by user...";
  SetTextWindow(1, 1, 80, 25);
  ClearWindow();
  SetTextColour(7);
  WriteText(kAborted);
  platform::ExitProgram(0, kAborted);
}

// A three-line menu in a pop-up; Esc keeps the first line.
int ChooseOfThree(int x1, int x2, std::string_view title, const std::string_view (&lines)[3], int menu_x2) {
  SetBackground(0);
  OpenPopup(x1, 5, x2, 9, title, 14, 15);
  ClearWindow();
  for (int i = 0; i < 3; ++i) WriteAt(4, i + 1, std::to_string(i + 1) + ". " + std::string(lines[i]));
  const int choice = MenuChoiceKeep(2, 1, menu_x2, 3, 0, kMenuMask, "123");
  ClosePopup();
  return choice <= 2 ? choice : 0;
}

void ChooseMode() {
  constexpr std::string_view kShown[] = {"C W", "SSB", "MIX"};
  const int choice = ChooseOfThree(55, 70, " M O D E ", kShown, 13);
  Params().ContestModeText = kModeTexts[choice];
  WriteAt(kFieldColumn, kModeRow, Params().ContestModeText.str() + " ");
}

void ChooseClass() {
  const int choice = ChooseOfThree(60, 76, " C L A S S ", kClassTexts, 21);
  Params().ContestClass = kClassTexts[choice];
  WriteAt(kFieldColumn, kClassRow, Params().ContestClass.view());
}

// The keying port: the serial ports, then the parallel ports, of the BIOS
// tables that have a keying device behind them (a printer alone keys
// nothing). The highlight starts on the second line (the first when there is
// only one); with no such port there is nothing to choose.
void ChoosePort() {
  struct Line {
    std::string name;
    std::uint16_t port;
  };
  std::vector<Line> offered;
  for (int n = 1; n <= ComPortCount(); ++n) {
    const auto port = static_cast<std::uint16_t>(ComPortBase(n) + kSerialKeyRegister);
    if (ComPortBase(n) != 0 && ports::KeyingDeviceAt(port))
      offered.push_back({"COM" + std::to_string(n), port});
  }
  for (int n = 1; n <= LptPortCount(); ++n) {
    const auto port = static_cast<std::uint16_t>(LptPortBase(n) + kParallelKeyRegister);
    if (LptPortBase(n) != 0 && ports::KeyingDeviceAt(port))
      offered.push_back({"LPT" + std::to_string(n), port});
  }
  const int lines = static_cast<int>(offered.size());
  if (lines == 0) return;
  SetBackground(0);
  OpenPopup(57, 10, 73, 11 + lines, " CW PORT ", 14, 15);
  ClearWindow();
  std::string hotkeys;
  for (int n = 1; n <= lines; ++n)
    WriteAt(4, n, std::to_string(n) + ". " + offered[static_cast<std::size_t>(n - 1)].name);
  for (int n = 1; n <= lines && n <= 4; ++n) hotkeys += static_cast<char>('0' + n);
  const int initial = lines > 1 ? 1 : 0;
  const int choice = MenuChoiceKeep(2, 1, 21, lines, initial, kMenuMask, hotkeys) + 1;
  if (choice >= 1 && choice <= lines) {
    ForgetAbsentKeyPort();
    Params().KeyPort = offered[static_cast<std::size_t>(choice - 1)].port;
  }
  ClosePopup();
}

enum class Step { kCall, kMode, kOperator, kHome, kPortable, kClass, kPort, kAccept, kDone };

// A text field of the form: Enter or Down goes on, Up goes back, Esc aborts,
// Tab stays (the call field, where Tab goes on, is handled by its caller).
Step TextStep(int row, ShortString<35>& field, Step back, Step on, Step self) {
  switch (EditShortField(kFieldColumn, row, 35, field)) {
    case shortfield::kEnter:
    case shortfield::kDown:
      return on;
    case shortfield::kUp:
      return back;
    case shortfield::kEsc:
      AbortSetup();
    default:
      return self;
  }
}

Step CallStep() {
  switch (EditShortField(kFieldColumn, kCallRow, 14, Params().StationCall)) {
    case shortfield::kEnter:
    case shortfield::kTab:
    case shortfield::kDown:
      return Step::kMode;
    case shortfield::kEsc:
      AbortSetup();
    default:
      return Step::kCall;
  }
}

// Ctrl-Enter accepts (Ctrl-J and the terminal's alternatives arrive as 10).
// The prompt stands behind the class; another key shows it again there.
Step AcceptStep() {
  const int x = CursorX();
  const int y = CursorY();
  for (;;) {
    WriteAt(x, y, "          Ctrl/Enter to accept...");
    const key::Code k = ReadKeyCode();
    if (k == key::kCtrlEnter) return Step::kDone;
    if (k == key::kEsc) AbortSetup();
    if (k == key::kUp) return Step::kClass;
    if (k == key::kDown) return Step::kCall;
  }
}

Step RunStep(Step step) {
  switch (step) {
    case Step::kCall:
      return CallStep();
    case Step::kMode:
      ChooseMode();
      return Step::kOperator;
    case Step::kOperator:
      return TextStep(kOperatorRow, Params().OperatorText, Step::kMode, Step::kHome, step);
    case Step::kHome:
      return TextStep(kHomeRow, Params().HomeAddress, Step::kOperator, Step::kPortable, step);
    case Step::kPortable:
      return TextStep(kPortableRow, Params().PortableAddress, Step::kHome, Step::kClass, step);
    case Step::kClass:
      ChooseClass();
      return Step::kPort;
    case Step::kPort:
      ChoosePort();
      return Step::kAccept;
    case Step::kAccept:
      return AcceptStep();
    case Step::kDone:
      break;
  }
  return Step::kDone;
}

}  // namespace

void RunContestSetup() {
  DrawSetupForm();
  for (Step step = Step::kCall; step != Step::kDone;) step = RunStep(step);
  SetDefaultCwMemories();
  // No QSO is logged yet: a contest whose parameter file cannot be written does not start.
  const std::string failed = WriteParameters();
  if (!failed.empty()) platform::ExitProgram(1, "Contest " + ContestName() + " cannot start: " + failed);
}
