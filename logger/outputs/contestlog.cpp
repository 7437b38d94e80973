// The printed contest log (see contestlog.h).
#include "logger/outputs/contestlog.h"

#include <optional>
#include <string>

#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/parameters.h"
#include "logger/outputs/outputfile.h"
#include "logger/rules/scoring.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

// RunDialog fills this, and SummarySheet and WriteContestLog read it, so the dialog has to run
// before the layout is built.
PrintLogAnswers g_answers;

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kFormFeed = "\f";
// The ASCII grave accent, printed where "principle`s" has its apostrophe.
constexpr char kGrave = 96;
const std::string kDashes = " " + std::string(62, '-');

// The dialog's window and colours.
constexpr int kDialogLeft = 15, kDialogTop = 7, kDialogRight = 65, kDialogBottom = 20;
constexpr std::string_view kDialogTitle = " C O N T E S T   L O G   P R I N T I N G ";
constexpr std::uint8_t kTitleAttr = 10, kFrameAttr = 11;
using namespace colour;
constexpr int kRigInputColumn = 15, kPageInputColumn = 23, kPageRow = 11;

// Appends to a string owned by the caller, which must outlive the Page. Each line gets its CR LF
// here, so the texts passed in carry none.
class Page {
 public:
  explicit Page(std::string& file) : file_(file) {}
  void Line(std::string_view text = {}) { file_.append(text).append(kCrLf); }
  void Lines(int n) {
    for (int i = 0; i < n; ++i) Line();
  }
  void Break() { Line(kFormFeed); }
  void Head(int page, int pages) {
    Line("                           PAGE : " + std::to_string(page) + " of " + std::to_string(pages));
  }

 private:
  std::string& file_;
};

// Page 1 has no "PAGE" head and ends with its own form feed, so the next function starts on a
// fresh page.
void SummarySheet(Page& p, int year, int month, int day, const std::string& operator_text) {
  const ContestParameters& par = Params();
  const std::string mode(par.ContestModeText.view());
  p.Lines(6);
  p.Line("           ***** Z I V A - CONTEST " + std::to_string(year) + " *****");
  p.Lines(3);
  p.Line("       C  A  L  L       :  " + par.StationCall.str());
  p.Line("      ===============================");
  p.Line("       M O D E          :  " + mode);
  p.Line("       OPERATOR         :  " + operator_text);
  p.Line("       HOME ADRESS      :  " + par.HomeAddress.str());
  p.Line("       PORTABLE ADRESS  :  " + par.PortableAddress.str());
  p.Line("       C L A S S        :  " + par.ContestClass.str() + " " + mode);
  p.Line();
  p.Line("       RIG DESCRIPTION");
  p.Line("       ================");
  p.Line("       TX/RX    : " + g_answers.RigTxRx.str());
  p.Line("       A N T    : " + g_answers.RigAnt.str());
  p.Line("       SOFTWARE : MORLIK ver " + std::string(kVersionText));
  p.Lines(2);
  p.Line("     This is to certify that in the contest I have operated");
  p.Line("     my station in accordance to the license resolution, contest");
  p.Line(std::string("     rules and ham-spirit principle") + kGrave + "s.");
  p.Lines(8);
  // Day and month are written without leading zeros: 6 June 2026 gives "6-6-2026".
  p.Line("      DATE  " + std::to_string(day) + "-" + std::to_string(month) + "-" + std::to_string(year) +
         "                   SIGNATURE................");
  p.Break();
}

