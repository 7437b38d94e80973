// The result file (see resultfile.h).
#include "logger/outputs/resultfile.h"

#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/outputs/outputfile.h"

// Lays the log out as text, one line per slot from 1 up to the one before NextQso, and hands the
// whole to WriteOutputFile. DateSlashed and ResultLine do the formatting.
std::string DateSlashed(std::string_view d) {
  const auto part = [d](std::size_t at) { return at < d.size() ? d.substr(at, 2) : std::string_view(); };
  std::string out(part(2));
  out.append("/").append(part(0)).append("/").append(part(4));
  return out;
}

std::string ResultLine(std::uint16_t q, const QsoRecord& r, std::size_t number_width) {
  std::string number = std::to_string(q);
  // The test keeps the unsigned subtraction from wrapping: 12 gets two blanks at width 4, while
  // 12345 stays whole and pushes the later columns right.
  if (number.size() < number_width) number.insert(0, number_width - number.size(), ' ');
  std::string line = DateSlashed(r.Date.view());
  line.append(" ").append(r.Utc.view()).append(" ").append(number).append(" ").append(r.Band.view());
  line.append(" ").append(r.Mode.view()).append("  ").append(PadCall(r.Call.view())).append(" ");
  line.append(r.Rr.view());
  return line;
}

std::string ResultText() {
  std::string text;
  for (std::uint16_t q = 1; q < NextQso(); ++q) text += ResultLine(q, Slot(q)) + "\r\n";
  return text;
}

bool WriteResultFile() { return WriteOutputFile(ContestFileName(".RES"), ResultText(), "Result file"); }
