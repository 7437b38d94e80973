// The status panel and the boxes beside it; see statuspanel.h. Foreground only.
#include "logger/commands/statuspanel.h"

#include <algorithm>

#include "logger/commands/commandwords.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/screenlayout.h"
#include "logger/net/stationnet.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

using namespace colour;

struct FieldPlace {
  StatusField field;
  int column, row;
};
// The columns follow from the labels DrawStatusPanel writes: a 14-character label at column 5 puts
// its value at 19, a 13-character one at 33 puts it at 46. A changed label needs its entry here
// changed too.
constexpr FieldPlace kFieldPlaces[] = {
    {StatusField::kAccel, 19, 6},    {StatusField::kPort, 19, 7},      {StatusField::kRts, 46, 4},
    {StatusField::kTone, 46, 5},     {StatusField::kSpeed, 46, 6},     {StatusField::kAbbrev, 46, 7},
    {StatusField::kLoop, 46, 8},     {StatusField::kFixPrefix, 55, 3}, {StatusField::kNetLink, 55, 1},
    {StatusField::kNetHeard, 55, 2},
};
static_assert(std::size(kFieldPlaces) == 10);
constexpr std::size_t kNetFieldWidth = 6;  // window columns 55..60, right of the title frame

// A field without an entry gets the first place, so its text would land on the acceleration value;
// a new StatusField needs its own row in the table.
constexpr const FieldPlace& PlaceOf(StatusField field) {
  for (const FieldPlace& p : kFieldPlaces)
    if (p.field == field) return p;
  return kFieldPlaces[0];
}
static_assert(PlaceOf(StatusField::kLoop).column == 46 && PlaceOf(StatusField::kLoop).row == 8);

void SelectPanel() { screen::SelectWindow(screen::kStatusPanel); }

void WriteAt(int x, int y, std::string_view text) {
  PlaceCursor(x, y);
  WriteText(text);
}

}  // namespace

// The trailing blank wipes the last character left over when the speed drops a digit: "5 WPM "
// covers all of "20 WPM".
std::string AccelFieldText(int wpm) { return std::to_string(wpm) + " WPM "; }

std::string ToneFieldText(bool on, int hz) { return on ? std::to_string(hz) + " Hz  " : "OFF   "; }

// Both forms must cover the longest text before them, as nothing clears the field: 90 ticks give
// "ON 5 sec.  ", 11 characters, as long as "OFF" with its blanks or "ON 100 sec.".
std::string LoopFieldText(bool on, std::int32_t delay_ticks) {
  return on ? "ON " + std::to_string(DelaySeconds(delay_ticks)) + " sec.  " : "OFF        ";
}

void DrawStatusPanel(std::string_view port_name, std::string_view setup_name) {
  SetBackground(kCyan);
  SetTextColour(kWhite);
  SetTextWindow(62, 1, 80, 1);
  ClearWindow();
  WriteText(" TIME -");
  SetTextWindow(62, 24, 80, 25);
  ClearWindow();
  WriteLine("    Alt-H   HELP");

  SetBackground(kRed);
  SelectPanel();
  ClearWindow();
  DrawDoubleFrame(5, 1, 54, 3, kWhite);
  WriteAt(11, 2, "Z I V A  - C O N T E S T  (WW) ver 1.0\xE1");

  SetTextColour(kWhite);
  // One call under the keyer lock, so the switch and the delay shown below belong to the same
  // moment.
  const CqLoopState loop = CqLoop();
  WriteAt(5, 4, "F I L E   :   " + UpperText(ContestName()));
  WriteAt(5, 5, "C A L L   :   " + Params().StationCall.str());
  WriteAt(5, 6, "CW ACCEL. :   " + std::to_string(CwAccel()) + " WPM");
  WriteAt(5, 7, "PORT CW   :   " + std::string(port_name.substr(0, 4)));
  // With 12 characters of name the four blanks reach column 34, so the F1 LOOP label at column 33
  // has to be written after this line.
  WriteAt(5, 8, "SETUP     :   " + std::string(setup_name.substr(0, 12)) + "    ");
  // Fixed text: a full redraw shows 0 V without asking the port.
  WriteAt(33, 4, "RTS STAT. :  0 V");
  WriteAt(33, 5,
          "CW TONE   :  " + (SidetoneOn() ? std::to_string(ToneHz()) + " Hz" : std::string("OFF    ")));
  WriteAt(33, 6, "SPEED     :  " + std::to_string(CwSpeed()) + " WPM");
  WriteAt(33, 7, std::string("CW ABBREV :  ") + (CwAbbrev() ? "ON " : "OFF"));
  WriteAt(33, 8,
          "F1 LOOP   :  " + (loop.CqLoopOn ? "ON " + std::to_string(DelaySeconds(loop.CqLoopDelay)) + " sec."
                                           : std::string("OFF       ")));
  WriteAt(PlaceOf(StatusField::kFixPrefix).column, PlaceOf(StatusField::kFixPrefix).row,
          FixPrefixFieldText(FixPrefix()));
}

// Each form is exactly kNetFieldWidth characters, so a new text replaces the old one completely.
std::string NetLinkFieldText() {
  if (!net::NetworkOn()) return std::string(kNetFieldWidth, ' ');
  std::string_view state = "..";
  switch (net::State()) {
    case net::NetState::kUp:
      state = "UP";
      break;
    case net::NetState::kDown:
      state = "DN";
      break;
    case net::NetState::kRefused:
    case net::NetState::kOff:
      state = "X ";
      break;
    case net::NetState::kConnecting:
      break;
  }
  const std::size_t to_send = net::ToSend();
  if (to_send == 0) return "NET " + std::string(state);
  // The cap keeps the count within four digits; a fifth would make the unsigned 4 - count.size()
  // below wrap to a huge length. For 12 waiting while down, two blanks go between, giving "DN
  // 12".
  const std::string count = std::to_string(std::min<std::size_t>(to_send, 9999));
  return std::string(state) + std::string(4 - count.size(), ' ') + count;
}

std::string NetHeardFieldText() {
  if (!net::NetworkOn()) return std::string(kNetFieldWidth, ' ');
  std::string text;
  for (const net::StationRow& r : net::Stations())
    if (!r.own) text += r.letter;
  // Pads with blanks and also cuts: a seventh station's letter is dropped.
  text.resize(kNetFieldWidth, ' ');
  return text;
}

void ShowNetworkFields() {
  if (!net::NetworkOn()) return;
  // Read before the first ShowStatusField, which moves the cursor and sets its own colours; put
  // back after the last one, when the log window is current again and the position counts in it.
  const int x = CursorX(), y = CursorY();
  const std::uint8_t attr = TextAttribute();
  ShowStatusField(StatusField::kNetLink, NetLinkFieldText());
  ShowStatusField(StatusField::kNetHeard, NetHeardFieldText());
  SetTextAttribute(attr);
  PlaceCursor(x, y);
}

void ShowStatusField(StatusField field, std::string_view text) {
  const FieldPlace& place = PlaceOf(field);
  SelectPanel();
  SetBackground(kRed);
  SetTextColour(kWhite);
  WriteAt(place.column, place.row, text);
  SelectLogWindow();
}
