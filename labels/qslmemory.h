// Labels remembered across runs. The QSL marks of the log window live in
// memory only, so every label printed, queued for the sheet or filed is also
// appended to a side file, the log's name + ".QSM" (never the log itself),
// one line per label: QSO number, call, date, time and device, blanks between
// them ("4 PE2BB 060626 1215 FILE"), CR LF, flushed to disk at once, under
// the file's lock (two label printers may share a log). A line that cannot
// be written gets a box; the program goes on.
//
// When a log is read, the QSOs named there get a mark of their own, "(QSL)"
// in the log window's last free columns, apart from this run's "<--QSL". A
// line counts only when the log's QSO of that number has the same call, date
// and time, so a line of a QSO the log no longer has is ignored. F9 goes to
// the next QSO without a label (neither mark), after the cursor, from the
// start again after the last.
//
// Callers: the log reader, the print command, the log window, the command
// loop. Foreground only.
#pragma once

#include <cstdint>
#include <string>

namespace labels {

std::string QsmFileName();  // "VARN.LOG" gives "VARN.QSM"

// The marks of the current log from its side file (none without one).
void LoadRememberedLabels();
// A label of QSO k went to device (kDevicePrinter, kDeviceFile, kDeviceSheet).
void RememberLabel(std::uint16_t k, std::uint8_t device);
// QSO k had a label in an earlier run.
bool HasEarlierLabel(std::uint16_t k);
// Program start and tests: no marks read.
void ResetQslMemory();

// The next QSO after the cursor without a label, from QSO 1 again after the
// last; 0 when every QSO has one.
std::uint16_t NextWithoutLabel();
// F9: the cursor to that QSO (the window drawn anew); a beep when there is none.
void JumpToNextWithoutLabel();

}  // namespace labels
