// Log and operator files; see files.h. Foreground only.
#include "labels/files.h"

#include "contest/filename.h"
#include "contest/logrecords.h"
#include "labels/labelstate.h"
#include "labels/messagebox.h"
#include "labels/program.h"
#include "labels/qslmemory.h"
#include "labels/sheetdevice.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/keycodes.h"
#include "platform/sharedfile.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// Kept apart from UsrLast because the list stops at 22 names, while the menu's note needs the full
// number.
int g_operators_found = 0;

constexpr std::uint8_t kMenuMask = 64;
using namespace colour;

// The selection keys of a menu, one per line: a count of 3 gives "ABC".
std::string Letters(int count) {
  std::string letters;
  for (int i = 0; i < count; ++i) letters += static_cast<char>('A' + i);
  return letters;
}

// The name before the extension when name is "NAME.EXT" (any letter case)
// with a NAME that a typed name could be; empty otherwise.
std::string ListedName(std::string_view name, std::string_view extension) {
  // The first dot decides, so "A.B.LOG" is refused: what follows its first dot is "B.LOG". A dot
  // past position 8 means a name too long for ShortString<8>, and ".LOG" fails because its base is
  // empty.
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot > 8) return {};
  std::string base(name.substr(0, dot));
  if (!IsValidFileName(base) || UpperText(name.substr(dot + 1)) != UpperText(extension)) return {};
  return base;
}

// One menu line: its letter, ".  " and the name, at column 6.
void WriteMenuLine(int row, char letter, std::string_view name) {
  PlaceCursor(6, row);
  WriteText(std::string(1, letter) + ".  " + std::string(name));
}

// Runs a menu of names (and the extra lines) in the open pop-up; the
// remembered choice is brought into the menu's range first.
std::uint8_t RunNameMenu(int lines, std::int8_t& choice) {
  // The list may have become shorter since the choice was remembered; a choice outside it starts
  // the menu on its first line.
  const int initial = choice >= 0 && choice < lines ? choice : 0;
  const std::uint8_t picked = MenuChoice(5, 1, 21, lines, initial, kMenuMask, Letters(lines));
  choice = static_cast<std::int8_t>(picked);
  return picked;
}

// Prompts and reads one line of at most max characters.
std::string Ask(std::string_view prompt, int max) {
  WriteText(prompt);
  return ReadLine(max);
}

// Reads one key; an extended key's scan code is read too (it answers "no").
std::uint8_t ReadAnswer() {
  const std::uint8_t key = ReadKeyChar();
  if (key == 0) ReadKeyChar();
  return static_cast<std::uint8_t>(UpperText(std::string(1, static_cast<char>(key)))[0]);
}

}  // namespace

void ListFiles(std::string_view extension) {
  LabelState& s = State();
  const bool usr = extension == "USR";
  NameList& names = usr ? s.UsrNames : s.LogNames;
  std::int8_t& last = usr ? s.UsrLast : s.LogLast;
  // The last index alone says how much of the list is valid; names behind it may be left over from
  // an earlier search.
  last = -1;
  int found = 0;
  SearchRec search;
  for (bool more = FindFirst("*." + std::string(extension), file_attr::kArchive, search); more;
       more = FindNext(search)) {
    const std::string name = ListedName(search.name, extension);
    if (name.empty()) continue;
    // Counted before the room check: with 30 operator files found ends at 30 and last at 21.
    ++found;
    if (last + 1 < kMaxNames) names[static_cast<std::size_t>(++last)] = name;
  }
  // A search for logs leaves the operator count as it was.
  if (usr) g_operators_found = found;
}

int OperatorFilesFound() { return g_operators_found; }
void ResetFiles() { g_operators_found = 0; }