void MultiplierCheckList(Page& p, int qsos, int pages) {
  p.Head(2, pages);
  p.Line();
  p.Line("                  *****  MULTIPLIER CHECK LIST *****");
  p.Lines(2);
  for (int b = 1; b <= kBandCount; ++b) {
    // Bands without QSOs are left out of the list entirely.
    if (BandQsos(b) == 0) continue;
    const std::string band = RemoveChar(BandCodes[b], ' ');
    p.Line(std::string(69, b == 1 ? '=' : '-'));
    p.Line(" BAND  " + band + " m :");
    std::string codes;
    int count = 0;
    // The worked multipliers are read from slot 1 up to the first empty one, so this relies on the
    // slots being filled without gaps. count ends as the number of codes listed.
    for (int slot = 1; slot <= kProvinceSlots && !WorkedMults(b, slot).empty(); ++slot, ++count)
      codes += " " + WorkedMults(b, slot).str() + " ";
    p.Line(codes);
    p.Line(" TOTAL(" + band + " m):  " + std::to_string(count));
  }
  p.Line(std::string(69, '='));
  p.Lines(3);
  // These come from the tallies, while the QSO count comes from the printed lines. 120 points and
  // 15 multipliers give a claimed score of 1800.
  const std::int32_t points = TotalPoints(), mults = TotalMults();
  p.Line("       NR OF QSO        :  " + std::to_string(qsos));
  p.Line("       TOTAL POINTS     :  " + std::to_string(points));
  p.Line("       TOTAL MULTIPIERS :  " + std::to_string(mults));
  p.Line("       CLAIMED SCORE    :  " + std::to_string(points * mults));
  p.Break();
  // The blank line that opens a log page after the form feed. LogPages writes the same one at its
  // own page breaks but relies on this one for page 3.
  p.Line();
}

void LogPageHead(Page& p, const PrintedLog& log, int page, int pages) {
  p.Head(page, pages);
  p.Lines(2);
  p.Line(log.head);
  p.Line(log.rule);
}

void LogPages(Page& p, const PrintedLog& log, int lines_per_page, int pages) {
  // Pages 1 and 2 are the summary sheet and the multiplier list.
  int page = 3;
  LogPageHead(p, log, page, pages);
  int q = 0;
  for (const std::string& line : log.lines) {
    p.Line(line);
    // A full page is closed and the next one opened at once, even when no QSO follows. With 50
    // QSOs at 50 lines, page 4 holds only the head and the closing rule, which agrees with
    // PageCount(50, 50) == 4. lines_per_page must not be 0 here.
    if (++q % lines_per_page == 0) {
      p.Line(log.rule);
      p.Break();
      p.Line();
      LogPageHead(p, log, ++page, pages);
    }
  }
  p.Line(log.rule);
}

void WriteCertificate() {
  const std::string_view lines[] = {"   This is to certify that in the contest",
                                    "   I have operated my station in accordance ",
                                    "   to the license resolution, contest rules"};
  for (std::string_view line : lines) WriteLine(line);
  WriteLine(std::string("   and ham-spirit principle") + kGrave + "s.");
}

// The answers; false when Esc left one of the prompts (nothing is kept then).
bool RunDialog() {
  OpenPopup(kDialogLeft, kDialogTop, kDialogRight, kDialogBottom, kDialogTitle, kTitleAttr, kFrameAttr);
  ClearWindow();
  SetTextColour(kWhite);
  PlaceCursor(5, 2);
  WriteLine("RIG DESCRIPTION");
  PlaceCursor(5, 3);
  WriteText("TX/RX :");
  PlaceCursor(5, 4);
  WriteText("A N T :");
  PlaceCursor(1, 6);
  SetTextColour(kBlue);
  WriteCertificate();
  PlaceCursor(kRigInputColumn, 3);
  // The limit of 35 matches the ShortString<35> fields that take the answers. An empty line is a
  // valid answer; only Esc gives no value.
  const std::optional<std::string> rig = ReadLineOrEsc(35);
  std::optional<std::string> antenna;
  if (rig) {
    PlaceCursor(kRigInputColumn, 4);
    antenna = ReadLineOrEsc(35);
  }
  // 0 means "no valid page length yet". It keeps the loop below going, and after the loop it tells
  // that the dialog was left with Esc.
  int lines = 0;
  if (antenna) {
    SetTextColour(kWhite);
    PlaceCursor(5, kPageRow);
    WriteText("Lines  /  page     :       (range 30 - 70)");
  }
  // Without an antenna answer, Esc was pressed earlier and the loop is skipped.
  while (antenna && lines == 0) {
    PlaceCursor(kPageInputColumn, kPageRow);
    WriteText("   ");
    PlaceCursor(kPageInputColumn, kPageRow);
    const std::optional<std::string> typed = ReadLineOrEsc();
    if (!typed) break;
    lines = ParseLinesPerPage(*typed);
    // What was wrong, below the field, until a good number is typed.
    PlaceCursor(5, kPageRow + 1);
    SetTextColour(lines == 0 ? kLightRed : kWhite);
    // At most 12 characters of the wrong input are quoted, which keeps the message short. After a
    // good number the text is empty and the clearing removes the old message.
    WriteText(lines == 0 ? "\"" + typed->substr(0, 12) + "\" is no number from 30 to 70" : std::string());
    ClearToLineEnd();
    SetTextColour(kWhite);
  }
  // Esc and success both come through here, so the popup is closed in either case.
  ClosePopup();
  if (lines == 0) return false;
  // A page length other than 0 can only come from the loop, which needs both earlier answers, so
  // both values exist here.
  g_answers.RigTxRx = *rig;
  g_answers.RigAnt = *antenna;
  g_answers.LinesPerPage = static_cast<std::uint8_t>(lines);
  return true;
}

}  // namespace

