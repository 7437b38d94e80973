// The logger's start-up in its order; see startup.h. Foreground only.
#include "logger/app/startup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contest/shortstring.h"
#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/commands/clockdialog.h"
#include "logger/commands/commandwords.h"
#include "logger/commands/contestsetup.h"
#include "logger/commands/notebook.h"
#include "logger/commands/quit.h"
#include "logger/commands/setupfiles.h"
#include "logger/commands/shortfield.h"
#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/keyer/winkeyer.h"
#include "logger/log/contest.h"
#include "logger/log/entryline.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/mainscreen.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "logger/log/qsofrequency.h"
#include "logger/log/screenlayout.h"
#include "logger/log/startnotes.h"
#include "logger/log/stationlog.h"
#include "logger/net/stationnet.h"
#include "logger/outputs/contestlog.h"
#include "logger/rig/frequencyfile.h"
#include "logger/rig/rigfollow.h"
#include "logger/rig/rigpoll.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/dossystem.h"
#include "platform/exit.h"
#include "platform/memlock.h"
#include "platform/notes.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/terminal.h"
#include "platform/timer.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace {

constexpr int kMaxTypedName = 127;  // what line input takes

// The note line has room for 35 characters.
constexpr std::string_view kNormalPriorityNote = "CW: normal priority, see README";
static_assert(kNormalPriorityNote.size() <= kNoteMaxLength);
constexpr std::string_view kNamePrompt = "Enter file name (max. 8 char) : ";

void SelectWholeScreen() { screen::SelectWindow(screen::kWhole); }

// Why a name was refused, on rows 1 and 2 above the list, broken between words.
void ShowRefusedName(const std::string& message) {
  constexpr int kRows = 2;
  const std::string lines = platform::FitToColumns(message, screen::kWidth - 1);
  std::size_t at = 0;
  for (int row = 1; row <= kRows; ++row) {
    PlaceCursor(1, row);
    ClearToLineEnd();
    if (at > lines.size()) continue;
    const std::size_t end = std::min(lines.find('\n', at), lines.size());
    WriteText(std::string_view(lines).substr(at, end - at));
    at = end + 1;
  }
}

// The name typed below the list of archived contests.
void AskForContestName(const std::string& refused_message) {
  SelectWholeScreen();
  ShowRefusedName(refused_message);
  const int row = ListArchivedContests(5, 3, 73, "*.PAR", 11, 10);
  SelectWholeScreen();
  std::string name;
  for (;;) {
    PlaceCursor(5, row);
    ClearToLineEnd();
    WriteText(kNamePrompt);
    // Read whole, so a longer name is refused rather than cut into another contest's.
    const std::optional<std::string> typed = ReadLineOrEsc(kMaxTypedName);
    if (!typed) platform::ExitProgram(1, "no contest chosen (Esc at the file name)");
    name = ContestNameFrom(*typed);
    if (IsValidContestName(name)) break;
    if (name.size() > kMaxContestName) ShowRefusedName(InvalidNameMessage(name));
  }
  ClosePopup();
  SetContestName(name);
}

// The name from the command line, or typed when there is none or it is no
// valid name.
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

// The port file's RIG= line starts rig control; the entry line then opens
// with the radio's band and mode when the rig answers at once.
void StartRigControl() {
  constexpr int kFirstReadingMs = 500;
  const std::optional<portfile::RigAddress> address = ports::RigAddress();
  if (!address) {
    rig::NoteRadioKeyerWithoutRig();
    return;
  }
  rig::StartRig(*address);
  rig::WaitForFirstReading(kFirstReadingMs);
  notes::Log(std::string("rig control: ") + (address->Direct() ? "" : "rigctld at ") + rig::RigAddressText());
}

// What the port file or the devices refused, and a call database that
// cannot be read, on screen at start (not only in the notes log): below the dupe window's header, yellow on
// its blue, a long note on as many rows as it needs (six rows at most), until the lower area is next drawn.
void ShowStartNotes() {
  std::vector<std::string> notes = StartNotes();
  if (!CallDatabaseNote().empty()) notes.push_back(CallDatabaseNote());
  if (notes.empty()) return;
  screen::SelectWindow(screen::kLowerArea);
  SetBackground(colour::kBlue);
  SetTextColour(colour::kYellow);
  const std::size_t width = static_cast<std::size_t>(screen::kLowerArea.Width() - 2);
  int row = 2;
  for (const std::string& note : notes) {
    const std::string lines = platform::FitToColumns(note, width);  // broken between words
    for (std::size_t at = 0; at <= lines.size() && row <= screen::kLowerArea.Height(); ++row) {
      const std::size_t end = std::min(lines.find('\n', at), lines.size());
      PlaceCursor(1, row);
      ClearToLineEnd();
      WriteText(" " + lines.substr(at, end - at));
      at = end + 1;
    }
  }
  SelectLogWindow();
}

}  // namespace