void ChooseOperator() {
  LabelState& s = State();
  if (s.UsrLast < 0) {
    EnterUserData();
    ShowUserInfo();
    return;
  }
  // UsrLast is an index, hence the + 1. The list can hold 22 names but the menu offers 21, as the
  // NEW FILE line needs a row too.
  const int shown = s.UsrLast + 1 < kMaxOfferedOperators ? s.UsrLast + 1 : kMaxOfferedOperators;
  const bool cut = g_operators_found > shown;
  if (cut) {
    // The menu reaches the screen's last row: the note goes into a box of its own.
    SetBackground(0);
    // This box stays open underneath the menu, so both branches below need a second ClosePopup
    // when cut is set.
    OpenPopup(1, 22, 52, 24, "", 14, 12);
    SetTextColour(kWhite);
    ClearWindow();
    WriteText(" " + std::to_string(g_operators_found - shown) + " more operator files are not offered.");
  }
  SetBackground(0);
  // The bottom row follows the number of lines: with 21 names it is 25, the last row of the
  // screen.
  OpenPopup(54, 2, 78, shown + 4, " OPERATOR FILE ", 14, 12);
  ClearWindow();
  SetTextColour(kLightGrey);
  for (int i = 0; i < shown; ++i)
    WriteMenuLine(i + 1, static_cast<char>('A' + i), s.UsrNames[static_cast<std::size_t>(i)].view());
  SetTextColour(kWhite);
  // The extra line takes the letter after the last name: V when 21 names are shown.
  WriteMenuLine(shown + 1, static_cast<char>('A' + shown), "NEW FILE... ");
  const std::uint8_t picked = RunNameMenu(shown + 1, s.UsrChoice);
  // The NEW FILE line has index shown; any higher value also leads to the dialog, which keeps
  // UsrNames from being read outside the offered names.
  if (picked >= shown) {
    ClosePopup();
    if (cut) ClosePopup();
    EnterUserData();
  } else {
    // UsrFile must be set before ReadUsrFile, which takes the name from the state. Eight
    // characters and ".USR" just fill its 12.
    s.UsrFile = s.UsrNames[picked].str() + ".USR";
    ReadUsrFile();
    ClosePopup();
    if (cut) ClosePopup();
  }
  ShowUserInfo();
}

void EnterUserData() {
  LabelState& s = State();
  SetBackground(1);
  OpenPopup(2, 2, 52, 20, " USER DATA ", 14, 10);
  ClearWindow();
  // A typed name must name a plain file here: anything else is asked for again.
  std::string name;
  for (;;) {
    name = Ask("  Enter name of the OPERATOR file : ", 8);
    // An extension typed along is dropped, so "HOME.USR" becomes "HOME"; without a dot, find gives
    // npos and the whole name stays. ".USR" leaves an empty name, which is asked for again.
    name = name.substr(0, name.find('.'));
    if (IsValidFileName(name)) break;
    WriteLine("  Up to 8 letters or digits, please.");
  }
  s.OperatorName = UpperText(name);
  s.UsrFile = s.OperatorName.str() + ".USR";
  // An existing file is loaded instead of being asked for again, so this dialog does not overwrite
  // it.
  if (FileExists(s.UsrFile.view())) {
    ReadUsrFile();
    ClosePopup();
    return;
  }
  s.UserCall = UpperText(Ask("  Enter your call-sign : ", 16));
  WriteLine("  Equipment description :");
  s.UserRig = UpperText(Ask("  TX/RX (max.14 char) : ", 16));
  s.UserAnt = Ask("  ANT   (max.14 char) : ", 16);
  WriteLine("  ------------------------");
  s.UserAnt = UpperText(s.UserAnt.view());
  s.UserName = Ask("  your NAME (max.8 char) : ", 8);

  WriteLine();
  WriteLine("  Following info will be printed on labels :");
  WriteLine("  Call  -  " + s.UserCall.str());
  WriteLine("  TX    -  " + s.UserRig.str());
  WriteLine("  ANT   -  " + s.UserAnt.str());
  WriteLine("  NAME  -  " + s.UserName.str());
  WriteLine("  =========================");
  WriteLine();
  const int x = CursorX(), y = CursorY();
  WriteText("  Do you wish to save ? (Y/N)");
  // Puts the cursor on the Y of "(Y/N)", 25 columns from the start of the prompt, as Enter counts
  // as yes.
  PlaceCursor(x + 25, y);
  const std::uint8_t answer = ReadAnswer();
  // Any other key only skips the saving: the fields are already in the state and will be printed
  // on the labels.
  if (answer == key::kEnter || answer == 'Y') {
    // A file that cannot be saved gets a box; the data still goes on this run's labels.
    TextFile file;
    // failed holds the result of creating the file or, when that worked, of closing it, so one box
    // serves both cases.
    std::optional<FileFailure> failed = file.TryCreate(s.UsrFile.view());
    if (!failed) {
      file.WriteLine(s.UserCall.view());
      file.WriteLine(s.UserRig.view());
      file.WriteLine(s.UserAnt.view());
      file.WriteLine(s.UserName.view());
      failed = file.TryClose();
    }
    if (failed) {
      FileErrorBox(s.UsrFile.view(), *failed, "it is not saved; the labels of this run still carry it");
      ClosePopup();
      return;
    }
    WriteLine();
    WriteText("  Info saved in " + s.UsrFile.str() + " file !  any key...");
    ReadKeyCode();
    // Drops keys still waiting, so they do not answer whatever reads the keyboard next.
    FlushKeyboard();
  }
  ClosePopup();
}

