// The entry loop's states and the steps of a completed QSO; see entryloop.h.
// Foreground only.
#include "logger/app/entryloop.h"

#include <string>

#include "contest/provinces.h"
#include "logger/app/fieldeditor.h"
#include "logger/commands/commandwords.h"
#include "logger/commands/quit.h"
#include "logger/keyer/memories.h"
#include "logger/log/logfile.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "logger/log/screenlayout.h"
#include "logger/log/stamps.h"
#include "logger/rig/frequencyfile.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "logger/rules/validation.h"
#include "platform/console.h"
#include "toolkit/colours.h"

namespace {

// What the loop keeps between its states.
struct EntryLoopState {
  // CheckEntryCall sets this and LearnFromQso reads it when the QSO is completed. A check that
  // skips the look-up, for a duplicate or with the database off, leaves it as it was.
  bool database_hit = false;  // the last call-database look-up found the call
};
EntryLoopState g_loop;

// The call, the two reports and the province each open a field editor and pick the next state from
// its exit code. Line start, check and complete open none and hand straight on.
enum class State : std::uint8_t {
  kLineStart,
  kCall,
  kCheck,
  kReportSent,
  kReportReceived,
  kProvince,
  kComplete,
};

// The lower area below the log window, where notes go.
using namespace colour;

using namespace exitcode;

// The slot at NextQso is the free one behind the logged QSOs. With five logged NextQso is 6: the
// line at 6 is a new QSO, the line at 3 a logged one being edited again.
bool NewQso() { return CurQso() == NextQso(); }
// A reference, because the field editors take the row as int& and so follow a line that moves
// while they run.
int& Row() { return EntryRow(); }

// Text at a column of the entry row, followed by one blank.
void ShowWithBlank(int column, std::string_view text) {
  PlaceCursor(column, Row());
  WriteGlyphs(text);
  // The blank wipes what a text one character longer left behind, as when report 599 becomes 59.
  WriteChar(' ');
}
void ShowAt(int column, std::string_view text) {
  PlaceCursor(column, Row());
  WriteGlyphs(text);
}

// One note in the lower area; the log window is current again afterwards.
void ShowLowerNote(std::string_view text) {
  // Taken before the window changes and put back after SelectLogWindow, so that the position is
  // set in the same window it was read in.
  const int x = CursorX(), y = CursorY();
  screen::SelectWindow(screen::kLowerArea);
  SetBackground(kBlue);
  ClearWindow();
  SetTextColour(kYellow);
  PlaceCursor(2, 1);
  WriteText(text);
  SelectLogWindow();
  PlaceCursor(x, y);
}

// A logged QSO keeps its own band, mode and reports. A new one gets the defaults on every pass, so
// a report typed on it does not outlast a return to line start, while its call and province are
// left alone.
State LineStart() {
  QsoRecord& r = CurrentRecord();
  if (NewQso()) {
    r.Band = BandCode(BandIndex());
    r.Mode = ModeCode(ModeIndex());
    r.Rs = DefaultRstOf(ModeIndex());
    r.Rr = DefaultRstOf(ModeIndex());
  }
  ShowWithBlank(logcol::kNr, r.Nr.view());
  ShowWithBlank(logcol::kUtc, r.Utc.view());
  ShowWithBlank(logcol::kBand, r.Band.view());
  ShowWithBlank(logcol::kMode, r.Mode.view());
  ShowWithBlank(logcol::kRs, r.Rs.view());
  ShowWithBlank(logcol::kRr, r.Rr.view());
  return State::kCall;
}

// The call field; call_code keeps the code that left it, for the check.
State CallField(std::uint8_t& call_code) {
  QsoRecord& r = CurrentRecord();
  CallEditor(logcol::kCall, Row(), 14, r.Call, call_code);
  // An empty call goes neither to the command words nor to the check. The quit code is let
  // through, so that the quit dialog also opens from an empty field.
  if (call_code != kQuit && r.Call.empty()) return State::kLineStart;
  ShowAt(logcol::kCall, r.Call.view());
  switch (call_code) {
    case kEnter:
    case kTab:
    case kSpace: {
      // The text is tried as a command word first, and kNotCommand alone leads on to the check as
      // a call. The record is fetched again afterwards, because the command may have made another
      // QSO the current one.
      const CommandResult result = RunCommandWord(CommandWordOf(r.Call.view()));
      // A command word may have drawn over the line.
      QsoRecord& line = CurrentRecord();
      ShowWithBlank(logcol::kMode, line.Mode.view());
      ShowWithBlank(logcol::kBand, line.Band.view());
      switch (result) {
        case CommandResult::kDone:
          line.Call.clear();
          return State::kLineStart;
        case CommandResult::kDoneRefill:
          // The finished word must leave the call field, or it would be edited on as a call. This
          // result puts the home prefix back where kDone leaves the field empty.
          line.Call = FixPrefix() ? "PA" : "";
          return State::kLineStart;
        case CommandResult::kNotCommand:
          return State::kCheck;
      }
      return State::kLineStart;
    }
    case kPartialCheck:
      // The typed part stays in the record, so the call editor opens again with the cursor behind
      // it.
      PartialCheck(r.Call.view());
      return State::kLineStart;
    case kQuit:
      QuitDialog();
      return State::kLineStart;
    // Moves, band and mode changes and a wiped line end here. Line start then draws the line from
    // the record that is current now.
    default:
      return State::kLineStart;
  }
}

// The key that left the call field picks the next one: Enter goes through both reports, Tab starts
// at the one received, and Space goes straight to the province with the reports as they stand.
State Check(std::uint8_t call_code) {
  CheckEntryCall();
  if (call_code == kEnter) return State::kReportSent;
  if (call_code == kTab) return State::kReportReceived;
  return State::kProvince;
}

State ReportSent() {
  QsoRecord& r = CurrentRecord();
  std::uint8_t code = kEditing;
  ReportEditor(logcol::kRs, Row(), 3, r.Rs, code);
  ShowWithBlank(logcol::kRs, CurrentRecord().Rs.view());
  switch (code) {
    case kEnter:
      return State::kReportReceived;
    case kSpace:
      return State::kProvince;
    case kTab:
    case kLineWiped:
      return State::kLineStart;
    case kQuit:
      QuitDialog();
      return State::kReportSent;
    // Memory keys, moves and keying changes open the same field again.
    default:
      return State::kReportSent;
  }
}

State ReportReceived() {
  QsoRecord& r = CurrentRecord();
  std::uint8_t code = kEditing;
  ReportEditor(logcol::kRr, Row(), 3, r.Rr, code);
  ShowWithBlank(logcol::kRr, CurrentRecord().Rr.view());
  switch (code) {
    case kEnter:
      return State::kProvince;
    case kTab:
      return State::kReportSent;
    // Named apart because the default below goes on to the province; after a move or a keying
    // change the line must stay on this field.
    case kRedisplay:
    case kKeyerControl:
      return State::kReportReceived;
    case kLineWiped:
      return State::kLineStart;
    case kQuit:
      QuitDialog();
      return State::kReportReceived;
    default:  // Space and the memory keys among them
      return State::kProvince;
  }
}

State Province() {
  QsoRecord& r = CurrentRecord();
  // The province editor does not set the cursor itself. An empty field gives 1 and "GR" gives 3,
  // which is behind its two columns, so a letter is refused until Left or Backspace brings the
  // cursor back.
  SetCursorPos(static_cast<int>(r.Prov.length()) + 1);
  std::uint8_t code = kEditing;
  ProvinceEditor(logcol::kProv, Row(), 2, r.Prov, code);
  // Fetched again after the editor, since Up, Down or a page key may have moved the line to
  // another QSO.
  QsoRecord& line = CurrentRecord();
  ShowAt(logcol::kProv, line.Prov.view());
  switch (code) {
    case kEnter:
      if (IsProvinceCode(line.Prov.view())) return State::kComplete;
      {
        const int x = CursorX(), y = CursorY();
        ShowNote(kNoteRow, "\"" + line.Prov.str() + "\" is no province (see LIST)");
        PlaceCursor(x, y);
      }
      line.Prov.clear();
      return State::kProvince;
    case kTab:
      return State::kReportReceived;
    case kSpace:
    case kLineWiped:
      return State::kLineStart;
    case kQuit:
      QuitDialog();
      return State::kProvince;
    default:
      return State::kProvince;
  }
}

// The call database learns the call unless its look-up found this province.
// A QSO completed again (a correction) keeps one entry: the call it is
// logged with now.
void LearnFromQso(std::uint16_t n, const QsoRecord& r) {
  if (!Params().DbaseOn) return;
  if (const DatabaseEntry* earlier = LearnedEntryOf(n)) {
    // An entry this QSO taught earlier is replaced just when its call or province has changed. The
    // corrected pair is then learned only if the database does not know it already.
    if (*earlier != MakeDatabaseEntry(r.Call.view(), r.Prov.view())) {
      ForgetLearned(n);
      if (!DatabaseKnows(r.Call.view(), r.Prov.view())) LearnCall(r.Call.view(), r.Prov.view(), n);
    }
  } else if (!g_loop.database_hit || !IsKnownProvince(r.Prov.view())) {
    LearnCall(r.Call.view(), r.Prov.view(), n);
  }
  ClearFoundProvinces();
}

State Complete() {
  // With a full log nothing has changed when this returns false, so the line comes back with its
  // fields as typed.
  CompleteEntryQso();
  return State::kLineStart;
}

}  // namespace

