// The log window, its movements, search, preview and QSL marks; see
// logwindow.h. Foreground only.
#include "labels/logwindow.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "labels/labelstate.h"
#include "labels/layouts.h"
#include "labels/qslmemory.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// Shows a nine-row slice of the log and keeps it in step with CursorQso and CursorRow in the
// shared LabelState. Line, page, run and search movements all go through StepDown or StepUp, which
// change the QSO number first and then either move the cursor row or have RedrawRows rewrite the
// slice. The steps test no log bounds, so that is left to the code that starts a movement. Rows
// are drawn in window coordinates and current colours, so DrawLogWindow or the command loop must
// have selected the log window beforehand.
constexpr int kRows = 9;
using namespace colour;
// Pause between the steps of a run to the start or end, so a key can stop it.
constexpr int kRunStepMs = 10;
constexpr std::string_view kQslMark = "-";

// Writes text at (column, row) after blanking `blanked` columns from there;
// a control byte of a damaged record shows as its glyph and moves no cursor.
void PutField(int column, int row, int blanked, std::string_view text) {
  PlaceCursor(column, row);
  WriteText(std::string(static_cast<std::size_t>(blanked), ' '));
  PlaceCursor(column, row);
  WriteGlyphs(text);
}

// The QSO number goes up before the redraw because RedrawRows works out its rows from it. On row
// 9, going from QSO 20 to 21 keeps the row and shows QSOs 13 to 21.
void StepDown() {
  LabelState& s = State();
  ++s.CursorQso;
  if (s.CursorRow > kRows - 1)
    RedrawRows(Direction::kDown);
  else
    ++s.CursorRow;
}

// Callers make sure that CursorQso is above 1. On row 1 the row stays, and the new QSO becomes the
// top line of the redrawn slice.
void StepUp() {
  LabelState& s = State();
  --s.CursorQso;
  if (s.CursorRow < 2)
    RedrawRows(Direction::kUp);
  else
    --s.CursorRow;
}

void CursorToCall() { PlaceCursor(kCallColumn, State().CursorRow); }

}  // namespace

void ShowQsoRow(std::uint16_t k, int row) {
  const LabelState& s = State();
  // Tested before Qso(k) is reached, so a row number past the end of the log draws nothing.
  if (k < 1 || k > s.QsoCount) return;
  const QsoRecord& q = Qso(k);
  PutField(4, row, 5, q.Nr.view());
  PutField(11, row, 5, FormatDate(q.Date.view()));
  PutField(21, row, 5, q.Utc.view());
  // Blanking fifteen columns also wipes the triangle that MatchQso leaves behind a call of up to
  // fourteen characters.
  PutField(27, row, 15, q.Call.view());
  PutField(44, row, 4, q.Rs.view());
  PutField(49, row, 4, q.Rr.view());
  PutField(54, row, 5, q.Band.view());
  PutField(59, row, 4, q.Mode.view());
  PutField(65, row, 8, HasQslMark(k) ? "<--QSL" : "      ");
  // Written into video memory: the window's last column must not wrap it.
  PutString(73, row, HasEarlierLabel(k) ? "(QSL)" : "     ", TextAttribute());
}

void DrawLogWindow() {
  LabelState& s = State();
  SetTextWindow(1, 1, 80, 25);
  SetTextColour(kLightCyan);
  SetBackground(0);
  PlaceCursor(32, 1);
  WriteText(" " + s.LogFile.str() + " " + std::string(10, '\xcd'));
  SetTextWindow(2, 2, 78, 10);
  SetTextColour(kWhite);
  SetBackground(kGreen);
  ClearWindow();
  const std::uint16_t first =
      s.CursorQso > kRows - 1 ? static_cast<std::uint16_t>(s.CursorQso - (kRows - 1)) : 1;
  int row = 1;
  for (std::uint16_t k = first; k <= s.CursorQso && k >= 1; ++k) {
    ShowQsoRow(k, row);
    if (row <= kRows - 1) ++row;
  }
  // The cursor stands on the row of the QSO it acts on, for every log length
  // (eight QSOs too); an empty log leaves it on the first row.
  s.CursorRow = static_cast<std::uint8_t>(s.CursorQso >= first ? s.CursorQso - first + 1 : 1);
  // A cursor above the last row (a jump near the top of the log) has the
  // QSOs that follow it below.
  for (int r = s.CursorRow + 1, k = s.CursorQso + 1; r <= kRows && k <= s.QsoCount; ++r, ++k)
    ShowQsoRow(static_cast<std::uint16_t>(k), r);
  BiosSetCursorShape(30, 31);
}

void RedrawRows(Direction direction) {
  const LabelState& s = State();
  CursorHide();
  // Down puts the cursor's QSO on the last row, up puts it on the first. The sum is done in int,
  // so a result below 1 stays negative and the range test below skips it.
  const int first = direction == Direction::kDown ? s.CursorQso - (kRows - 1) : s.CursorQso;
  for (int row = 1; row <= kRows; ++row) {
    const int k = first + row - 1;
    if (k >= 1 && k <= s.QsoCount) ShowQsoRow(static_cast<std::uint16_t>(k), row);
  }
  BiosSetCursorShape(0, 31);
}

