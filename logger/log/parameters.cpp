// The contest parameters, the parameter file and the set-up form of a new
// contest; see parameters.h. Foreground only.
#include "logger/log/parameters.h"

#include <array>
#include <string>
#include <string_view>

#include "logger/commands/shortfield.h"
#include "logger/keyer/keyer.h"
#include "logger/log/contest.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/ports.h"
#include "platform/runerror.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

ContestParameters g_params;
PortHooks g_port_hooks;
// The stored keying port when it is not on this machine at this start.
std::uint16_t g_absent_port = 0;

constexpr std::uint16_t kStartKeyPort = 744;    // 2E8h + 4: COM4's modem control register
constexpr std::uint16_t kSerialRegister = 4;    // modem control register: base + 4
constexpr std::uint16_t kParallelRegister = 2;  // control register: base + 2
constexpr int kParameterLines = 22;

// ---- the parameter file ----

// Every line must be there: a file cut short is a read past its end.
std::string ReadTextLine(TextFile& file, int line) {
  if (file.Eof())
    platform::RunTimeErrorBecause(
        platform::dos_error::kDiskRead, "read", ParFileName(),
        "line " + std::to_string(line) + " of " + std::to_string(kParameterLines) + " is missing");
  return file.ReadLine();
}

// The flag word of line 22: only FALSE switches the database off; the word in
// small letters is the same word.
bool DbaseFlagFromText(std::string_view text) { return UpperText(text.substr(0, 6)) != "FALSE"; }

bool IsSerialKeyPort(long port, int n) {
  const std::uint16_t base = ComPortBase(n);
  return base != 0 && port == base + kSerialRegister;
}
bool IsParallelKeyPort(long port, int n) {
  const std::uint16_t base = LptPortBase(n);
  return base != 0 && port == base + kParallelRegister;
}

bool PortPresent(long port) {
  for (int n = 1; n <= ComPortCount(); ++n)
    if (IsSerialKeyPort(port, n)) return true;
  for (int n = 1; n <= LptPortCount(); ++n)
    if (IsParallelKeyPort(port, n)) return true;
  return false;
}

// ---- the set-up form ----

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
  g_params.ContestModeText = kModeTexts[choice];
  WriteAt(kFieldColumn, kModeRow, g_params.ContestModeText.str() + " ");
}

void ChooseClass() {
  const int choice = ChooseOfThree(60, 76, " C L A S S ", kClassTexts, 21);
  g_params.ContestClass = kClassTexts[choice];
  WriteAt(kFieldColumn, kClassRow, g_params.ContestClass.view());
}

