// The command table and the words this module carries out itself; see
// commandwords.h. Foreground only; the keyer's shared state is changed with
// the keyer lock held for each change.
#include "logger/commands/commandwords.h"

#include <cstdio>
#include <optional>

#include "logger/commands/clockdialog.h"
#include "logger/commands/helppages.h"
#include "logger/commands/quit.h"
#include "logger/commands/statuspanel.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/net/stationnet.h"
#include "logger/outputs/adif.h"
#include "logger/outputs/cabrillo.h"
#include "logger/outputs/contestlog.h"
#include "logger/outputs/resultfile.h"
#include "logger/outputs/stationexport.h"
#include "logger/rules/calldatabase.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "platform/console.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

bool g_fix_prefix = false;

using namespace colour;

constexpr std::uint16_t kModemControlOffset = 4, kParallelControlOffset = 2;
constexpr std::uint8_t kRtsBit = 0x02;

constexpr std::int32_t kTicksPerSecond = 18;
constexpr std::int32_t kDefaultLoopDelay = 35;  // about two seconds
constexpr int kMaxSpeedWithAccel = 60;

// The area below the log window where the words show their lists.
void SelectLowerArea() { SetTextWindow(1, 19, 60, 25); }

// Characters first..first + count - 1 (1-based) as a decimal number; nothing
// when they are missing or not all digits.
std::optional<int> NumberAt(std::string_view text, std::size_t first, std::size_t count) {
  if (text.size() < first) return std::nullopt;
  const std::string_view digits = text.substr(first - 1, count);
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (digits.empty()) return std::nullopt;
  return value;
}

void WriteAt(int x, int y, std::string_view text) {
  PlaceCursor(x, y);
  WriteText(text);
}

// A one-row note in brown on screen row 25 (MEM, and a port that is not there).
void ShowBottomNote(int right, std::string_view text) {
  SetTextWindow(3, 25, right, 25);
  SetBackground(kBrown);
  SetTextColour(kWhite);
  ClearWindow();
  WriteText(text);
  SelectLogWindow();
}

// ---- the words ---------------------------------------------------------------

// The logged QSOs of one province in the lower area, seven to a page.
void ListProvince(std::string_view text) {
  SetBackground(kMagenta);
  SetTextColour(kWhite);
  SelectLowerArea();
  ClearWindow();
  int j = 1;
  for (std::uint16_t k = 1; k < NextQso(); ++k) {
    const QsoRecord& r = Slot(k);
    if (r.Prov.view() == text) {
      const std::string line = r.Nr.str() + " " + r.Utc.str() + " " + PadCall(r.Call.view()) + " " +
                               r.Band.str() + " " + r.Rs.str() + " " + r.Rr.str() + " " + r.Prov.str() +
                               "   " + r.Mode.str() + "   " + std::to_string(r.Points) + "  " + r.Mult.str();
      WriteAt(5, j, line);
      ++j;
    }
    if (j == 8) {
      ReadKeyCode();
      ClearWindow();
      j = 1;
    }
  }
  FlushKeyboard();
  SelectLogWindow();
}

void ShowChart(std::string_view text) {
  if (text.size() >= 5 && text[4] == 'H') ShowHourChart();
  if (text.size() >= 5 && text[4] == 'M') ShowBandModeChart();
  SelectLogWindow();
}

void WriteAdif(std::string_view) { ExportAdif(); }
void PrintLog(std::string_view) { PrintContestLog(); }
void WriteResults(std::string_view) { WriteResultFile(); }
void WriteCabrillo(std::string_view) { ExportCabrillo(); }
void WriteStationAdif(std::string_view) { ExportStationAdif(); }
void WriteStationCabrillo(std::string_view) { ExportStationCabrillo(); }
void PrintStationLogWord(std::string_view) { PrintStationLog(); }
void WriteStationResults(std::string_view) { WriteStationResultFile(); }

void ToggleFixPrefix(std::string_view) {
  g_fix_prefix = !g_fix_prefix;
  SetFreeSlotCalls(g_fix_prefix ? "PA" : "");
  ShowStatusField(StatusField::kFixPrefix, FixPrefixFieldText(g_fix_prefix));
}

