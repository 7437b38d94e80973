// The log window: drawing and the moves through the log; see logwindow.h.
// Foreground only.
#include "logger/log/logwindow.h"

#include <array>
#include <string>

#include "logger/log/entryline.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "platform/console.h"
#include "platform/video.h"
#include "toolkit/window.h"

namespace {

constexpr int kFirstRow = 1, kLastRow = kLogWindowRows;

void BlankRow(int row) {
  PlaceCursor(1, row);
  ClearToLineEnd();
}

// A continuous scroll goes on while no key is pending, with a short pause per
// step so the operator sees it run and can stop it.
template <typename Step, typename AtEnd>
void ScrollUntilKey(Step step, AtEnd at_end) {
  // The step runs before the first test of the end, so the caller must make sure that one move is
  // possible.
  for (;;) {
    step();
    if (at_end() || KeyWaiting()) break;
    Pause(kScrollStepMs);
    if (KeyWaiting()) break;
  }
  FlushKeyboard();
}

// What the re-edit mark has done: the QSO it marks (0 none), and the cells
// of the note row that its note covered, with the note as it was drawn.
constexpr int kNoteCells = kNoteMaxLength + 2;
constexpr int kNoteColumn = 14;
struct EditMark {
  std::uint16_t qso = 0;
  bool note = false;
  std::array<std::uint16_t, kNoteCells> under{};
  std::array<std::uint16_t, kNoteCells> drawn{};
};
// The window's state: the entry line's row and the re-edit mark.
struct LogWindowState {
  int entry_row = 1;
  EditMark mark;
};
LogWindowState g_window;

std::array<std::uint16_t, kNoteCells> NoteCells() {
  std::array<std::uint16_t, kNoteCells> cells{};
  for (int i = 0; i < kNoteCells; ++i)
    cells[static_cast<std::size_t>(i)] = video::Cell(kNoteColumn - 1 + i, kNoteRow - 1);
  return cells;
}

// Every cell of the window with background from gets background to.
void Recolour(int row, int from, int to) {
  for (int col = kLogWindowLeft - 1; col < kLogWindowRight; ++col) {
    const int r = kLogWindowTop - 1 + row - 1;
    const std::uint16_t cell = video::Cell(col, r);
    const int attr = cell >> 8;
    if (from >= 0 && ((attr >> 4) & 7) != from) continue;
    const int recoloured = (attr & 0x8F) | to << 4;
    if (recoloured != attr)
      video::SetCell(col, r, static_cast<std::uint16_t>((cell & 0xFF) | recoloured << 8));
  }
}

}  // namespace

std::string ReEditNote(std::uint16_t n) { return "Editing QSO " + std::to_string(n) + ", Ctrl-End: new QSO"; }

void MarkEntryLine() {
  const bool logged = CurQso() < NextQso();
  // A scroll may have moved the marked row: every row is looked at.
  for (int row = kFirstRow; row <= kLastRow; ++row)
    if (!logged || row != g_window.entry_row) Recolour(row, kReEditBackground, kLogBackground);
  if (logged) Recolour(g_window.entry_row, -1, kReEditBackground);
  const std::uint16_t marked = logged ? CurQso() : 0;
  if (marked == g_window.mark.qso) return;
  const int x = CursorX(), y = CursorY();
  const std::uint8_t attr = TextAttribute();
  if (g_window.mark.note && NoteCells() == g_window.mark.drawn)
    for (int i = 0; i < kNoteCells; ++i)
      video::SetCell(kNoteColumn - 1 + i, kNoteRow - 1, g_window.mark.under[static_cast<std::size_t>(i)]);
  g_window.mark.note = false;
  if (logged) {
    const std::array<std::uint16_t, kNoteCells> under = NoteCells();
    // As wide as a note gets, so no tail of what the row held shows beside it.
    std::string note = ReEditNote(marked);
    note.resize(static_cast<std::size_t>(kNoteMaxLength), ' ');
    ShowNote(kNoteRow, note);
    g_window.mark.under = under;
    g_window.mark.drawn = NoteCells();
    g_window.mark.note = true;
  }
  g_window.mark.qso = marked;
  SelectLogWindow();
  SetTextAttribute(attr);
  PlaceCursor(x, y);
}

void ResetLogWindow() { g_window = {}; }

