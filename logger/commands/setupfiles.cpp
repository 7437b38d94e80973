// The set-up files; see setupfiles.h. Foreground only.
#include "logger/commands/setupfiles.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logwindow.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace {

// The kind of value each line holds, in the order of the file.
enum class Kind : std::uint8_t { kInteger, kFlag, kReal };
// Entry i describes line i + 1 of the file. The order here, the numbered cases in ParseSetup and
// the writes in WriteSetup must agree; a change to one needs the same change in the other two.
constexpr Kind kLineKinds[kSetupLines] = {Kind::kInteger, Kind::kInteger, Kind::kFlag,    Kind::kFlag,
                                          Kind::kInteger, Kind::kReal,    Kind::kInteger, Kind::kFlag,
                                          Kind::kInteger, Kind::kFlag};

// A flag line: at most 14 characters are read; only "TRUE" is on.
constexpr std::size_t kFlagLength = 14;
constexpr std::string_view kTrue = "TRUE", kFalse = "FALSE";

using namespace colour;

// The save and load windows.
constexpr int kSaveLeft = 45, kSaveTop = 3, kSaveRight = 72, kSaveBottom = 5;
constexpr int kOperatorNameLength = 8;
constexpr int kMenuLeft = 57, kMenuTop = 2, kMenuRight = 78;
constexpr int kMenuTextColumn = 6, kBarColumn = 4;
constexpr std::uint8_t kBarMask = 0x40;
// The bar stops at the window's right edge (20 columns inside the frame).
constexpr int kMenuInnerWidth = kMenuRight - kMenuLeft - 1;
// With 20 names the lower frame line falls on row 2 + 20 + 1 = 23.
static_assert(kMenuTop + kMaxSetupMenuEntries + 1 <= 25, "twenty names fit on the screen");

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The text after a number: nothing, or a blank first.
bool EndsWell(std::string_view rest) { return rest.empty() || IsBlank(rest.front()); }

std::string_view SkipBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

// A whole number of 32 bits at the start of the line (blanks before it).
bool ParseInteger(std::string_view line, long& value) {
  // On failure value is left untouched. "  +25 WPM" gives 25; "25x" fails because no blank follows
  // the number, and 2147483648 fails because it exceeds 32 bits.
  std::string_view s = SkipBlanks(line);
  // from_chars does not accept a leading plus sign, so it is taken off first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t n = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (error != std::errc() || end == s.data()) return false;
  if (!EndsWell(s.substr(static_cast<std::size_t>(end - s.data())))) return false;
  value = n;
  return true;
}

// A real in decimal or exponential notation at the start of the line.
bool ParseReal(std::string_view line, double& value) {
  // Walks over the number by hand to find its end, then lets from_chars convert just that stretch.
  // At least one digit must come before the point, so "5." passes and ".5" does not; an E without
  // digits after it fails too. As in ParseInteger, value changes only on success.
  std::string_view s = SkipBlanks(line);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // from_chars would also take "inf", "nan" and hexadecimal forms: only digits here.
  std::size_t i = s.starts_with('-') ? 1 : 0;
  const auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i > from;
  };
  if (!digits()) return false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    // The result is ignored because the digits after the point may be missing.
    digits();
  }
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  if (!EndsWell(s.substr(i))) return false;
  double v = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + i, v);
  // The conversion must use up exactly the characters walked over; a well-formed number too large
  // for a double, such as 1E999, is refused here.
  if (error != std::errc() || end != s.data() + i || !std::isfinite(v)) return false;
  value = v;
  return true;
}

void WriteFlag(TextFile& file, bool on) { file.WriteLine(on ? kTrue : kFalse); }

}  // namespace

// Puts parsed values into the running program, the counterpart of CurrentSetup. It doesn't look at
// bad_line, so the caller must have checked that first.
void TakeOverSetup(const SetupParse& parse) {
  const SetupValues& v = parse.values;
  SetCwSpeed(v.CwSpeed);
  SetCwAccel(v.CwAccel);
  SetCwAbbrev(v.CwAbbrev);
  SetSidetoneOn(v.SidetoneOn);
  SetToneHz(v.ToneHz);
  SetSpaceRatio(v.SpaceRatio);
  SetDashRatio(v.DashRatio);
  // The loop state is fetched, changed and put back so that its other members survive. The pause
  // is only ever set here: a file with the loop off leaves CqLoopPaused as it was.
  CqLoopState loop = CqLoop();
  loop.CqLoopOn = v.CqLoopOn;
  if (parse.pause_loop) loop.CqLoopPaused = true;
  loop.CqLoopDelay = v.CqLoopDelay;
  SetCqLoop(loop);
  Params().DbaseOn = v.DbaseOn;
  ApplySpeed(CwSpeed());
}