void ToggleCqLoop(std::string_view text) {
  const std::optional<int> seconds = NumberAt(text, 5, 2);
  std::int32_t delay = seconds ? *seconds * kTicksPerSecond : 0;
  if (delay <= 0) delay = kDefaultLoopDelay;
  bool on = false;
  {
    timer::Guard guard;
    KeyerState& k = LockedKeyer();
    k.CqLoopOn = !k.CqLoopOn;
    k.CqLoopDelay = delay;
    k.CqLoopCounter = delay - 5;
    if (k.CqLoopOn) k.CqLoopPaused = false;
    on = k.CqLoopOn;
  }
  timer::Kick();
  ShowStatusField(StatusField::kLoop, LoopFieldText(on, delay));
}

void Quit(std::string_view) { QuitDialog(); }

void SetClock(std::string_view) {
  ConfirmClock();
  SelectLogWindow();
}

void ToggleDatabase(std::string_view) {
  Params().DbaseOn = !Params().DbaseOn;
  SetTextWindow(62, 2, 80, 23);
  SetBackground(kCyan);
  SetTextColour(kWhite);
  std::string size;
  FormatReal(size, DatabaseCount(), 5, 0);
  PutText(13, 21, Params().DbaseOn ? size : "  OFF");
  SelectLogWindow();
}

bool ProvinceWorked(int band, std::string_view code) {
  for (int s = 1; s <= kProvinceSlots; ++s)
    if (WorkedMults(band, s).view() == code) return true;
  return false;
}

// The band in use: its row's colours XORed with 0x50 (grey background turns
// green); a worked province, green on green after it, becomes black on green.
void MarkBandInUse(int row) {
  constexpr int kFirst = 6, kCount = 46;
  constexpr std::uint8_t kMask = 0x50, kReadable = kBlack;
  ToggleRun(kFirst, row, kCount, kMask);
  for (int x = kFirst; x < kFirst + kCount; ++x) {
    PlaceCursor(x, row);
    const std::uint16_t cell = BiosReadCharAttr();
    const auto attr = static_cast<std::uint8_t>(cell >> 8);
    if ((attr & 0x0F) != ((attr >> 4) & 0x07)) continue;
    BiosWriteCharAttr(static_cast<std::uint8_t>(cell & 0xFF),
                      static_cast<std::uint8_t>((attr & 0xF0) | kReadable));
  }
}

// The multipliers worked (green) and still open (light cyan) on each band,
// the band in use marked; it stays in the lower area.
void ShowMultipliers(std::string_view) {
  SetBackground(kLightGrey);
  SetTextColour(kWhite);
  SelectLowerArea();
  ClearWindow();
  WriteLine("                MULTIPLIERS WKD/REMAINING");
  for (int b = 1; b <= kBandCount; ++b) {
    SetTextColour(kWhite);
    WriteText(std::string(BandCode(b)) + "  ");
    for (int p = 1; p <= kProvinceCount; ++p) {
      SetTextColour(ProvinceWorked(b, ProvinceCodes[p]) ? kGreen : kLightCyan);
      WriteText(std::string(ProvinceCodes[p]) + "  ");
    }
    SetTextColour(kWhite);
    WriteText("<" + std::to_string(MultCount(b)) + "/" + std::to_string(kProvinceCount - MultCount(b)) + ">");
    if (b < kBandCount) WriteLine();
  }
  if (BandIndex() >= 1 && BandIndex() <= kBandCount) MarkBandInUse(BandIndex() + 1);
  FlushKeyboard();
  SelectLogWindow();
}