void ResetModules() {
  InitPopups();
  ResetContest();
  ResetParameters();
  ResetLogStore();
  ClearQsoFrequencies();
  ResetLogFile();
  ResetEntryLine();
  ResetEntryLoop();
  SetCursorPos(1);
  winkeyer::Stop();  // a run that ended in a test leaves these going
  RemoveKeyer();
  ResetKeyer();
  ResetSequencerHooks();
  ResetMemories();
  ZeroTallies();
  ResetCallDatabase();
  SetFixPrefix(false);
  SetFieldEdited(false);
  ResetNotebook();
  PrintLogSettings() = {};
  rig::ResetRig();
  rig::ResetFollow();
  ResetNote();
  ResetLogWindow();
  platform::SetSaveSteps(nullptr);
  net::ResetNetwork();
  ResetStartNotes();
}

void StartLogger(int argc, char** argv) {
  SetCommandLine(argc, argv);
  memlock::LockProcessMemory();  // before any other thread starts
  std::vector<std::string> start_notes = ports::Configure();
  sidetone::PlayOnSoundDevice();
  sidetone::Prepare();
  if (!terminal::Start("MORLIK")) platform::ExitProgram(1, terminal::StartProblem("morlik"));
  timer::SetRealTime(true);
  RunLogger(std::move(start_notes));
}

void RunLogger(std::vector<std::string> start_notes) {
  // Every module at its start value, the call database, the slots.
  ResetModules();
  KeepStartNotes(std::move(start_notes));
  InstallMacros();
  LoadCallDatabase();
  SetQsoCapacity(ComputeQsoCapacity(static_cast<std::size_t>(MaxAvail())));
  SelectWholeScreen();
  ClearWindow();
  AllocateLog();

  // The contest, claimed for this program, and its set-up when it is new.
  ChooseContestName();
  ClaimContest();
  if (!FileExists(ParFileName())) RunContestSetup();

  // The main screen, the parameters and the log.
  DrawMainScreen();
  ReadParameters();
  TakeKeyerParameters();
  if (FileExists(LogFileName())) {
    LoadLog();
    TallyLoadedLog();
    SelectLogWindow();
    DrawLastQsos();
  }
  // The entry line opens in the contest's mode; rig control, when on, still decides.
  SetModeIndex(ContestStartMode(Params().ContestModeText.view()));
  // The other stations' QSOs, counted with the own log.
  const std::optional<portfile::NetSettings> net_settings = ports::NetSettings();
  if (net_settings) {
    net::LoadStationLog(*net_settings);
    if (station::Count() > 0) RecountStation();
  }
  rig::LoadQsoFrequencies();
  RegisterSaveSteps();

  // Notebook, set-up file, keying port and status panel, the help pages, the
  // empty dupe window, statistics.
  if (FileExists(ContestFileName(".NOT"))) LoadNotebook();
  LoadStartSetup();
  const ShortString<4> port_name = DerivePortName();
  DrawStatusPanel(port_name.view(), "DEFAULT.SET");
  SelectLogWindow();
  RunCommandWord("HELP");
  SelectLogWindow();
  CheckDupe("PA", "", "");
  ShowStartNotes();
  ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
  if (AbsentKeyPort() != 0) {
    ShowNote(kNoteRow, AbsentKeyPortNote());
    notes::Log("keying port " + AbsentKeyPortNote());
  }

  // The clock, the keyer, the loop.
  SelectLogWindow();
  ConfirmClock();
  SelectLogWindow();
  StartKeyerDevices();
  InstallKeyerFromParameters();
  StartRigControl();
  if (net_settings) net::StartNetwork(*net_settings);
  LogStartNotes();
  // Once the keyer thread ran without real-time priority, the operator should know.
  if (!timer::PriorityNote().empty() && !timer::RealTimeGranted()) ShowNote(kNoteRow, kNormalPriorityNote);
  EntryLoop();
}
