// The help text and its window; see helppages.h. Foreground only.
#include "logger/commands/helppages.h"

#include "platform/console.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// Ordinary keys arrive as their character code, while the arrow and page keys carry their scan
// code in the high byte with a zero low byte. So Up (72 << 8 = 18432) can't be confused with the
// letter H (72).
constexpr std::uint16_t kEsc = 27;
constexpr std::uint16_t kUp = 72 << 8, kDown = 80 << 8, kPgUp = 73 << 8, kPgDn = 81 << 8;
constexpr int kTextColumn = 6;

// The table is only defined further down, so this check can be evaluated only after that point;
// that is why its static_assert stands below the table. The limit matches the window: text from
// column 6 and 70 characters wide ends at column 75 of the 78 inside the frame.
constexpr bool AllFit() {
  for (std::string_view line : kHelpLines)
    if (line.size() > 70) return false;
  return true;
}

}  // namespace

// The texts are the program's own, as the operator reads them (blanks count).
constexpr std::array<std::string_view, kHelpLineCount> kHelpLines = {
    "  C O M M A N D S                PAGE 1             ESC,PgUp,PgDn,\x18,\x19",
    " =================",
    "SOUNDnnn,/SOUND -  CW sidetone ON/OFF (nnn = freq.)",
    "COM1..4,LPT1..2 -  redirect CW out to COM1..4,LPT1..2",
    "ABBREV          -  CW abbreviation ON/OFF",
    "RTS             -  toggle RTS HIGH / LOW (for opto-interface)",
    "QRQnn           -  CW acceleration (nn = WPM))",
    "CQCQnn          -  F1 (CQ) loop ON/OFF(nn = delay, default = 2sec)",
    "MEM             -  memory available",
    "MULT            -  multipliers WKD list",
    "LIST            -  multipliers list",
    "FIXPA           -  PA prefix fixed ON / OFF",
    "GR..FR..DR etc. -  show QSOs with GR..DR..FR etc",
    "HELP (Alt-H)    -  help",
    "DBASE           -  DBase function ON / OFF",
    "TIME (Alt-T)    -  set sys.time/date (adjust to GMT)",
    "PRINTLOG        -  log-print procedure",
    "LOG/RES         -  LOG to RES convertion",
    "ADIF            -  log to ADIF conversion",
    "QSO/H, /M       -  statistic",
    "QUIT (Alt-X)    -  save log and quit",
    "Command QRQnn sets CW-acceleriation speed for marked parts of the",
    "CW buffers.",
    "Command CQCQnn enable/disable F1 loop with nn delay, until char key",
    "is pressed. F1 activates loop again after temporary stop.",
    " K E Y S :                        PAGE 2             ESC,PgUp,PgDn,\x18,\x19",
    "===========",
    "F1..F12            -  send buffer F1..F12 (INS = F10; DUP = F9)",
    "PgUp,PgDn          -  page  UP / DOWN",
    "Ctr-PgUp,Ctr-PgDn  -  CW speed UP / DOWN by 10 LPM",
    "Ctr-ArR,Ctr_ArL    -  CW speed UP / DOWN by 2 LPM",
    "Alt-F1,Alt-F2      -  band change  UP / DOWN",
    "Alt-F3,Alt-F4      -  mode change SSB/CW",
    "Sft-F1..Sft-F12    -  set CW buffers",
    "Alt-I              -  write mode (INSERT/OVERWRITE)",
    "Alt-K              -  CW from KEYBOARD ON / OFF",
    "Alt-F              -  QSO -DATE and -TIME edit",
    "Alt-F8,Alt-W       -  wipe last record (whole line)",
    "Alt-P              -  partial call check",
    "Alt-B,Alt-E        -  jump to BEGINING / END of the log",
    "Alt-1              -  jump to #QSO",
    "Ctr-Home,Ctr-End   -  cursor scroll to BEGINING / END of the log",
    "Home,End           -  cursor jump to BEGINING / END of the field",
    "SPACE              -  cursor jump from CALL <-> NRR and back again",
    "Ctr-F1..Ctr-F4     -  set CW dot/dash/space ratio",
    "Tab                -  back to the previous field",
    "Alt-S              -  search CALL and #QSO field in the entire log",
    "Alt-M              -  scren save",
    "Alt-N              -  notebook, (Ctr-Ent = copy record to log)",
    "Ctr-N              -  save notebook records to file",
    "Ctr-D              -  save default setup (start setup)",
    "Ctr-S              -  save operator related setup",
    "Ctr-L              -  load operator related setup",
    "+ (at line end)    -  write QSO + send F3",
    "CABRILLO,NET,TALK  -  Cabrillo (word/ALL: station's); net state; talk",
    "Keys a desktop keeps: see docs/keys.md; Ctrl-A then a key = Alt-key",
};
static_assert(AllFit(), "a help line is longer than 70 characters");
// These checks pin lines to their places. An array with too few initialisers still compiles and is
// filled up with empty lines, so a dropped line wouldn't show in the count; but losing one before
// the "+ (at line end)" line moves that line from index 53 to 52 and stops the build.
static_assert(HelpLineColour(kHelpLines[0]) == 11 && HelpLineColour(kHelpLines[1]) == 11);
static_assert(HelpLineColour(kHelpLines[2]) == 14 && HelpLineColour(kHelpLines[54]) == 14);
static_assert(kHelpLines[25].starts_with(" K E Y S") && kHelpLines[53].starts_with("+ (at line end)"));

// Given a top of 0..33 the result stays in 0..33, which ShowHelp relies on for its indexing.
// Paging down from 0 gives 23 and then 33, not 46; paging up from there gives 10 and then 0. An
// unknown key returns top unchanged, so the view is simply drawn again.
int NextHelpTop(int top, std::uint16_t key) {
  switch (key) {
    case kUp:
      return top > 0 ? top - 1 : top;
    case kDown:
      return top + kHelpVisibleLines < kHelpLineCount ? top + 1 : top;
    case kPgDn:
      return top + kHelpVisibleLines < kHelpMaxTop ? top + kHelpVisibleLines : kHelpMaxTop;
    case kPgUp:
      return top > kHelpVisibleLines ? top - kHelpVisibleLines : 0;
    default:
      return top;
  }
}

// Draws all visible lines afresh after each key and leaves the choice of the next top line to
// NextHelpTop. The cursor shape is read before the cursor is hidden, since afterwards the old
// shape could no longer be asked for.
void ShowHelp() {
  const std::uint16_t shape = BiosCursorShape();
  CursorHide();
  SetBackground(1);
  OpenPopup(1, 1, 80, 25, " H E L P ", 11, 12);
  int top = 0;
  for (;;) {
    ClearWindow();
    for (int i = 1; i <= kHelpVisibleLines; ++i) {
      // The window row i counts from 1 and the table from 0, hence the - 1. With top at its limit
      // of 33 the last row reads index 33 + 23 - 1 = 55, the final entry.
      const std::string_view line = kHelpLines[static_cast<std::size_t>(top + i - 1)];
      SetTextColour(HelpLineColour(line));
      PlaceCursor(kTextColumn, i);
      WriteText(line);
    }
    const std::uint16_t key = ReadKeyCode();
    if (key == kEsc) break;
    top = NextHelpTop(top, key);
  }
  ClosePopup();
  // The saved word holds the start line of the cursor in its high byte and the end line in its low
  // byte, so it is split again here.
  BiosSetCursorShape(static_cast<std::uint8_t>(shape >> 8), static_cast<std::uint8_t>(shape & 0xFF));
}