namespace {

// The set-up files of the directory, in the order of the search, at most 20.
std::vector<std::string> SetupFileNames() {
  // The names keep the order of the search and are not sorted. The cap of 20 keeps the menu on the
  // screen and its letters within A..T.
  std::vector<std::string> names;
  SearchRec search;
  for (bool found = FindFirst("*.SET", file_attr::kArchive, search);
       found && names.size() < static_cast<std::size_t>(kMaxSetupMenuEntries); found = FindNext(search))
    names.push_back(search.name);
  return names;
}

// Opens, reads and closes one set-up file.
bool LoadSetupFile(std::string_view name) {
  TextFile file;
  file.OpenRead(name);
  const bool taken = ReadSetup(file, name);
  file.Close();
  return taken;
}

// Writes one set-up file; "" when done, else the note's reason.
std::string WriteSetupFile(std::string_view name) {
  // The close is checked as well as the create, so a failure reported only at the end still
  // reaches the operator as "not saved".
  TextFile file;
  if (const auto failed = file.TryCreate(name)) return NoteReason(*failed);
  WriteSetup(file);
  if (const auto failed = file.TryClose()) return NoteReason(*failed);
  return {};
}

void SetupNotSavedNote(const std::string& reason) { ShowNote(19, " Setup not saved: " + reason); }

}  // namespace

// Serves both as the content WriteSetup saves and as the starting values for ReadSetup, which is
// how lines absent from a short file keep their current settings.
SetupValues CurrentSetup() {
  SetupValues v;
  v.CwSpeed = CwSpeed();
  v.CwAccel = CwAccel();
  v.CwAbbrev = CwAbbrev();
  v.SidetoneOn = SidetoneOn();
  v.ToneHz = ToneHz();
  v.SpaceRatio = SpaceRatio();
  v.DashRatio = DashRatio();
  const CqLoopState loop = CqLoop();
  v.CqLoopOn = loop.CqLoopOn;
  v.CqLoopDelay = loop.CqLoopDelay;
  v.DbaseOn = Params().DbaseOn;
  return v;
}

// Works on values alone and changes no program state. A file of three lines alters speed,
// acceleration and abbreviation and keeps the rest of start; lines after the tenth are ignored.
// When bad_line is set, values already holds the lines before it, so it must not be taken over.
SetupParse ParseSetup(const std::vector<std::string>& lines, const SetupValues& start) {
  SetupParse p;
  p.values = start;
  SetupValues& v = p.values;
  for (std::size_t i = 0; i < lines.size() && i < static_cast<std::size_t>(kSetupLines); ++i) {
    const std::string_view line = lines[i];
    const int number = static_cast<int>(i) + 1;
    long n = 0;
    double real = 0;
    bool flag = false;
    switch (kLineKinds[i]) {
      case Kind::kInteger:
        if (!ParseInteger(line, n)) {
          p.bad_line = number;
          return p;
        }
        break;
      case Kind::kReal:
        if (!ParseReal(line, real)) {
          p.bad_line = number;
          return p;
        }
        break;
      case Kind::kFlag:
        // The comparison is exact: "true" or "TRUE" followed by a blank counts as off. A flag line
        // is therefore never bad; only number lines can set bad_line.
        flag = line.substr(0, kFlagLength) == kTrue;
        break;
    }
    switch (number) {
      case 1:
        if (n >= kMinSetupSpeed && n <= kMaxSetupSpeed) {
          v.CwSpeed = static_cast<std::uint8_t>(n);
        } else {
          // A speed out of range does not end the parse. The starting speed stays, and the refused
          // number is kept for the message while the other lines still count.
          p.speed_refused = true;
          p.refused_speed = n;
        }
        break;
      case 2:
        // Only the low byte is kept, so 300 becomes 44.
        v.CwAccel = static_cast<std::uint8_t>(n & 0xFF);
        break;
      case 3:
        v.CwAbbrev = flag;
        break;
      case 4:
        v.SidetoneOn = flag;
        break;
      case 5:
        // The low 16 bits are read as a signed number: 40000 becomes -25536.
        v.ToneHz = static_cast<std::int16_t>(static_cast<std::uint16_t>(n & 0xFFFF));
        break;
      case 6:
        v.SpaceRatio = real;
        break;
      case 7:
        v.DashRatio = static_cast<std::uint16_t>(n & 0xFFFF);
        break;
      case 8:
        v.CqLoopOn = flag;
        // A file that switches the loop on also asks for it to be paused, which TakeOverSetup
        // carries out.
        p.pause_loop = flag;
        break;
      case 9:
        v.CqLoopDelay = static_cast<std::int32_t>(n);
        break;
      case 10:
        v.DbaseOn = flag;
        break;
    }
    p.lines = number;
  }
  return p;
}

// The sign is written separately so that a positive number gets a blank in its place: 2.5 becomes
// " 2.5000000000E+00". ParseReal skips that blank when the file is read back. Ten decimals are
// kept, so a value may return slightly rounded.
std::string SetupRealText(double value) {
  char digits[40];
  const auto [end, error] =
      std::to_chars(digits, digits + sizeof digits, std::fabs(value), std::chars_format::scientific, 10);
  std::string text = error == std::errc() ? std::string(digits, end) : "0.0000000000e+00";
  for (char& c : text)
    if (c == 'e') c = 'E';
  return (std::signbit(value) ? "-" : " ") + text;
}

