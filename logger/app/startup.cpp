// The logger's start-up in its order; see startup.h. Foreground only.
#include "logger/app/startup.h"

#include <array>
#include <string>

#include "contest/provinces.h"
#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/commands/clockdialog.h"
#include "logger/commands/quit.h"
#include "logger/commands/search.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "logger/rules/install.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "platform/dosfile.h"
#include "platform/dossystem.h"
#include "platform/memlock.h"
#include "platform/notes.h"
#include "platform/sidetone.h"
#include "platform/timer.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

StartupHooks g_hooks;
std::vector<std::string> g_start_notes;

constexpr int kScreenWidth = 80, kScreenHeight = 25;
constexpr int kLightCyan = 11, kLightGrey = 7, kYellow = 14;
constexpr int kMaxTypedName = 127;  // what line input takes

// The list of archived contests: five names a row, 14 columns apart.
constexpr int kNamesPerRow = 5, kMaxListRows = 11, kRowsPerPage = 12, kNameStep = 14;

// The column header in the top line of the log window's frame.
struct HeaderLabel {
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
static_assert(kHeader.back().column + 4 == kHeaderColumn + kHeaderLength);

// The note line has room for 35 characters.
constexpr std::string_view kNormalPriorityNote = "CW: normal priority, see README";
static_assert(kNormalPriorityNote.size() <= kNoteMaxLength);
constexpr std::string_view kNamePrompt = "Enter file name (max. 8 char) : ";

void SelectWholeScreen() { SetTextWindow(1, 1, kScreenWidth, kScreenHeight); }

std::string TwoDigits(unsigned n) {
  std::string s = n < 10 ? " " + std::to_string(n) : std::to_string(n);
  return s.size() > 2 ? s.substr(s.size() - 2) : s;
}

void DrawColumnHeader() {
  SelectWholeScreen();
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

std::string NameWithoutExtension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  return UpperText(dot == std::string::npos ? name : name.substr(0, dot));
}

// Step 8: the name from the command line, or typed below the list.
void AskForContestName(const std::string& refused_message) {
  SelectWholeScreen();
  WriteLine(refused_message);
  const int row = ListArchivedContests(5, 3, 73, "*.PAR", 11, 10);
  SelectWholeScreen();
  std::string name;
  for (;;) {
    PlaceCursor(5, row);
    ClearToLineEnd();
    WriteText(kNamePrompt);
    // Read whole, so a longer name is refused rather than cut into another contest's.
    name = ContestNameFrom(ReadLine(kMaxTypedName));
    if (IsValidContestName(name)) break;
    if (name.size() > kMaxContestName) {
      PlaceCursor(1, 1);
      ClearToLineEnd();
      WriteText(InvalidNameMessage(name).substr(0, kScreenWidth - 1));
    }
  }
  ClosePopup();
  SetContestName(name);
}

void ChooseContestName() {
  if (ParamCount() < 1) {
    AskForContestName("");
    return;
  }
  const std::string given = ContestNameFrom(ParamStr(1));
  if (IsValidContestName(given)) {
    SetContestName(given);
    return;
  }
  AskForContestName(InvalidNameMessage(ParamStr(1)));
}

std::string StationCallText() { return Params().StationCall.str(); }

template <typename Hook, typename... Args>
void Run(Hook hook, Args... args) {
  if (hook != nullptr) hook(args...);
}

// The logger core's own functions that the editors and the loop reach
// through hooks.
void InstallCoreHooks() {
  EditorHooks& e = FieldEditorHooks();
  e.StepBack = StepBack;
  e.StepForward = StepForward;
  e.PageBack = PageBack;
  e.PageForward = PageForward;
  e.ScrollToFirst = ScrollToFirst;
  e.ScrollToLast = ScrollToLast;
  e.JumpToFirst = JumpToFirst;
  e.JumpToLast = JumpToLast;
  e.JumpToQso = JumpToQso;
  e.SearchLog = SearchLog;
  e.ConfirmClock = ConfirmClock;
  e.EditQsoTime = EditQsoTime;
  e.IsProvinceCode = IsProvinceCode;
  e.StationCall = StationCallText;
  e.ScreenSaver = ScreenSaver;
  LoopHooks().QuitDialog = QuitDialog;
}

}  // namespace

std::string HexByte(std::uint8_t value) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

std::string StampDate() {
  const BiosDateBcd d = BiosDate();
  return HexByte(d.day) + HexByte(d.month) + HexByte(d.year);
}

std::string StampTimeFromTicks(std::uint32_t ticks) {
  const unsigned hours = ticks / 65535;
  const unsigned minutes = (ticks % 65535) / 1092;
  std::string text = TwoDigits(hours) + TwoDigits(minutes);
  for (char& c : text)
    if (c == ' ') c = '0';
  return text;
}

std::string StampTime() { return StampTimeFromTicks(BiosTickCount()); }

std::string ContestNameFrom(std::string_view text) { return UpperText(text); }

std::string InvalidNameMessage(std::string_view name) {
  return "\"" + std::string(name) +
         "\" is no contest name: use up to 8 letters or digits, without blanks or ( ) * + , . / : ; < = > ? "
         "[ \\ ]";
}