PrintLogAnswers& PrintLogSettings() { return g_answers; }

std::string DateDashed(std::string_view d) {
  // The length test matters because substr throws when its start lies beyond the end. A short date
  // gives empty parts instead: "2411" becomes "24-11-".
  const auto part = [d](std::size_t at) { return at < d.size() ? d.substr(at, 2) : std::string_view(); };
  std::string out(part(0));
  out.append("-").append(part(2)).append("-").append(part(4));
  return out;
}

int ParseLinesPerPage(std::string_view typed) {
  const std::optional<long> value = WholeNumber(typed);
  // 0 can serve as the failure value because it lies outside the allowed range. "50" gives 50;
  // "29", "71" and "abc" give 0.
  return value && *value >= kMinLinesPerPage && *value <= kMaxLinesPerPage ? static_cast<int>(*value) : 0;
}

// The number is passed apart from the record, so a caller can print another one than r.Nr.
std::string ContestLogLine(std::string_view nr, const QsoRecord& r) {
  std::string line = " ";
  line.append(nr).append("  ").append(DateDashed(r.Date.view())).append("  ");
  line.append(r.Utc.view()).append("  ").append(r.Mode.view()).append("  ").append(PadCall(r.Call.view()));
  line.append(" ").append(r.Band.view()).append(" ").append(r.Rs.view()).append(" ").append(r.Rr.view());
  line.append(" ").append(r.Prov.view()).append(" ").append(std::to_string(r.Points)).append(" ");
  line.append(r.Mult.view());
  return line;
}

PrintedLog OwnPrintedLog() {
  PrintedLog log;
  log.operator_text = Params().OperatorText.str();
  log.head = "   Nr    DATE     UTC MODE  CALL          BAND RS  RR PR P MUL";
  log.rule = kDashes;
  for (std::uint16_t q = 1; q < NextQso(); ++q)
    log.lines.push_back(ContestLogLine(Slot(q).Nr.view(), Slot(q)));
  return log;
}

void WriteContestLog(std::string& file, const PrintedLog& log) {
  int year = 0, month = 0, day = 0, day_of_week = 0;
  GetDate(year, month, day, day_of_week);
  const int qsos = static_cast<int>(log.lines.size());
  // LinesPerPage is 0 until the dialog has been answered. Falling back to 30 keeps PageCount and
  // LogPages from dividing by zero.
  const int lines_per_page =
      g_answers.LinesPerPage >= kMinLinesPerPage ? g_answers.LinesPerPage : kMinLinesPerPage;
  // The total is needed before anything is written, since each page head prints it. PageCount must
  // therefore match the page breaks LogPages makes; change the two together.
  const int pages = PageCount(qsos, lines_per_page);
  Page p(file);
  SummarySheet(p, year, month, day, log.operator_text);
  MultiplierCheckList(p, qsos, pages);
  LogPages(p, log, lines_per_page, pages);
}

void WriteContestLog(std::string& file) { WriteContestLog(file, OwnPrintedLog()); }

// build runs only after the dialog is completed, so Esc costs no work. The whole text is made in
// memory before WriteOutputFile is called.
bool PrintContestLog(const std::string& name, PrintedLog (*build)()) {
  if (!RunDialog()) return false;  // Esc: nothing written, nothing shown
  std::string file;
  WriteContestLog(file, build());
  return WriteOutputFile(name, file, "Contest log", "Contest log OK -> " + name + " !");
}

bool PrintContestLog() { return PrintContestLog(ContestFileName(".FIL"), OwnPrintedLog); }
