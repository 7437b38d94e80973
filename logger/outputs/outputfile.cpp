// Writing an output file and its note (see outputfile.h).
#include "logger/outputs/outputfile.h"

#include <cerrno>

#include "logger/log/note.h"
#include "platform/dosclock.h"

// Turns finished text into a file on disk and tells the operator the result on the note line.
// WriteOutputFile does both, taking its wording from the two note helpers. The date functions
// stand apart: they convert between the clock, the six digits DDMMYY and the longer form with a
// century, holding no state.
std::string FailureReason(const FileFailure& failure) { return NoteReason(failure); }

std::string ConversionReadyNote(std::string_view file_name) {
  return "Conversion ready -> " + std::string(file_name) + " !";
}

bool WriteOutputFile(std::string_view name, std::string_view bytes, std::string_view what,
                     std::string_view ready_note) {
  // The replace call yields a value only on failure, so entering this branch means the file was
  // not written.
  if (const auto failed = TryReplaceFile(name, bytes)) {
    ShowNote(kNoteRow, std::string(what) + " not written: " + FailureReason(*failed));
    return false;
  }
  ShowNote(kNoteRow, ready_note.empty() ? ConversionReadyNote(name) : std::string(ready_note));
  return true;
}

std::string TodayDdMmYy() {
  int year = 0, month = 0, day = 0, day_of_week = 0;
  GetDate(year, month, day, day_of_week);
  const auto two = [](int v) {
    return std::string{static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
  };
  return two(day) + two(month) + two(year % 100);
}

std::string_view Century(std::string_view yy) {
  int value = 0;
  // Characters other than digits are skipped, so an empty or blank year counts as 0 and gives
  // "20".
  for (char c : yy)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value > 90 ? "19" : "20";
}

std::string FullDate(std::string_view ddmmyy, std::string_view sep) {
  if (ddmmyy.size() != 6) return std::string(ddmmyy);
  const std::string_view dd = ddmmyy.substr(0, 2), mm = ddmmyy.substr(2, 2), yy = ddmmyy.substr(4, 2);
  std::string out(Century(yy));
  // The year goes first: "150398" with "-" becomes 1998-03-15.
  out.append(yy).append(sep).append(mm).append(sep).append(dd);
  return out;
}
