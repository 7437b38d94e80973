// The whole station's ADIF and Cabrillo (see stationexport.h).
#include "logger/outputs/stationexport.h"

#include <algorithm>
#include <string>
#include <vector>

#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "logger/log/stationlog.h"
#include "logger/outputs/adif.h"
#include "logger/outputs/cabrillo.h"
#include "logger/outputs/contestlog.h"
#include "logger/outputs/outputfile.h"
#include "logger/outputs/resultfile.h"
#include "logger/rules/scoring.h"
#include "toolkit/utility.h"

namespace {

// Merges this computer's log with the QSOs held for the other computers and renders the result in
// four formats. StationQsosInOrder supplies the same order to each of them, and StationLetters
// supplies the letters from which operators and transmitter IDs are derived. The text builders
// only read shared log and station state; the functions that start an output first ask NoNetwork
// and stop there if it says so.
constexpr std::string_view kCrLf = "\r\n";

// Operator texts as one word each.
std::string OperatorsLine(const std::string& letters, std::string_view own_call) {
  std::vector<std::string> ops;
  for (char c : letters) {
    // This computer's operator comes from its own parameters, another's from what the station
    // holds for that letter.
    std::string op =
        c == station::OwnStation() ? std::string(Params().OperatorText.view()) : station::OperatorOf(c);
    // Blanks separate operators in the finished line, so one inside a name would split it in two:
    // "A B" becomes "AB". Empty names and repeats are dropped, the first place being kept.
    op.erase(std::remove(op.begin(), op.end(), ' '), op.end());
    if (!op.empty() && std::find(ops.begin(), ops.end(), op) == ops.end()) ops.push_back(op);
  }
  if (ops.empty()) return std::string(own_call);
  std::string line;
  for (const std::string& op : ops) line += (line.empty() ? "" : " ") + op;
  return line;
}

// "0007": the number a computer gave its QSO, as the log stores it.
std::string FourDigits(std::uint16_t nr) {
  std::string text = std::to_string(nr);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  return text;
}

bool NoNetwork() {
  // Letter 0 means that no network is set up. True tells the caller to stop, and the note is
  // already shown.
  if (station::OwnStation() != 0) return false;
  ShowNote(kNoteRow, "No station network: no NET= line");
  return true;
}

}  // namespace

std::vector<StationExportQso> StationQsosInOrder() {
  std::vector<StationExportQso> out;
  // The entries point at the stored records and copy none, so the list must be used up before the
  // log or the station's QSOs change.
  for (std::uint16_t n = 1; n < NextQso(); ++n) out.push_back({station::OwnStation(), n, &Slot(n), true});
  for (const station::StationQso* q : station::All()) out.push_back({q->station, q->nr, &q->record, false});
  std::stable_sort(out.begin(), out.end(), [](const StationExportQso& a, const StationExportQso& b) {
    const std::string ka = station::TimeKey(*a.record), kb = station::TimeKey(*b.record);
    // Equal times fall back to letter and then number, so QSOs of the same time come out in a
    // fixed order.
    if (ka != kb) return ka < kb;
    if (a.letter != b.letter) return a.letter < b.letter;
    return a.nr < b.nr;
  });
  return out;
}

std::string StationLetters() {
  std::string letters = station::Letters();
  // The own letter is added only when absent, since a doubled letter would shift the IDs of those
  // after it. Sorted, "CAB" becomes "ABC" and C has ID 2.
  if (station::OwnStation() != 0 && letters.find(station::OwnStation()) == std::string::npos)
    letters += station::OwnStation();
  std::sort(letters.begin(), letters.end());
  return letters;
}

std::string StationAdifText(std::string_view own_call, std::string_view today) {
  std::string text = "Export from MORLIK ver ";
  text.append(kVersionText).append(" *** ").append(own_call).append(" *** ").append(today);
  text.append(" *** whole station <eoh>").append(kCrLf);
  for (const StationExportQso& q : StationQsosInOrder()) text += AdifQso(*q.record);
  return text;
}

