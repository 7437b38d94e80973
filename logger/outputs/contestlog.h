// The printed contest log: ContestName + ".FIL", a plain text file ready for
// printing (CR LF lines, code page 437, a form feed on a line of its own
// between pages). Page 1 is the summary sheet with the station data, the rig
// and the signed declaration; page 2 the multiplier check list per band with
// the claimed score; pages 3.. the numbered log pages of LinesPerPage QSOs.
//
// The rig description, the antenna and the page length are asked for by a
// dialog each time and kept in memory for the run only.
//
// Callers: the command word PRINTLOG (PrintContestLog). Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contest/qsorecord.h"
#include "contest/shortstring.h"

// The dialog's answers; empty and 0 until the first PRINTLOG.
struct PrintLogAnswers {
  ShortString<35> RigTxRx;
  ShortString<35> RigAnt;
  std::uint8_t LinesPerPage = 0;
};
PrintLogAnswers& PrintLogSettings();

constexpr int kMinLinesPerPage = 30;
constexpr int kMaxLinesPerPage = 70;

// The number of pages for c QSOs at l lines per page: two summary pages and
// c div l + 1 log pages.
constexpr int PageCount(int c, int l) { return (c + 1) / l + 2 + ((c + 1) % l != 0 ? 1 : 0); }
static_assert(PageCount(0, 50) == 3 && PageCount(49, 50) == 3 && PageCount(50, 50) == 4);
static_assert(PageCount(99, 50) == 4 && PageCount(100, 50) == 5 && PageCount(69, 70) == 3);

// "24-11-96" from "241196": characters 1-2, 3-4 and 5-6 joined by "-".
std::string DateDashed(std::string_view ddmmyy);

// The page length typed into the dialog: a whole number (blanks around it
// allowed) from 30 to 70, or 0 for anything else.
int ParseLinesPerPage(std::string_view typed);

// What a printed log lists: the summary sheet's operator, the log pages'
// column head and the dashed rule under it and after the last QSO, and one
// line per QSO. The multiplier check list and the totals are the tallies'.
struct PrintedLog {
  std::string operator_text;
  std::string head;
  std::string rule;
  std::vector<std::string> lines;
};

// A QSO's line of the log pages, with nr (4 characters) as its number.
std::string ContestLogLine(std::string_view nr, const QsoRecord& r);
// The own log's: the set-up's operator, QSOs 1..NextQso - 1.
PrintedLog OwnPrintedLog();

// Appends the whole layout of log to file: its QSO lines, the contest
// parameters, the tallies, PrintLogSettings() and the computer's date.
void WriteContestLog(std::string& file, const PrintedLog& log);
// Appends the whole layout to file: the log store's QSOs 1..NextQso - 1, the
// contest parameters, the tallies, PrintLogSettings() and the computer's
// date (the year of the title and the date above the signature).
void WriteContestLog(std::string& file);

// The dialog, then the file written atomically, then "Contest log OK ->
// NAME.FIL !" on the note line, or "Contest log not written: " and the
// reason (the earlier file stays). Esc at any prompt of the dialog leaves it
// with nothing written or shown. Returns whether the file was written.
bool PrintContestLog();
// The same for the log that build makes, written as name.
bool PrintContestLog(const std::string& name, PrintedLog (*build)());