// COMn / LPTn: the key line of the port in use up and its lines released,
// then, when port n is there, keying moves to it. A digit that names no port
// of this machine (also 0, "/" or none) is refused with a note, and keying
// stays where it was.
void SwitchKeyPort(std::string_view text, bool serial) {
  const char d = text.size() >= 4 ? text[3] : '\0';
  const int n = d - '0';
  const int count = serial ? ComPortCount() : LptPortCount();
  std::uint16_t base = n >= 1 && n <= count ? (serial ? ComPortBase(n) : LptPortBase(n)) : 0;
  // A port with nothing to key behind it (a printer alone) is no keying port.
  if (base != 0 && !ports::KeyingDeviceAt(static_cast<std::uint16_t>(
                       base + (serial ? kModemControlOffset : kParallelControlOffset))))
    base = 0;
  {
    timer::Guard guard;
    KeyUpLocked();  // whichever kind of port keys now, its line goes up
    if (serial)
      ReleaseParallelLinesLocked();
    else
      ReleaseSerialLinesLocked();
    if (base != 0) {
      const std::uint16_t port =
          static_cast<std::uint16_t>(base + (serial ? kModemControlOffset : kParallelControlOffset));
      SetKeyPortLocked(port);
      if (serial) {
        SelectSerialFamilyLocked();
      } else {
        PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x01));
        PortOut(port, static_cast<std::uint8_t>(PortIn(port) | 0x08));
        SelectParallelFamilyLocked();
      }
    }
  }
  if (base == 0) {
    std::string note = serial ? "  No COM" : "  No LPT";
    if (d != '\0') note += d;
    ShowBottomNote(37, note + "on this machine...");
    return;
  }
  ShowStatusField(StatusField::kPort, text);
}
void KeyOnSerial(std::string_view text) { SwitchKeyPort(text, true); }
void KeyOnParallel(std::string_view text) { SwitchKeyPort(text, false); }

bool SerialPortKeys() {
  for (int k = 1; k <= 4; ++k) {
    const std::uint16_t base = ComPortBase(k);
    if (base != 0 && KeyPort() == base + kModemControlOffset) return true;
  }
  return false;
}

void ToggleRts(std::string_view) {
  if (!SerialPortKeys()) return;
  bool high = false;
  {
    timer::Guard guard;
    const std::uint16_t port = LockedKeyer().KeyPort;
    std::uint8_t value = PortIn(port);
    high = (value & kRtsBit) == 0;
    value = high ? static_cast<std::uint8_t>(value | kRtsBit) : static_cast<std::uint8_t>(value & ~kRtsBit);
    PortOut(port, value);
  }
  ShowStatusField(StatusField::kRts, high ? "+12 V" : "0 V  ");
}

void ToggleAbbrev(std::string_view) {
  SetCwAbbrev(!CwAbbrev());
  ShowStatusField(StatusField::kAbbrev, CwAbbrev() ? "ON " : "OFF");
}

void ToggleSound(std::string_view text) {
  SetSidetoneOn(!SidetoneOn());
  if (const std::optional<int> hz = NumberAt(text, 6, 3)) SetToneHz(static_cast<std::int16_t>(*hz));
  ShowStatusField(StatusField::kTone, ToneFieldText(SidetoneOn(), ToneHz()));
}

void SetAcceleration(std::string_view text) {
  int accel = CwAccel();
  if (const std::optional<int> wpm = NumberAt(text, 4, 2)) accel = *wpm;
  const int speed = CwSpeed();
  if (speed + accel > kMaxSpeedWithAccel) accel = speed < kMaxSpeedWithAccel ? kMaxSpeedWithAccel - speed : 0;
  SetCwAccel(static_cast<std::uint8_t>(accel));
  ShowStatusField(StatusField::kAccel, AccelFieldText(accel));
}

void Help(std::string_view) {
  ShowHelp();
  SelectLogWindow();
}

// A framed box on blue that fill writes, the cursor hidden, until a key;
// then the screen and cursor as they were, the keyboard empty.
template <typename Fill>
void BoxUntilKey(int x1, int y1, int x2, int y2, std::string_view title, Fill fill) {
  const std::uint16_t shape = BiosCursorShape();
  CursorHide();
  SetBackground(kBlue);
  OpenPopup(x1, y1, x2, y2, title, 11, 12);
  ClearWindow();
  fill();
  ReadKeyCode();
  ClosePopup();
  SetBackground(kGreen);
  FlushKeyboard();
  BiosSetCursorShape(static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF));
  SelectLogWindow();
}