void WriteSetup(TextFile& file) {
  const SetupValues v = CurrentSetup();
  file.WriteLine(std::to_string(v.CwSpeed));
  file.WriteLine(std::to_string(v.CwAccel));
  WriteFlag(file, v.CwAbbrev);
  WriteFlag(file, v.SidetoneOn);
  file.WriteLine(std::to_string(v.ToneHz));
  file.WriteLine(SetupRealText(v.SpaceRatio));
  file.WriteLine(std::to_string(v.DashRatio));
  WriteFlag(file, v.CqLoopOn);
  file.WriteLine(std::to_string(v.CqLoopDelay));
  WriteFlag(file, v.DbaseOn);
}

// An unreadable number rejects the whole file before anything is changed, whereas a refused speed
// still loads the rest and returns true. An empty file is accepted and keeps the current values.
bool ReadSetup(TextFile& file, std::string_view name) {
  std::vector<std::string> lines;
  while (lines.size() < static_cast<std::size_t>(kSetupLines) && !file.Eof())
    lines.push_back(file.ReadLine());
  const SetupParse parse = ParseSetup(lines, CurrentSetup());
  if (parse.bad_line != 0) {
    ErrorBox(std::string(name) + " is no set-up file (line " + std::to_string(parse.bad_line) +
             "): nothing loaded.  ");
    return false;
  }
  TakeOverSetup(parse);
  // Shown after the take-over, so CwSpeed() names the speed really in use.
  if (parse.speed_refused)
    ErrorBox(std::string(name) + ": speed " + std::to_string(parse.refused_speed) + " refused, " +
             std::to_string(CwSpeed()) + " WPM kept.  ");
  return true;
}

void SaveStartSetup() {
  const int x = CursorX(), y = CursorY();
  const std::string failed = WriteSetupFile(kStartSetupFile);
  if (failed.empty())
    ShowNote(19, " Start setup saved -> DEFAULT.SET ");
  else
    SetupNotSavedNote(failed);
  PlaceCursor(x, y);
}

void SaveOperatorSetup() {
  OpenPopup(kSaveLeft, kSaveTop, kSaveRight, kSaveBottom, " SAVE SETUP ", 11, 11);
  ClearWindow();
  WriteText(" OPERATOR : ");
  // Read whole, so a long name is refused and never cut; Esc saves nothing.
  const std::optional<std::string> typed = ReadLineOrEsc();
  ClosePopup();
  if (!typed) return;
  const std::string& name = *typed;
  // Tested before IsValidFileName so that a long name gets its note; a name that function rejects
  // ends the save without one.
  if (name.size() > static_cast<std::size_t>(kOperatorNameLength)) {
    SetupNotSavedNote("name over 8 chars");
    return;
  }
  if (!IsValidFileName(name)) return;
  const std::string failed = WriteSetupFile(name + ".SET");
  if (!failed.empty()) SetupNotSavedNote(failed);
}

void LoadSetupMenu() {
  const int x = CursorX(), y = CursorY();
  const std::vector<std::string> names = SetupFileNames();
  // Leaves before the background and window are touched, so there is nothing to restore.
  if (names.empty()) return;
  const int n = static_cast<int>(names.size());
  SetBackground(kBlack);
  // One row per name between the frame lines: three names give rows 2 to 6.
  OpenPopup(kMenuLeft, kMenuTop, kMenuRight, kMenuTop + n + 1, " LOAD SETUP ", 14, 12);
  ClearWindow();
  std::string letters;
  for (int i = 0; i < n; ++i) {
    const char letter = static_cast<char>('A' + i);
    letters += letter;
    const std::string& name = names[static_cast<std::size_t>(i)];
    PlaceCursor(kMenuTextColumn, i + 1);
    WriteText(std::string(1, letter) + ".  " + name.substr(0, name.find('.')));
  }
  const std::uint8_t choice = MenuChoice(kBarColumn, 1, kMenuInnerWidth + 1, n, 0, kBarMask, letters);
  ClosePopup();
  // A result of n or more picks no name, and nothing is loaded. The status panel is redrawn with
  // the file's name only if the file was taken; the colour, window and cursor are put back either
  // way.
  if (choice < n) {
    const std::string& name = names[choice];
    if (LoadSetupFile(name)) DrawStatusPanel(KeyPortName().view(), name);
  }
  SetBackground(kGreen);
  SelectLogWindow();
  PlaceCursor(x, y);
}

void LoadStartSetup() {
  // A missing file is no error and leaves the settings alone. The result can be ignored because
  // ReadSetup has already shown its own message.
  if (FileExists(kStartSetupFile)) LoadSetupFile(kStartSetupFile);
}