void LineDown() { StepDown(); }
void LineUp() { StepUp(); }

void PageDown() {
  const LabelState& s = State();
  int steps = 0;
  // The first step is taken without a test, so the caller must know that a later QSO exists. At
  // most nine steps follow each other: in a log of 40, QSO 5 leads to 14, but 38 stops at 40 after
  // two.
  do {
    StepDown();
  } while (s.CursorQso < s.QsoCount && ++steps < kRows);
  CursorToCall();
}

void PageUp() {
  const LabelState& s = State();
  int steps = 0;
  do {
    StepUp();
  } while (s.CursorQso > 1 && ++steps < kRows);
  CursorToCall();
}

void RunToEnd() {
  const LabelState& s = State();
  do {
    StepDown();
    // Drawing a row leaves the cursor behind the last field written, so it is put back on the call
    // before each pause.
    CursorToCall();
    Pause(kRunStepMs);
  } while (s.CursorQso < s.QsoCount && !KeyWaiting());
  // The key that stopped the run is thrown away here; otherwise the command loop would carry it
  // out as a command.
  FlushKeyboard();
}

void RunToStart() {
  const LabelState& s = State();
  do {
    StepUp();
    CursorToCall();
    Pause(kRunStepMs);
  } while (s.CursorQso > 1 && !KeyWaiting());
  FlushKeyboard();
}

// The triangle goes on CursorRow whatever k is, so k has to be the QSO under the cursor. The
// comparison is case-sensitive, and SearchBack passes text already in capitals.
bool MatchQso(std::uint16_t k, std::string_view text) {
  const LabelState& s = State();
  if (k < 1 || k > s.QsoCount) return false;
  // Only the first twelve characters count, although the search box takes up to sixteen.
  text = text.substr(0, 12);
  const QsoRecord& q = Qso(k);
  // An empty text is found nowhere, as a substring search of nothing finds nothing.
  const bool match = !text.empty() && (RemoveChar(q.Nr.view(), ' ') == text ||
                                       q.Call.view().find(text) != std::string_view::npos);
  if (match) {
    SetTextColour(kLightMagenta);
    PlaceCursor(kCallColumn + static_cast<int>(q.Call.length()), s.CursorRow);
    WriteChar(17);
    SetTextColour(kWhite);
  }
  return match;
}

void SearchBack(bool ask) {
  LabelState& s = State();
  if (ask) {
    OpenPopup(33, 15, 53, 17, " SEARCH ", 10, 11);
    ClearWindow();
    SetTextColour(kWhite);
    PlaceCursor(3, 1);
    const std::optional<std::string> typed = ReadLineOrEsc(16);
    ClosePopup();
    if (!typed) {  // Esc: no search, the cursor and the kept text stay
      CursorToCall();
      return;
    }
    s.SearchText = UpperText(*typed);
  }
  if (s.CursorQso > 1) {
    do {
      StepUp();
    } while (s.CursorQso != 1 && !MatchQso(s.CursorQso, s.SearchText.view()));
  }
  CursorToCall();
  FlushKeyboard();
}

void PreviewLabel(bool waiting) {
  const LabelState& s = State();
  if (s.CursorQso < 1 || s.CursorQso > s.QsoCount) return;
  const PreviewForm form = PreviewOf(Qso(s.CursorQso), s);
  // Read before the pop-up opens with its own colours, so that the label text appears in those the
  // caller has set.
  const std::uint8_t colours = TextAttribute();
  OpenPopup(form.x1, form.y1, form.x2, form.y2, form.title, kYellow, kLightMagenta);
  SetTextAttribute(colours);
  ClearWindow();
  for (std::size_t i = 0; i < form.lines.size(); ++i) {
    if (i + 1 == form.lines.size() && !form.last_line_ended)
      WriteText(form.lines[i]);
    else
      WriteLine(form.lines[i]);
  }
  // Without waiting the pop-up stays open, and the caller has to close it, as PrintCommand does.
  if (!waiting) return;
  ReadKeyCode();
  FlushKeyboard();
  ClosePopup();
}

void SetQslMark() {
  LabelState& s = State();
  if (s.CursorQso < 1 || s.CursorQso > s.QsoCount) return;
  // The mark is kept in the record, so later redraws of the row find it through HasQslMark; the
  // line below only updates the row on screen.
  Qso(s.CursorQso).Mult = kQslMark;
  PutField(65, s.CursorRow, 8, "<--QSL");
}

// Does no range check of its own, so k must be within 1..QsoCount.
bool HasQslMark(std::uint16_t k) { return Qso(k).Mult == kQslMark; }

}  // namespace labels