int ListArchivedContests(int left, int top, int right, std::string_view pattern, std::uint8_t title_attr,
                         std::uint8_t frame_attr) {
  SearchRec search;
  int count = 0;
  for (bool found = FindFirst(pattern, file_attr::kAnyFile, search); found; found = FindNext(search)) ++count;
  int rows = count / kNamesPerRow + (count % kNamesPerRow != 0 ? 1 : 0);
  if (rows > kMaxListRows) rows = kMaxListRows;

  OpenPopup(left, top, right, top + rows + 2, " ARCHIVED CONTEST FILES ", title_attr, frame_attr);
  ClearWindow();
  SetTextColour(kYellow);
  int c = 0, r = 1;
  for (bool found = FindFirst(pattern, file_attr::kAnyFile, search); found; found = FindNext(search)) {
    if (search.name.starts_with(".")) continue;
    PlaceCursor(3 + kNameStep * c, r);
    WriteText(NameWithoutExtension(search.name));
    if (++c < kNamesPerRow) continue;
    c = 0;
    if (++r > kRowsPerPage) {
      if (ReadKeyChar() == 0) ReadKeyChar();
      ClearWindow();
      r = 1;
    }
  }
  std::string free_kb;
  FormatReal(free_kb, static_cast<double>(DiskFree()) / 1000.0, 8, 0);
  SetTextAttribute(static_cast<std::uint8_t>(frame_attr + 2));
  PlaceCursor(2, rows + 1);
  WriteText(free_kb + " kB free");
  return top + rows + 3;
}

void DrawMainScreen() {
  SelectWholeScreen();
  SetBackground(0);
  SetTextColour(kLightGrey);
  ClearWindow();
  PlaceCursor(63, 1);
  WriteText("TIME -");
  DrawDoubleFrame(1, 9, 61, 18, kLightGrey);
  PlaceCursor(66, 24);
  WriteText("Alt-H   HELP");
  DrawColumnHeader();
  SelectLogWindow();
  ClearWindow();
}

StartupHooks& StartHooks() { return g_hooks; }

void KeepStartNotes(std::vector<std::string> notes) { g_start_notes = std::move(notes); }

// What the user may want to know about this run's machine goes to the notes
// log: ports that could not be opened, the keyer's scheduling, the sound device.
void LogStartNotes() {
  for (const std::string& note : g_start_notes) notes::Log(note);
  for (const std::string& note : {timer::PriorityNote(), memlock::Note(), sidetone::Note()})
    if (!note.empty()) notes::Log(note);
}
const std::vector<std::string>& StartNotes() { return g_start_notes; }

void RunLogger() {
  // 1-7: defaults, the slots, the counters.
  InitPopups();
  SetInsertMode(false);
  EntryFlags() = {};
  InstallCoreHooks();
  InstallContestRules();
  InstallKeyerHooks();
  InstallMemoryHooks();
  Run(g_hooks.SetKeyerDefaults);
  Run(g_hooks.LoadCallDatabase);
  SetQsoCapacity(ComputeQsoCapacity(static_cast<std::size_t>(MaxAvail())));
  SelectWholeScreen();
  ClearWindow();
  Run(g_hooks.ResetTallies);
  AllocateLog();
  SetEntryRow(1);

  // 8-10: the contest, and its set-up when it is new.
  ChooseContestName();
  ClaimContest();
  if (!FileExists(ParFileName())) RunContestSetup();

  // 11-12: the main screen, the parameters and the log.
  DrawMainScreen();
  ReadParameters();
  if (FileExists(LogFileName())) {
    LoadLog();
    SelectLogWindow();
    DrawLastQsos();
  }
  RegisterSaveSteps();

  // 13-18: notebook, set-up file, status panel, help, dupe window, statistics.
  if (FileExists(ContestFileName(".NOT"))) Run(g_hooks.LoadNotebook);
  Run(g_hooks.LoadStartSetup);
  const ShortString<4> port_name = DerivePortName();
  Run(g_hooks.DrawStatusPanel, port_name.view(), std::string_view("DEFAULT.SET"));
  SelectLogWindow();
  if (LoopHooks().RunCommandWord != nullptr) LoopHooks().RunCommandWord("HELP");
  SelectLogWindow();
  const EditorHooks& e = FieldEditorHooks();
  if (e.CheckDupe != nullptr) e.CheckDupe("PA", "", "");
  if (e.ShowStatistics != nullptr) e.ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
  if (AbsentKeyPort() != 0) {
    ShowNote(kNoteRow, AbsentKeyPortNote());
    notes::Log("keying port " + AbsentKeyPortNote());
  }

  // 19-21: the clock, the keyer, the loop.
  SelectLogWindow();
  ConfirmClock();
  SelectLogWindow();
  Run(g_hooks.InstallKeyer);
  LogStartNotes();
  // Once the keyer thread ran without real-time priority, the operator should know.
  if (!timer::PriorityNote().empty() && !timer::RealTimeGranted()) ShowNote(kNoteRow, kNormalPriorityNote);
  EntryLoop();
}
