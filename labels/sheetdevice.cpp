// The sheet device of the label printer; see sheetdevice.h. Foreground only.
#include "labels/sheetdevice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "labels/labelstate.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/printer.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// The sheet chosen, and each sheet's print offset.
struct SheetChoice {
  std::size_t sheet = 0;
  std::array<sheet::PrintOffset, sheet::kSheets.size()> offsets{};
};
SheetChoice g_choice;
std::size_t& g_sheet = g_choice.sheet;

using namespace colour;
constexpr std::uint8_t kEntryAttr = 15, kLetterAttr = 11, kMenuMask = 64;

void Beep(int hz, int ms) {
  ToneOn(hz);
  Pause(ms);
  ToneOff();
}

// "12" gives 12; anything that is not a whole number 0.
int NumberIn(const std::string& text) {
  int n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// The report of a written sheet, waiting for Esc. With a print queue as the
// printer, P sends the PDF there as a normal job first.
void DoneBox(const std::string& message, const std::string& pdf) {
  const std::string queue = printer::QueueName(State().PrinterPort);
  const std::string offer = queue.empty() ? "" : "P prints it on " + queue + ",  ";
  const int width = static_cast<int>(std::max(message.size(), offer.size() + 10)) + 6;
  const int x1 = 40 - width / 2;
  OpenPopup(x1, 12, x1 + width, 15, " SHEET ", 11, 15);
  SetBackground(kBlue);
  ClearWindow();
  SetTextColour(15);
  PlaceCursor(3, 1);
  WriteText(message);
  PlaceCursor(3, 2);
  WriteText(offer + "ESC.");
  for (;;) {
    const std::uint16_t key = ReadKeyCode();
    if (key == 27) break;
    if (queue.empty() || (key != 'P' && key != 'p')) continue;
    std::string error;
    const bool sent = printer::PrintDocument(State().PrinterPort, pdf, &error);
    PlaceCursor(3, 2);
    ClearToLineEnd();
    WriteText(sent ? "Sent to " + queue + ".  ESC."
                   : error.substr(0, static_cast<std::size_t>(width - 12)) + "  ESC.");
    Beep(sent ? 400 : 200, 200);
  }
  ClosePopup();
}

// The queue to its side file; a failure is shown, the queue in memory stays.
void SaveQueue() {
  const std::string name = QueueFileName();
  if (const std::optional<FileFailure> failed = TryReplaceFile(name, sheet::QueueBytes()))
    ErrorBox(" " + name + ": " + failed->operation + ": " + std::strerror(failed->sys_errno) + " - ");
}

}  // namespace

std::string QueueFileName() {
  const std::string log = State().LogFile.str();
  return log.substr(0, log.find('.')) + ".QSQ";
}

void LoadQueuedLabels() {
  sheet::ClearQueue();
  const std::string name = QueueFileName();
  if (State().LogFile.empty() || !FileExists(name)) return;
  RecordFile file(1);
  file.OpenRead(name);
  std::string bytes(file.Size(), '\0');
  for (char& c : bytes) file.Read(&c);
  file.Close();
  sheet::SetQueueFromBytes(bytes);
}

std::string SheetFileName() {
  const std::string log = State().LogFile.str();
  return log.substr(0, log.find('.')) + ".PDF";
}

namespace {
std::size_t SheetIndex() { return g_sheet < sheet::kSheets.size() ? g_sheet : 0; }
}  // namespace

const sheet::Sheet& SheetInUse() { return sheet::kSheets[SheetIndex()]; }
void SetSheetInUse(std::size_t index) { g_sheet = index < sheet::kSheets.size() ? index : 0; }

std::string SheetTarget() { return SheetFileName(); }

sheet::PrintOffset OffsetInUse() { return g_choice.offsets[SheetIndex()]; }
void SetOffsetInUse(sheet::PrintOffset offset) { g_choice.offsets[SheetIndex()] = offset; }
void ResetSheetChoice() { g_choice = {}; }