// The keying port: the serial ports, then the parallel ports, of the BIOS
// tables. The highlight starts on the second line (the first when there is
// only one); with no port at all there is nothing to choose.
void ChoosePort() {
  const int com = ComPortCount();
  const int lpt = LptPortCount();
  const int lines = com + lpt;
  if (lines == 0) return;
  SetBackground(0);
  OpenPopup(57, 10, 73, 11 + lines, " CW PORT ", 14, 15);
  ClearWindow();
  std::string hotkeys;
  for (int n = 1; n <= com; ++n) WriteAt(4, n, std::to_string(n) + ". COM" + std::to_string(n));
  for (int n = 1; n <= lpt; ++n) WriteAt(4, com + n, std::to_string(com + n) + ". LPT" + std::to_string(n));
  for (int n = 1; n <= lines && n <= 4; ++n) hotkeys += static_cast<char>('0' + n);
  const int initial = lines > 1 ? 1 : 0;
  const int choice = MenuChoiceKeep(2, 1, 21, lines, initial, kMenuMask, hotkeys) + 1;
  if (choice >= 1 && choice <= lines) g_absent_port = 0;
  if (choice >= 1 && choice <= com)
    g_params.KeyPort = static_cast<std::uint16_t>(ComPortBase(choice) + kSerialRegister);
  else if (choice > com && choice <= lines)
    g_params.KeyPort = static_cast<std::uint16_t>(LptPortBase(choice - com) + kParallelRegister);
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
  switch (EditShortField(kFieldColumn, kCallRow, 14, g_params.StationCall)) {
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
      return TextStep(kOperatorRow, g_params.OperatorText, Step::kMode, Step::kHome, step);
    case Step::kHome:
      return TextStep(kHomeRow, g_params.HomeAddress, Step::kOperator, Step::kPortable, step);
    case Step::kPortable:
      return TextStep(kPortableRow, g_params.PortableAddress, Step::kHome, Step::kClass, step);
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

ContestParameters& Params() { return g_params; }
void ResetParameters() {
  g_absent_port = 0;
  g_params = ContestParameters{};
  g_params.KeyPort = kStartKeyPort;
}
CwMemoryText& CwMemory(int n) { return g_params.CwMemories[n >= 1 && n <= kCwMemoryCount ? n : 0]; }
PortHooks& PortFamilyHooks() { return g_port_hooks; }

void ReadParameters() {
  TextFile file;
  file.OpenRead(ParFileName());
  g_params.StationCall = ReadTextLine(file, 1);
  g_params.ContestModeText = ReadTextLine(file, 2);
  g_params.OperatorText = ReadTextLine(file, 3);
  g_params.HomeAddress = ReadTextLine(file, 4);
  g_params.PortableAddress = ReadTextLine(file, 5);
  g_params.ContestClass = ReadTextLine(file, 6);
  const long port = file.ReadNumber();
  for (int n = 1; n <= kCwMemoryCount; ++n) CwMemory(n) = ReadTextLine(file, 7 + n);
  g_params.ContestTime = file.ReadNumber();
  g_params.CwAccel = static_cast<std::uint8_t>(file.ReadNumber());  // a byte, as the file keeps it
  g_params.DbaseOn = DbaseFlagFromText(ReadTextLine(file, 22));
  file.Close();
  g_absent_port = 0;
  if (PortPresent(port)) {
    g_params.KeyPort = static_cast<std::uint16_t>(port);
  } else {
    // Kept for the next start (a USB adapter not plugged in yet), unless the operator chooses another.
    if (port > 0 && port <= 0xFFFF) g_absent_port = static_cast<std::uint16_t>(port);
    g_params.KeyPort = static_cast<std::uint16_t>(LptPortBase(1) + kParallelRegister);
  }
}

std::uint16_t AbsentKeyPort() { return g_absent_port; }
void ForgetAbsentKeyPort() { g_absent_port = 0; }

std::string KeyPortText(std::uint16_t port) {
  constexpr std::array<std::uint16_t, 4> kCom = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
  constexpr std::array<std::uint16_t, 3> kLpt = {0x378, 0x278, 0x3BC};
  for (std::size_t n = 0; n < kCom.size(); ++n)
    if (port == kCom[n] + kSerialRegister) return "COM" + std::to_string(n + 1);
  for (std::size_t n = 0; n < kLpt.size(); ++n)
    if (port == kLpt[n] + kParallelRegister) return "LPT" + std::to_string(n + 1);
  return std::to_string(port);
}

std::string AbsentKeyPortNote() {
  return g_absent_port == 0 ? std::string() : KeyPortText(g_absent_port) + " missing: kept for next start";
}

void WriteParameters() {
  TextFile file;
  file.Create(ParFileName());
  for (std::string_view text :
       {g_params.StationCall.view(), g_params.ContestModeText.view(), g_params.OperatorText.view(),
        g_params.HomeAddress.view(), g_params.PortableAddress.view(), g_params.ContestClass.view()})
    file.WriteLine(text);
  file.WriteLine(std::to_string(g_absent_port != 0 ? g_absent_port : g_params.KeyPort));
  for (int n = 1; n <= kCwMemoryCount; ++n) file.WriteLine(CwMemory(n).view());
  file.WriteLine(std::to_string(ContestTime()));  // the keyer's running time, read back at start
  file.WriteLine("0");                            // acceleration
  file.WriteLine(g_params.DbaseOn ? "TRUE" : "FALSE");
  file.Close();
}

void SetDefaultCwMemories() {
  const std::string call = g_params.StationCall.str();
  CwMemory(1) = "CQ TEST  " + call + "  " + call;
  CwMemory(3) = "TU  " + call;
  CwMemory(4) = call;
  CwMemory(6) = "QRZ ? " + call;
  CwMemory(7) = "RST?";
  CwMemory(8) = "?";
  CwMemory(9) = "SRI QSO B4 ";
  CwMemory(10) = "%1 %2 %3";
  CwMemory(11).clear();
  CwMemory(12).clear();
}

void RunContestSetup() {
  DrawSetupForm();
  for (Step step = Step::kCall; step != Step::kDone;) step = RunStep(step);
  SetDefaultCwMemories();
  WriteParameters();
}

ShortString<4> DerivePortName() {
  ShortString<4> name;
  const std::uint16_t port = g_params.KeyPort;
  for (int n = 1; n <= ComPortCount(); ++n) {
    if (!IsSerialKeyPort(port, n)) continue;
    name = "COM" + std::to_string(n);
    if (g_port_hooks.SelectSerialFamily) g_port_hooks.SelectSerialFamily();
  }
  for (int n = 1; n <= LptPortCount(); ++n) {
    if (!IsParallelKeyPort(port, n)) continue;
    name = "LPT" + std::to_string(n);
    // Key line up (bit 3 set) before the parallel routines take over.
    PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x01));
    PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x08));
    if (g_port_hooks.SelectParallelFamily) g_port_hooks.SelectParallelFamily();
  }
  return name;
}
