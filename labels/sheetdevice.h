// The label sheet as the label printer's third device, "SHEET (PDF)": the
// device menu entry's target and choice (which kind of sheet), Enter's print
// step (the label's lines join the sheet queue), and the F8 command that asks
// for the start cell and writes the queued labels as the log's name + ".PDF".
//
// Callers: the device table (printing.cpp) and the command loop. Foreground only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/sheet.h"

namespace labels {

// The log's name with ".PDF" ("TEST.LOG" gives "TEST.PDF").
std::string SheetFileName();
// The kind of sheet in use, an entry of sheet::kSheets (A4 3 x 7 at start).
const sheet::Sheet& SheetInUse();
void SetSheetInUse(std::size_t index);
// The print offset of the sheet in use; each kind of sheet keeps its own for
// the run, asked for right after the sheet is chosen (0, 0 at start).
sheet::PrintOffset OffsetInUse();
void SetOffsetInUse(sheet::PrintOffset offset);
// Program start and tests: the first sheet, no offsets.
void ResetSheetChoice();
// "1.5" -> 1.5: a number of millimetres within the offset's range, else none.
std::optional<double> OffsetFrom(std::string_view typed);

std::string SheetTarget();
// The device menu picked the sheet: the menu of sheets over it.
void SheetChosen();
// Enter with the sheet device: the label joins the queue, and the queue is
// rewritten to its side file.
void QueueForSheet(const std::vector<std::string>& lines);
// F8: asks for the start cell and writes the queued labels; the side file is
// emptied once the sheet is in place.
void WriteSheetCommand();

// The side file that keeps the queue across runs, the log's name + ".QSQ"
// (see sheet::QueueBytes), rewritten atomically with every change.
std::string QueueFileName();
// When a log is read: its queue from its side file; none without one, and
// none, with the file left as it is, when the file is damaged.
void LoadQueuedLabels();

}  // namespace labels