std::optional<double> OffsetFrom(std::string_view typed) {
  std::string text(typed);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  text.erase(0, text.find_first_not_of(' '));
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const double mm = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !(mm >= -sheet::kMaxOffsetMm && mm <= sheet::kMaxOffsetMm))
    return std::nullopt;
  return mm;
}

namespace {

std::string MmText(double mm) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.1f", mm);
  return buf;
}

// One offset field; Esc or a refused value keeps the old one.
double AskOffset(int row, std::string_view label, double now) {
  PlaceCursor(2, row);
  WriteText(label);
  std::string typed;
  for (;;) {
    LineInput(typed, 22, row, 5, MmText(now));
    if (typed.empty()) return now;  // Esc
    if (const std::optional<double> mm = OffsetFrom(typed)) return *mm;
    Beep(200, 100);
  }
}

// The print offset of the chosen sheet, in a box below the sheet menu.
void AskPrintOffset() {
  SetBackground(0);
  OpenPopup(45, 16, 79, 20, " PRINT OFFSET mm ", 11, 15);
  ClearWindow();
  SetTextColour(15);
  sheet::PrintOffset o = OffsetInUse();
  PlaceCursor(2, 3);
  WriteText("-20..20, 0 0: the sheet's own");
  o.x_mm = AskOffset(1, "x (+ to the right) :", o.x_mm);
  o.y_mm = AskOffset(2, "y (+ down)         :", o.y_mm);
  SetOffsetInUse(o);
  ClosePopup();
}

}  // namespace

void SheetChosen() {
  SetBackground(0);
  constexpr int kWidth = 34;
  const int rows = static_cast<int>(sheet::kSheets.size());
  OpenPopup(79 - kWidth, 16, 79, 17 + rows, " SHEET ", 11, 15);
  ClearWindow();
  std::string letters;
  for (int i = 0; i < rows; ++i) {
    letters += static_cast<char>('A' + i);
    PutHotkeyLabel(
        3, i + 1,
        std::string(1, letters.back()) + ". " + std::string(sheet::kSheets[static_cast<std::size_t>(i)].name),
        kEntryAttr, kLetterAttr);
  }
  SetSheetInUse(MenuChoiceKeep(2, 1, kWidth - 1, rows, static_cast<int>(g_sheet), kMenuMask, letters));
  ClosePopup();
  AskPrintOffset();
}

void QueueForSheet(const std::vector<std::string>& lines) {
  sheet::QueueLabel(lines);
  SaveQueue();
  Beep(400, 200);
}

void WriteSheetCommand() {
  const std::size_t queued = sheet::QueuedLabels();
  if (queued == 0) {
    ErrorBox(" No labels queued for the sheet - ");
    return;
  }
  const sheet::Sheet& s = SheetInUse();
  const int cells = sheet::CellsOf(s);
  SetBackground(0);
  OpenPopup(20, 14, 60, 18, " SHEET ", 11, 15);
  SetBackground(kBlue);
  ClearWindow();
  SetTextColour(15);
  PlaceCursor(2, 1);
  WriteText(std::string(s.name) + ", " + std::to_string(queued) + (queued == 1 ? " label" : " labels"));
  PlaceCursor(2, 2);
  WriteText("Start at cell (1.." + std::to_string(cells) + ") :");
  int start = 0;
  for (;;) {
    std::string typed;
    LineInput(typed, 27, 2, 2, "1");
    if (typed.empty()) break;  // Esc: nothing written, the queue stays
    start = NumberIn(typed);
    if (start >= 1 && start <= cells) break;
    start = 0;
    Beep(200, 100);
  }
  ClosePopup();
  if (start == 0) return;
  const std::string name = SheetFileName();
  const sheet::WriteResult r = sheet::WriteSheet(sheet::Shifted(s, OffsetInUse()), start, name);
  if (!r.ok) {
    ErrorBox(" " + name + ": " + r.problem + " - ");
    return;
  }
  SaveQueue();
  DoneBox(name + ": " + std::to_string(r.labels) + (r.labels == 1 ? " label on " : " labels on ") +
              std::to_string(r.pages) + (r.pages == 1 ? " page" : " pages"),
          r.pdf);
}

}  // namespace labels