void ReadUsrFile() {
  LabelState& s = State();
  TextFile file;
  file.OpenRead(s.UsrFile.view());
  // The lines carry no names: position alone tells the fields apart, so this order must match the
  // one EnterUserData writes. Each assignment cuts the line to its field's length.
  s.UserCall = file.ReadLine();
  s.UserRig = file.ReadLine();
  s.UserAnt = file.ReadLine();
  s.UserName = file.ReadLine();
  file.Close();
}

void ShowUserInfo() {
  const LabelState& s = State();
  SetBackground(0);
  // Four rows, 21 to 24, one for each line below. The window is not set back here, so a caller
  // that writes afterwards must select its own.
  SetTextWindow(29, 21, 57, 24);
  ClearWindow();
  SetTextColour(kLightGreen);
  PlaceCursor(3, 1);
  WriteGlyphs("CALL :  " + s.UserCall.str());
  PlaceCursor(3, 2);
  WriteGlyphs("TX   :  " + s.UserRig.str());
  PlaceCursor(3, 3);
  WriteGlyphs("ANT  :  " + s.UserAnt.str());
  PlaceCursor(3, 4);
  WriteGlyphs("NAME :  " + s.UserName.str());
}

void ChooseLog() {
  LabelState& s = State();
  // LogLast is -1 when ListFiles found no log; going on would open a menu without lines.
  if (s.LogLast < 0) FatalExit("No log file exists.", 1);
  SetBackground(0);
  // LogLast is already one less than the number of names, so a full list of 22 ends at row 21 + 4
  // = 25. There is no extra line as in the operator menu.
  OpenPopup(54, 2, 78, s.LogLast + 4, " LOG FILE ", 14, 12);
  ClearWindow();
  SetTextColour(kLightGrey);
  for (int i = 0; i <= s.LogLast; ++i)
    WriteMenuLine(i + 1, static_cast<char>('A' + i), s.LogNames[static_cast<std::size_t>(i)].view());
  const std::uint8_t picked = RunNameMenu(s.LogLast + 1, s.LogChoice);
  // No line lies behind the last name, so a higher value means that nothing was chosen. The
  // program then ends with code 0, unlike the missing log above, which gives 1.
  if (picked > s.LogLast) {
    ClosePopup();
    FatalExit("No log file selected.", 0);
  }
  const std::string name = s.LogNames[picked].str();
  // Set before EnsureLabelFile, which takes the file's name from the state.
  s.QslFile = name + ".QSL";
  if (s.LabelDevice == kDeviceFile) EnsureLabelFile();
  s.LogFile = UpperText(name) + ".LOG";
  ReadLog(s.LogFile.view());
  ClosePopup();
}

std::string TooLongMessage(std::uint32_t records_in_file) {
  return "Log has " + std::to_string(records_in_file) + " QSOs: the first " + std::to_string(kQsoTableSize) +
         " are read.  ";
}

void ReadLog(std::string_view name) {
  LabelState& s = State();
  // Checked first so that a missing file gives this short message instead of the run-time error
  // report from ReadLogRecords.
  if (!FileExists(name)) FatalExit("File not found", 1);
  s.QsoTable.clear();
  s.QsoCount = 0;
  // push_back copies each record out of the reader's block, which is used again for the next read.
  // The limit of 7000 also keeps the size within the 16 bits of QsoCount.
  const std::uint32_t in_file = ReadLogRecords(
      name, kQsoTableSize, [&s](std::uint32_t, const QsoRecord& record) { s.QsoTable.push_back(record); });
  // Qso(n) ends the program for an n above QsoCount, so the count must be set before any QSO is
  // looked up.
  s.QsoCount = static_cast<std::uint16_t>(s.QsoTable.size());
  // The cursor starts on the newest QSO; an empty log gives 0, which is no valid QSO number.
  s.CursorQso = s.QsoCount;
  LoadRememberedLabels();
  LoadQueuedLabels();
  // A log of exactly 7000 records fits and gets no box; 7001 is the first that does.
  if (in_file > kQsoTableSize) ErrorBox(TooLongMessage(in_file));
}

void EnsureLabelFile() {
  const std::string name = State().QslFile.str();
  platform::SharedFile qsl;
  // Opening is all that is wanted; nothing is read or written. A failure only shows the box, and
  // ChooseLog goes on to read the log.
  if (const std::optional<FileFailure> failed = qsl.OpenForUpdate(name))
    FileErrorBox(name, *failed, "labels cannot be filed");
}

void ReleaseLog() {
  LabelState& s = State();
  s.QsoTable.clear();
  // clear() alone keeps the vector's memory, up to 7000 x 55 = 385,000 bytes of records; this asks
  // for it to be given back.
  s.QsoTable.shrink_to_fit();
  // With the count at 0, Qso() refuses every number until another log is read.
  s.QsoCount = 0;
  s.CursorQso = 0;
}

}  // namespace labels
