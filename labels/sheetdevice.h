// The label sheet as the label printer's third device, "SHEET (PDF)": the
// device menu entry's target and choice (which kind of sheet), Enter's print
// step (the label's lines join the sheet queue), and the F8 command that asks
// for the start cell and writes the queued labels as the log's name + ".PDF".
//
// Callers: the device table (printing.cpp) and the command loop. Foreground only.
#pragma once

#include <string>
#include <vector>

#include "labels/sheet.h"

namespace labels {

// The log's name with ".PDF" ("TEST.LOG" gives "TEST.PDF").
std::string SheetFileName();
// The kind of sheet in use, an entry of sheet::kSheets (A4 3 x 7 at start).
const sheet::Sheet& SheetInUse();
void SetSheetInUse(std::size_t index);

std::string SheetTarget();
// The device menu picked the sheet: the menu of sheets over it.
void SheetChosen();
// Enter with the sheet device: the label joins the queue.
void QueueForSheet(const std::vector<std::string>& lines);
// F8: asks for the start cell and writes the queued labels.
void WriteSheetCommand();

}  // namespace labels
