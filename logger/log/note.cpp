// The note line (see note.h).
#include "logger/log/note.h"

#include "logger/log/logwindow.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"

namespace {
// Shows a short text in a one-row window cut to its size, then makes the log window current again.
constexpr int kNoteLeft = 14;
using namespace colour;
}  // namespace

void ShowNote(int row, std::string_view text) {
  const std::string_view cut = text.substr(0, kNoteMaxLength);
  const int n = static_cast<int>(cut.size());
  // The window is n + 2 columns wide; 35 characters end at column 50.
  SetTextWindow(kNoteLeft, row, n + kNoteLeft + 1, row);
  SetBackground(kMagenta);
  SetTextColour(kWhite);
  ClearWindow();
  WriteText(" " + UpperText(cut));
  SelectLogWindow();
}