// The twelve codes with their names in a framed window until a key.
void ListProvinces(std::string_view) {
  BoxUntilKey(56, 7, 79, 20, " LIST OF MULT. ", [] {
    for (int p = 1; p <= kProvinceCount; ++p) {
      WriteText("  " + std::string(ProvinceCodes[p]) + " - " + std::string(ProvinceNames[p]));
      if (p < kProvinceCount) WriteLine();
    }
  });
}

// NET: the station network's computers, this one first, until a key.
void ShowNetwork(std::string_view) {
  if (!net::NetworkOn()) {
    ShowNote(kNoteRow, "NET off: no NET= in the port file");
    return;
  }
  BoxUntilKey(4, 6, 77, 18, " STATION NETWORK ", [] {
    SetTextColour(kWhite);
    WriteLine(" " + net::StatusText());
    WriteLine(" ST OPERATOR            BAND MODE   FREQ kHz   QSOs LINK LAST HEARD");
    for (const net::StationRow& r : net::Stations()) {
      char line[96];
      const std::string khz =
          r.hz == 0 ? "-" : std::to_string(r.hz / 1000) + "." + std::to_string(r.hz % 1000 / 100);
      std::snprintf(line, sizeof line, " %c%c %-18.18s %-4.4s %-4.4s %11.11s %6zu %-4s %s", r.letter,
                    r.own ? '*' : ' ', r.op.c_str(), r.band.c_str(), r.mode.c_str(), khz.c_str(), r.qsos,
                    r.on ? "on" : "off", r.last_heard.c_str());
      WriteLine(line);
    }
  });
}

// TALK: one line to the other computers, typed into a small window.
void Talk(std::string_view) {
  if (!net::NetworkOn()) {
    ShowNote(kNoteRow, "NET off: no NET= in the port file");
    return;
  }
  SetBackground(kBlue);
  OpenPopup(12, 10, 68, 12, " TALK TO ALL STATIONS ", 11, 12);
  ClearWindow();
  SetTextColour(kWhite);
  WriteText(" > ");
  const std::optional<std::string> text = ReadLineOrEsc(static_cast<int>(net::kTalkLength));
  ClosePopup();
  SetBackground(kGreen);
  FlushKeyboard();
  SelectLogWindow();
  if (!text || text->empty()) return;  // Esc or nothing typed: nothing sent
  std::string why;
  ShowNote(kNoteRow, net::SendTalk(*text, &why) ? "Talk sent" : why);
}

void ShowFreeSlots(std::string_view) {
  const int free = QsoCapacity() - NextQso() + 1;
  ShowBottomNote(38, "  Memory available for " + std::to_string(free) + " QSO`s");
}

// ---- the table ---------------------------------------------------------------

enum class Match : std::uint8_t {
  kProvince,  // exactly one of the province codes
  kExact,     // the whole text
  kFirst,     // the first letters; the rest is the argument
};

enum class Outcome : std::uint8_t {
  kDone,             // the call field is emptied
  kRefill,           // "PA" again (the FIXPA word)
  kRefillWhenFixed,  // "PA" again while FIXPA is on, else emptied
};

struct Word {
  std::string_view word;
  Match match;
  Outcome outcome;
  void (*run)(std::string_view text);
};

