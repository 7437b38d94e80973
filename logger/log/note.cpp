// The note line (see note.h).
#include "logger/log/note.h"

#include <cerrno>

#include "logger/log/logwindow.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"

namespace {
// Draws the one-row note and turns a file failure into the words that end it. g_note carries row
// and width from one ShowNote to the next, so leftovers can be painted over. ShowNoteInDialog
// wraps ShowNote and puts the caller's screen state back.
constexpr int kNoteLeft = 14;
using namespace colour;

// Where the last note stands, so that a shorter one leaves none of it behind.
struct NoteState {
  int row = 0;
  int width = 0;
};
NoteState g_note;

struct ReasonRow {
  int sys_errno;
  std::string_view words;
};

// The failures an operator can do something about.
constexpr ReasonRow kReasons[] = {
    {ENOSPC, "disk full"}, {EDQUOT, "disk full"}, {EFBIG, "too large"},  {EROFS, "read-only"},
    {EACCES, "no access"}, {EPERM, "no access"},  {EISDIR, "no access"}, {EIO, "disk error"},
    {ENODEV, "disk gone"}, {ENXIO, "disk gone"},  {ENOENT, "disk gone"},
};

// Stops the build when a table entry outgrows 10 characters; the fallback "error N" is not
// covered.
constexpr bool ReasonsFitTheNote() {
  for (const ReasonRow& row : kReasons)
    if (row.words.size() > 10) return false;
  return true;
}
static_assert(ReasonsFitTheNote());
}  // namespace

std::string NoteReason(const FileFailure& failure) {
  // A refusal outranks the error number, which counts only when the refusal text is empty.
  if (!failure.refusal.empty())
    return failure.refusal.find("link") != std::string::npos ? "bad link" : "not a file";
  for (const ReasonRow& row : kReasons)
    if (row.sys_errno == failure.sys_errno) return std::string(row.words);
  return "error " + std::to_string(failure.dos_error);
}

void ShowNote(int row, std::string_view text) {
  const std::string_view cut = text.substr(0, kNoteMaxLength);
  const int n = static_cast<int>(cut.size());
  // After a note of 20 characters (columns 14 to 35), one of 5 covers 14 to 20 and this clears 21
  // to 35. A note left on another row stays.
  if (g_note.row == row && g_note.width > n + 2) {
    // The rest of the earlier note goes back to the lower area's blue.
    SetTextWindow(kNoteLeft + n + 2, row, kNoteLeft + g_note.width - 1, row);
    SetBackground(kBlue);
    SetTextColour(kWhite);
    ClearWindow();
  }
  SetTextWindow(kNoteLeft, row, n + kNoteLeft + 1, row);
  SetBackground(kMagenta);
  SetTextColour(kWhite);
  ClearWindow();
  WriteText(" " + UpperText(cut));
  g_note = {row, n + 2};
  SelectLogWindow();
}

void ShowNoteInDialog(std::string_view text) {
  // Read before ShowNote, which leaves the log window selected.
  const int left = WindowLeft(), top = WindowTop(), right = WindowRight(), bottom = WindowBottom();
  const int x = CursorX(), y = CursorY();
  const std::uint8_t attr = TextAttribute();
  ShowNote(kNoteRow, text);
  SetTextWindow(left, top, right, bottom);
  SetTextAttribute(attr);
  PlaceCursor(x, y);
}

void ResetNote() { g_note = {}; }
