// Set-up files: the keyer settings an operator tunes during a contest (speed,
// acceleration, abbreviation, sidetone and its pitch, weighting, the F1 loop
// and the call-database switch) kept apart from the contest, as ten text
// lines in the current directory. "DEFAULT.SET" is the start set-up, loaded
// at start-up when it exists and saved with Ctrl-D; an operator set-up NAME +
// ".SET" is saved with Ctrl-S; Ctrl-L loads any of them from a list.
//
// A set-up file is the operator's own text file, so reading one never ends
// the program: a line that should hold a number and does not makes the file
// "no set-up file", which is reported and changes nothing; a speed outside
// 1..60 is refused (the speed in use stays) and reported; a file that ends
// early keeps the values of the lines it did not reach. A loaded F1 loop is
// on but paused, so nothing is sent until F1. After every load the element
// lengths are recomputed from the loaded speed and weighting.
//
// Callers: the call editor (Ctrl-D, Ctrl-S, Ctrl-L), the start-up
// (LoadStartSetup). Foreground only; the log window is current when called
// from the editor and again afterwards. Writing a file that cannot be
// created ends the program with the run-time error report.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TextFile;

constexpr std::string_view kStartSetupFile = "DEFAULT.SET";
constexpr int kSetupLines = 10;
constexpr int kMaxSetupMenuEntries = 20;
constexpr int kMinSetupSpeed = 1, kMaxSetupSpeed = 60;

// The ten values in the order of the file's lines.
struct SetupValues {
  std::uint8_t CwSpeed = 22;
  std::uint8_t CwAccel = 0;
  bool CwAbbrev = true;
  bool SidetoneOn = true;
  std::int16_t ToneHz = 500;
  double SpaceRatio = 1.0;
  std::uint16_t DashRatio = 600;
  bool CqLoopOn = false;
  std::int32_t CqLoopDelay = 0;
  bool DbaseOn = false;
  bool operator==(const SetupValues&) const = default;
};

// The settings as they are now in the keyer and the contest parameters.
SetupValues CurrentSetup();

// What the lines of a file give, starting from the values in use.
struct SetupParse {
  SetupValues values;
  int lines = 0;               // lines read, 0..10
  int bad_line = 0;            // the first line that is no value of its kind, 0 when none
  bool speed_refused = false;  // line 1 held a speed outside 1..60
  long refused_speed = 0;
  bool pause_loop = false;  // line 8 read "TRUE": the loop comes on paused
};
SetupParse ParseSetup(const std::vector<std::string>& lines, const SetupValues& start);

// The real of line 6: a blank (or "-"), one digit, ".", ten digits, "E",
// the exponent's sign and two digits; 1 gives " 1.0000000000E+00".
std::string SetupRealText(double value);

// The values of a file taken over: the keyer's settings, the F1 loop (on but
// paused when the file's loop line said so), the database switch; then the
// element lengths for the speed.
void TakeOverSetup(const SetupParse& parse);

// The ten lines to the file (open for writing).
void WriteSetup(TextFile& file);
// Reads the lines of the file (open for reading) and takes the values over
// into the keyer and the parameters, or reports the file (named name) and
// changes nothing. Returns false when nothing was taken over.
bool ReadSetup(TextFile& file, std::string_view name);

// Ctrl-D: writes "DEFAULT.SET" and shows a note.
void SaveStartSetup();
// Ctrl-S: asks for the operator's name and writes NAME.SET; a name that is
// no valid file name is refused silently.
void SaveOperatorSetup();
// Ctrl-L: the list of at most 20 set-up files; the one chosen is loaded and
// the status panel redrawn with its name. Esc changes nothing.
void LoadSetupMenu();
// Start-up: loads "DEFAULT.SET" when it exists.
void LoadStartSetup();
