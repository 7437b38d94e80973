// Search and jump in the log; see search.h. Foreground only.
#include "logger/commands/search.h"

#include <optional>
#include <string>

#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "platform/console.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace {

constexpr int kMaxSearchText = 12;
constexpr int kMaxJumpText = 5;

// One step back through the log as the search makes it: on row 1 the window
// scrolls so that the new CurQso is its first line.
void SearchStepBack() {
  SetCurQso(static_cast<std::uint16_t>(CurQso() - 1));
  if (EntryRow() < 2)
    RedrawLogWindow(RedrawFrom::kTop);
  else
    SetEntryRow(EntryRow() - 1);
}

}  // namespace

bool SlotMatches(std::uint16_t n, std::string_view text) {
  const QsoRecord& slot = Slot(n);
  if (RemoveChar(slot.Nr.view(), ' ') == text) return true;
  return !text.empty() && slot.Call.view().find(text) != std::string_view::npos;
}

void SearchLog() {
  OpenPopup(22, 22, 50, 24, " SEARCH ", 11, 12);
  ClearWindow();
  SetTextColour(15);
  PlaceCursor(3, 1);
  const std::optional<std::string> typed = ReadLineOrEsc(kMaxSearchText);
  ClosePopup();
  SelectLogWindow();
  if (!typed) return;  // Esc: the entry line stays where it was
  const std::string text = UpperText(*typed);
  if (CurQso() > 1) {
    do {
      SearchStepBack();
    } while (CurQso() != 1 && !SlotMatches(CurQso(), text));
    FlushKeyboard();
  }
  SelectLogWindow();
}

void JumpToQso() {
  OpenPopup(23, 22, 41, 24, " JUMP TO ", 11, 12);
  ClearWindow();
  SetTextColour(15);
  PlaceCursor(3, 1);
  WriteText("QSO Nr : ");
  const std::optional<std::string> typed = ReadLineOrEsc(kMaxJumpText);
  ClosePopup();
  SelectLogWindow();
  if (!typed) return;
  const long n = WholeNumber(*typed).value_or(0);
  if (n < 1 || n >= NextQso()) return;
  SetCurQso(static_cast<std::uint16_t>(n));
  SetEntryRow(1);
  RedrawLogWindow(RedrawFrom::kTop);
  PlaceCursor(14, 1);
}