void CheckEntryCall() {
  QsoRecord& r = CurrentRecord();
  CheckCallDigit(r.Call.view());
  if (NewQso()) {  // a band or mode key may have changed them
    r.Band = BandCode(BandIndex());
    r.Mode = ModeCode(ModeIndex());
  }
  QsoEntryFlags& flags = EntryFlags();
  // Band and mode must be set by now, since the duplicate check compares them along with the call.
  flags.duplicate = CheckDupe(r.Call.view(), r.Band.view(), r.Mode.view());
  if (!flags.duplicate && Params().DbaseOn) g_loop.database_hit = LookUpCall(r.Call.view(), r);
  if (g_loop.database_hit) ShowAt(logcol::kProv, r.Prov.view());
  // CompleteEntryQso adds these points to the band's tally for a new QSO, so this check has to run
  // before it.
  r.Points = flags.duplicate ? 0 : 1;
  ShowAt(logcol::kPoints, std::to_string(r.Points));
}

bool CompleteEntryQso() {
  // Kept from the start, because NewQso() speaks of the next line once the QSO numbers move on
  // below.
  const bool is_new = NewQso();
  if (is_new && LogFull()) {
    ShowLowerNote(LogFullMessage());
    return false;
  }
  const std::uint16_t n = CurQso();
  QsoRecord& r = CurrentRecord();
  if (is_new) {
    r.Utc = StampTime();
    r.Date = StampDate();
    r.Band = BandCode(BandIndex());
    AddBandPoints(BandIndex(), r.Points);
    ShowAt(logcol::kUtc, r.Utc.view());
  }
  ShowAt(logcol::kMode, r.Mode.view());
  PlaceCursor(logcol::kMult, Row());
  LearnFromQso(n, r);
  if (is_new) {
    if (CheckNewMult(n)) {
      ShowAt(logcol::kMult, r.Prov.view());
      r.Mult = r.Prov.view();
    }
    AddBandQso(BandIndex());
  } else {
    // The steps for a new QSO add to the tallies. Used on a corrected one they would count it
    // twice, so the log is counted again instead.
    RecountLog(n);
  }
  ShowAt(logcol::kPoints, std::to_string(r.Points));
  WriteLine();  // on the last row the window scrolls up one row
  WriteQso(n);
  if (is_new) rig::NoteQsoFrequency(n);
  // The number of logged QSOs. NextQso has not moved yet: with five logged it is 6, so a new QSO
  // passes 6 and a corrected one 5.
  ShowStatistics(is_new ? NextQso() : static_cast<std::uint16_t>(NextQso() - 1));
  QsoEntryFlags& flags = EntryFlags();
  if (flags.send_f3) SendF3(flags.call_corrected, r.Call.view());

  SetCurQso(static_cast<std::uint16_t>(n + 1));
  // Completing new QSO 6 makes both numbers 7. Correcting QSO 3 moves the line to 4 and leaves
  // NextQso at 6.
  if (CurQso() > NextQso()) SetNextQso(CurQso());
  // Row 7 goes on to 8, and 8 stays 8 because the window has scrolled instead.
  SetEntryRow(Row() < 7 ? Row() + 1 : 8);
  flags.ins_sent = false;
  flags.call_corrected = false;
  flags.duplicate = false;
  if (NewQso()) {
    QsoRecord& next = CurrentRecord();
    next.Rs = DefaultRstOf(ModeIndex());
    next.Rr = DefaultRstOf(ModeIndex());
  }
  flags.send_f3 = false;
  return true;
}

