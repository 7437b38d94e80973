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
// Program start and tests: the first sheet, no offsets, no damaged queue
// file seen.
void ResetSheetChoice();
// "1.5" -> 1.5: a number of millimetres within the offset's range, else none.
std::optional<double> OffsetFrom(std::string_view typed);

std::string SheetTarget();
// The device menu picked the sheet: the menu of sheets over it.
void SheetChosen();
// Enter with the sheet device: the label joins the queue's side file (one
// record in place of its end line, flushed to disk), then the queue in
// memory. False, with the failure shown and nothing queued, when the file
// cannot take it.
bool QueueForSheet(const std::vector<std::string>& lines);
// F8: asks for the start cell and writes the labels of the side file, which
// holds those of every label printer on this log; the side file is emptied
// once the sheet is in place. All of it under the side file's lock.
void WriteSheetCommand();

// The side file that keeps the queue across runs and label printers, the
// log's name + ".QSQ" (see sheet::QueueBytes), changed in place under its
// lock (platform/sharedfile.h).
std::string QueueFileName();
// When a log is read: the temporaries of interrupted rewrites of the queue
// and the sheet removed, then the queue from its side file, read in one go;
// none without one, and none, with the file left as it is, when the file is
// damaged (the next label queued then starts it anew). A file cut short
// gives its whole labels.
void LoadQueuedLabels();

}  // namespace labels
