// QSL labels on sheets of self-adhesive labels, written as a PDF that any
// printer prints: a table of common sheets with their geometry in
// millimetres, a queue of labels (each a list of text lines, code page 437
// as the label layouts make them), and the writer, which sets the queued
// labels one per cell, row by row, from a start cell the operator chooses
// (so a half-used sheet can be used up), in a monospace font sized so that
// every line of a label fits its cell.
//
// The PDF is made with cairo's PDF surface and written as one atomic rewrite
// (a temporary file in the same folder, renamed over the old one): never half
// a file. A queue that is empty writes nothing.
//
// Foreground only.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheet {

// One kind of label sheet. Every length in millimetres; the first label's
// top left corner is at (left, top) from the page's top left corner, the
// next one to the right pitch_x further, the next row pitch_y lower.
struct Sheet {
  std::string_view name;  // as the menu shows it
  double page_width, page_height;
  int columns, rows;
  double label_width, label_height;
  double left, top;
  double pitch_x, pitch_y;
};

constexpr double kA4Width = 210.0, kA4Height = 297.0;
constexpr double kLetterWidth = 215.9, kLetterHeight = 279.4;

constexpr std::array<Sheet, 4> kSheets = {{
    {"A4 3 x 7  70 x 42.3", kA4Width, kA4Height, 3, 7, 70.0, 42.3, 0.0, 0.45, 70.0, 42.3},
    {"A4 3 x 7  63.5 x 38.1", kA4Width, kA4Height, 3, 7, 63.5, 38.1, 7.2, 15.15, 66.0, 38.1},
    {"A4 3 x 8  70 x 36", kA4Width, kA4Height, 3, 8, 70.0, 36.0, 0.0, 4.5, 70.0, 36.0},
    {"Letter 3 x 10  66.7 x 25.4", kLetterWidth, kLetterHeight, 3, 10, 66.675, 25.4, 4.7625, 12.7, 69.85,
     25.4},
}};

// Every label lies on its page and labels never overlap.
constexpr bool FitsItsPage(const Sheet& s) {
  const double right = s.left + (s.columns - 1) * s.pitch_x + s.label_width;
  const double bottom = s.top + (s.rows - 1) * s.pitch_y + s.label_height;
  return s.columns > 0 && s.rows > 0 && s.left >= 0 && s.top >= 0 && right <= s.page_width + 1e-9 &&
         bottom <= s.page_height + 1e-9 && s.pitch_x >= s.label_width && s.pitch_y >= s.label_height;
}
constexpr bool AllSheetsFit() {
  for (const Sheet& s : kSheets)
    if (!FitsItsPage(s)) return false;
  return true;
}
static_assert(AllSheetsFit(), "a sheet whose labels leave the page or overlap");

constexpr int CellsOf(const Sheet& s) { return s.columns * s.rows; }

// Where a printer puts the page differs from printer to printer, and many
// clip near the edge: every label moves by this offset, in millimetres (x to
// the right, y down). 0, 0 keeps the sheet's own margins.
struct PrintOffset {
  double x_mm = 0.0, y_mm = 0.0;
  bool operator==(const PrintOffset&) const = default;
};
constexpr double kMaxOffsetMm = 20.0;  // either way
// The sheet with its first label moved by the offset.
constexpr Sheet Shifted(Sheet s, PrintOffset o) {
  s.left += o.x_mm;
  s.top += o.y_mm;
  return s;
}

// A rectangle on the page, in PDF points (1/72 inch) from the top left corner.
struct Box {
  double x, y, width, height;
};
constexpr double kPointsPerMm = 72.0 / 25.4;
// Cell 1..CellsOf(s), counted row by row from the top left.
Box CellBox(const Sheet& s, int cell);
// The part of a cell the text may use: the cell less a margin on each side.
Box TextBox(const Sheet& s, int cell);
constexpr double kInnerMarginMm = 2.5;

// The queue of labels waiting for the sheet.
void QueueLabel(std::vector<std::string> lines);
std::size_t QueuedLabels();
void ClearQueue();

// The queue as the bytes of its side file, so that labels queued but not yet
// written survive a quit: a first line "MORLIK-QSL SHEET QUEUE", then per
// label "LABEL n" and its n lines, each as its length, a blank and its bytes,
// and a last line "END"; CR LF after each line. A label joins the file as
// LabelBytes in the place of its "END" line, which follows it again.
std::string QueueBytes();
constexpr std::string_view kQueueHeader = "MORLIK-QSL SHEET QUEUE\r\n";
constexpr std::string_view kQueueEnd = "END\r\n";
std::string LabelBytes(const std::vector<std::string>& lines);

// What such bytes hold. A file cut short (a write that did not end: the
// bytes stop inside a label or before "END") still gives its whole labels;
// any other fault makes the file damaged, with no labels.
enum class QueueState { kWhole, kCutShort, kDamaged };
struct QueueContents {
  QueueState state = QueueState::kDamaged;
  std::vector<std::vector<std::string>> labels;
  // The bytes of the header and the whole labels: where the next label goes
  // in a file that is not whole (0 when not even the header is whole).
  std::size_t whole_end = 0;
};
QueueContents ParseQueue(std::string_view bytes);
// Puts the labels of such bytes in the queue's place (none when they are
// damaged); false unless the bytes are a whole file.
bool SetQueueFromBytes(std::string_view bytes);
// The queue in memory replaced by these labels.
void SetQueue(std::vector<std::vector<std::string>> labels);

// How many pages the queued labels take from start_cell on.
int PagesFor(const Sheet& s, int start_cell, std::size_t labels);

struct WriteResult {
  bool ok = false;
  int pages = 0;
  std::size_t labels = 0;
  std::string problem;  // why nothing was written
  std::string pdf;      // the bytes written
};

// Writes the queued labels as the PDF file name (a plain name in the current
// folder) on sheet s from start_cell (1..CellsOf(s)); the queue is emptied
// when the file is in place. An empty queue writes nothing (ok false, problem
// "no labels queued").
WriteResult WriteSheet(const Sheet& s, int start_cell, std::string_view name);

// The PDF's bytes for the given labels (the writer's work without the file).
std::optional<std::string> SheetPdf(const Sheet& s, int start_cell,
                                    const std::vector<std::vector<std::string>>& labels);

// The monospace font the labels are set in.
constexpr const char* kFontFamily = "DejaVu Sans Mono";

}  // namespace sheet