void LeaveLoggedQso() {
  const std::uint16_t n = CurQso();
  if (n >= NextQso()) return;
  QsoRecord& r = CurrentRecord();
  const int x = CursorX(), y = CursorY();
  // Taken before anything is restored, to tell afterwards whether the line on screen is out of
  // date even though the QSO has not changed.
  const QsoRecordBytes as_left = RecordToBytes(r);
  if (IsCommandWord(r.Call.view())) r.Call.clear();  // a word never run is no call: the old call stays
  KeepLoggableEntryLine();
  if (!EntryLineChanged()) {
    if (RecordToBytes(r) != as_left) {  // a restored call or province is shown again
      ShowLogLine(n, Row());
      PlaceCursor(x, y);
    }
    return;
  }
  // As the call check and the completion of a re-edited QSO do.
  QsoEntryFlags& flags = EntryFlags();
  flags.duplicate = CheckDupe(r.Call.view(), r.Band.view(), r.Mode.view());
  r.Points = flags.duplicate ? 0 : 1;
  RecountLog(n);
  SelectLogWindow();
  ShowLogLine(n, Row());
  WriteQso(n);
  AcceptEntryLine();
  ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
  // The marks belong to the QSO being left and must not follow the line to the one it moves to.
  flags = {};
  SelectLogWindow();
  PlaceCursor(x, y);
}
bool DatabaseHit() { return g_loop.database_hit; }
void ResetEntryLoop() { g_loop = {}; }

std::string LogFullMessage() {
  return "Log full: " + std::to_string(QsoCapacity() - 1) + " QSOs, no room for another.";
}

void EntryLoop() {
  State state = State::kLineStart;
  // Lives outside the states, because the check needs the code the call field ended with.
  std::uint8_t call_code = kEditing;
  for (;;) {
    NoteEntryLine();
    switch (state) {
      case State::kLineStart:
        state = LineStart();
        break;
      case State::kCall:
        state = CallField(call_code);
        break;
      case State::kCheck:
        state = Check(call_code);
        break;
      case State::kReportSent:
        state = ReportSent();
        break;
      case State::kReportReceived:
        state = ReportReceived();
        break;
      case State::kProvince:
        state = Province();
        break;
      case State::kComplete:
        state = Complete();
        break;
    }
  }
}