constexpr Word kWords[] = {
    {"GR..LB", Match::kProvince, Outcome::kDone, ListProvince},
    {"QSO/", Match::kFirst, Outcome::kDone, ShowChart},
    {"ADIF", Match::kExact, Outcome::kDone, WriteAdif},
    {"FIXPA", Match::kExact, Outcome::kRefill, ToggleFixPrefix},
    {"CQCQ", Match::kFirst, Outcome::kRefillWhenFixed, ToggleCqLoop},
    {"QUIT", Match::kExact, Outcome::kRefillWhenFixed, Quit},
    {"TIME", Match::kExact, Outcome::kRefillWhenFixed, SetClock},
    {"DBASE", Match::kExact, Outcome::kRefillWhenFixed, ToggleDatabase},
    {"MULT", Match::kExact, Outcome::kRefillWhenFixed, ShowMultipliers},
    {"COM", Match::kFirst, Outcome::kRefillWhenFixed, KeyOnSerial},
    {"LPT", Match::kFirst, Outcome::kDone, KeyOnParallel},
    {"RTS", Match::kExact, Outcome::kDone, ToggleRts},
    {"ABBREV", Match::kExact, Outcome::kRefillWhenFixed, ToggleAbbrev},
    {"SOUND", Match::kFirst, Outcome::kRefillWhenFixed, ToggleSound},
    {"QRQ", Match::kFirst, Outcome::kRefillWhenFixed, SetAcceleration},
    {"HELP", Match::kExact, Outcome::kRefillWhenFixed, Help},
    {"LIST", Match::kExact, Outcome::kRefillWhenFixed, ListProvinces},
    {"PRINTLOG", Match::kExact, Outcome::kRefillWhenFixed, PrintLog},
    {"LOG/RES", Match::kExact, Outcome::kRefillWhenFixed, WriteResults},
    {"MEM", Match::kExact, Outcome::kRefillWhenFixed, ShowFreeSlots},
    {"CABRILLO", Match::kExact, Outcome::kRefillWhenFixed, WriteCabrillo},
    {"NET", Match::kExact, Outcome::kRefillWhenFixed, ShowNetwork},
    {"ADIF/ALL", Match::kExact, Outcome::kDone, WriteStationAdif},
    {"CABRILLO/ALL", Match::kExact, Outcome::kRefillWhenFixed, WriteStationCabrillo},
    {"PRINTLOG/ALL", Match::kExact, Outcome::kRefillWhenFixed, PrintStationLogWord},
    {"LOG/RES/ALL", Match::kExact, Outcome::kRefillWhenFixed, WriteStationResults},
    {"TALK", Match::kExact, Outcome::kRefillWhenFixed, Talk},
};
static_assert(std::size(kWords) == 27, "one row per command word");

constexpr bool Matches(const Word& w, std::string_view text) {
  switch (w.match) {
    case Match::kProvince:
      return text.size() == 2 && IsProvinceCode(text);
    case Match::kExact:
      return text == w.word;
    case Match::kFirst:
      return text.starts_with(w.word);
  }
  return false;
}

constexpr const Word* FindWord(std::string_view text) {
  for (const Word& w : kWords)
    if (Matches(w, text)) return &w;
  return nullptr;
}

// At most one row matches any text: each word matches its own row only.
constexpr bool RowsApart() {
  for (const Word& w : kWords) {
    const std::string_view probe = w.match == Match::kProvince ? std::string_view("GR") : w.word;
    int rows = 0;
    for (const Word& other : kWords) rows += Matches(other, probe) ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(RowsApart(), "two rows of the command table match the same word");
static_assert(FindWord("LB") == &kWords[0] && FindWord("LBX") == nullptr && FindWord("COM2") == &kWords[9]);
static_assert(FindWord("QSO/X") == &kWords[1] && FindWord("PA0QRQ") == nullptr);

}  // namespace

CommandResult RunCommandWord(std::string_view text) {
  const Word* w = FindWord(text);
  if (w == nullptr) return CommandResult::kNotCommand;
  CommandResult result = CommandResult::kDone;
  if (w->outcome == Outcome::kRefill || (w->outcome == Outcome::kRefillWhenFixed && g_fix_prefix))
    result = CommandResult::kDoneRefill;
  w->run(text);
  return result;
}

bool IsCommandWord(std::string_view text) { return FindWord(text) != nullptr; }

std::string_view CommandWordOf(std::string_view call_text) {
  constexpr std::string_view kFixed = "PA";
  if (!g_fix_prefix || IsCommandWord(call_text) || !call_text.starts_with(kFixed)) return call_text;
  const std::string_view rest = call_text.substr(kFixed.size());
  return IsCommandWord(rest) ? rest : call_text;
}

std::string_view FixPrefixFieldText(bool on) { return on ? "FIXPA" : "     "; }

bool FixPrefix() { return g_fix_prefix; }
void SetFixPrefix(bool on) { g_fix_prefix = on; }