void SelectLogWindow() {
  SetTextWindow(kLogWindowLeft, kLogWindowTop, kLogWindowRight, kLogWindowBottom);
  SetBackground(kLogBackground);
  SetTextColour(kLogTextColour);
}

int& EntryRow() { return g_window.entry_row; }
void SetEntryRow(int row) { g_window.entry_row = row; }

void ShowField(int column, int row, int width, std::string_view text) {
  PlaceCursor(column, row);
  WriteText(std::string(static_cast<std::size_t>(width + 1), ' '));
  PlaceCursor(column, row);
  WriteGlyphs(text);  // a damaged record's bytes never move the cursor
}

void ShowLogLine(std::uint16_t n, int row) {
  if (!SlotExists(n)) {
    BlankRow(row);
    return;
  }
  const QsoRecord& r = Slot(n);
  ShowField(logcol::kNr, row, 4, r.Nr.view());
  ShowField(logcol::kUtc, row, 4, r.Utc.view());
  ShowField(logcol::kCall, row, 14, r.Call.view());
  ShowField(logcol::kBand, row, 3, r.Band.view());
  ShowField(logcol::kRs, row, 3, r.Rs.view());
  ShowField(logcol::kRr, row, 3, r.Rr.view());
  ShowField(logcol::kProv, row, 2, r.Prov.view());
  ShowField(logcol::kMode, row, 3, r.Mode.view());
  // A line not logged yet has no points until its call is checked: a 0 there
  // would read as a duplicate on the entry line of a resumed contest.
  if (n >= NextQso()) {
    ShowField(logcol::kPoints, row, 1, "");
  } else {
    PlaceCursor(logcol::kPoints, row);
    WriteText(std::to_string(r.Points));
  }
  ShowField(logcol::kMult, row, 2, r.Mult.view());
}

void RedrawLogWindow(RedrawFrom from) {
  SetCursorShape(kHiddenCursor);
  const int cur = CurQso();
  if (from == RedrawFrom::kTop) {
    for (int row = kFirstRow; row <= kLastRow; ++row)
      ShowLogLine(static_cast<std::uint16_t>(cur + row - 1), row);
  } else if (cur >= kLastRow) {
    for (int row = kFirstRow; row <= kLastRow; ++row)
      ShowLogLine(static_cast<std::uint16_t>(cur - kLastRow + row), row);
  }
  ShowEditCursor();
}

void DrawLastQsos() {
  const int k = CurQso();
  g_window.entry_row = 1;
  int row = 1;
  const int first = k > 7 ? k - 7 : 1;
  for (int i = first; i <= k + 1; ++i) {
    ShowLogLine(static_cast<std::uint16_t>(i), row);
    if (row <= 7) {
      ++row;
      ++g_window.entry_row;
    } else {
      WriteLine();  // on the last row: the window scrolls up one row
    }
  }
  --g_window.entry_row;
  SetCurQso(NextQso());
}

void StepBack() {
  SetCurQso(static_cast<std::uint16_t>(CurQso() - 1));
  if (g_window.entry_row < 2)
    RedrawLogWindow(RedrawFrom::kTop);
  else
    --g_window.entry_row;
}

void StepForward() {
  SetCurQso(static_cast<std::uint16_t>(CurQso() + 1));
  if (g_window.entry_row > 7)
    RedrawLogWindow(RedrawFrom::kBottom);
  else
    ++g_window.entry_row;
}

void PageBack() {
  for (int steps = 0; steps < kLogWindowRows && CurQso() > 1; ++steps) StepBack();
}

void PageForward() {
  for (int steps = 0; steps < kLogWindowRows && CurQso() < NextQso(); ++steps) StepForward();
}

void ScrollToFirst() {
  ScrollUntilKey(StepBack, [] { return CurQso() <= 1; });
}

void ScrollToLast() {
  ScrollUntilKey(StepForward, [] { return CurQso() >= NextQso(); });
}

void JumpToFirst() {
  if (NextQso() < 8) return;
  SetCurQso(1);
  g_window.entry_row = kFirstRow;
  RedrawLogWindow(RedrawFrom::kTop);
  PlaceCursor(logcol::kCall, kFirstRow);
}

void JumpToLast() {
  if (NextQso() < 8) return;
  SetCurQso(NextQso());
  g_window.entry_row = kLastRow;
  RedrawLogWindow(RedrawFrom::kBottom);
  PlaceCursor(logcol::kCall, kLastRow);
}