std::string StationCabrilloText() {
  const std::string own = CabrilloText();
  const std::string letters = StationLetters();
  const std::string call(Params().StationCall.view());
  std::string text;
  // The own file's header, with the station's category and operators.
  std::size_t at = 0;
  while (at < own.size()) {
    const std::size_t end = own.find(kCrLf, at);
    const std::string line = own.substr(at, end - at);
    // A last line without CR LF leaves end at npos: substr then takes the rest, and this sets at
    // to the end so that the loop stops.
    at = end == std::string::npos ? own.size() : end + kCrLf.size();
    // The header ends at the first QSO or the end mark; both are written anew below from the
    // merged list.
    if (line.starts_with("QSO:") || line.starts_with("END-OF-LOG")) break;
    if (line.starts_with("CATEGORY-OPERATOR:")) {
      text.append("CATEGORY-OPERATOR: MULTI-OP").append(kCrLf);
      text.append("CATEGORY-TRANSMITTER: UNLIMITED").append(kCrLf);
    } else if (line.starts_with("OPERATORS:")) {
      text.append("OPERATORS: ").append(OperatorsLine(letters, call)).append(kCrLf);
    } else {
      text.append(line).append(kCrLf);
    }
  }
  for (const StationExportQso& q : StationQsosInOrder()) {
    // Another computer's frequency is not known here: its band's edge.
    const std::uint16_t freq_slot = q.own ? q.nr : 0;
    // The place in the sorted letters is the transmitter ID; a letter not found there is written
    // as 0.
    const std::size_t id = letters.find(q.letter);
    text.append(CabrilloQsoLine(freq_slot, q.nr, *q.record, call))
        .append(" ")
        .append(std::to_string(id == std::string::npos ? 0 : id))
        .append(kCrLf);
  }
  text.append("END-OF-LOG:").append(kCrLf);
  return text;
}

bool ExportStationAdif() {
  if (NoNetwork()) return false;
  return WriteOutputFile(ContestName() + "-ALL.ADI",
                         StationAdifText(Params().StationCall.view(), TodayDdMmYy()), "ADIF");
}

bool ExportStationCabrillo() {
  if (NoNetwork()) return false;
  return WriteOutputFile(ContestName() + "-ALL.CBR", StationCabrilloText(), "Cabrillo");
}

PrintedLog StationPrintedLog() {
  PrintedLog log;
  log.operator_text = OperatorsLine(StationLetters(), Params().StationCall.view());
  // The own layout with the computer's letter after the number.
  constexpr std::size_t kAfterNr = 5;
  // The S heading stands at index 6, where the letter lands once a blank and the letter are
  // inserted at index 5 of each line.
  log.head = "   Nr S    DATE     UTC MODE  CALL          BAND RS  RR PR P MUL";
  log.rule = " " + std::string(64, '-');
  for (const StationExportQso& q : StationQsosInOrder())
    log.lines.push_back(
        ContestLogLine(FourDigits(q.nr), *q.record).insert(kAfterNr, std::string(" ") + q.letter));
  return log;
}

// A station of more than 9999 QSOs widens the number column of every line
// alike, so the file keeps one fixed layout.
std::string StationResultText() {
  const std::vector<StationExportQso> qsos = StationQsosInOrder();
  // The count is also the highest number written, so its digits give the width: 850 QSOs keep 4,
  // 12000 need 5.
  const std::size_t width = std::max<std::size_t>(4, std::to_string(qsos.size()).size());
  std::string text;
  std::uint16_t q = 0;
  // Numbers run on from 1 over the merged list; the number each computer gave its QSO is not used
  // here.
  for (const StationExportQso& s : qsos) text += ResultLine(++q, *s.record, width) + "\r\n";
  return text;
}

bool PrintStationLog() {
  if (NoNetwork()) return false;
  // StationPrintedLog is passed as a function, not called here, so the merged log is built only if
  // PrintContestLog calls for it.
  return PrintContestLog(ContestName() + "-ALL.FIL", StationPrintedLog);
}

bool WriteStationResultFile() {
  if (NoNetwork()) return false;
  return WriteOutputFile(ContestName() + "-ALL.RES", StationResultText(), "Result file");
}
