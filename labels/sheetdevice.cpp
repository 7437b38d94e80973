// The sheet device of the label printer; see sheetdevice.h. Foreground only.
#include "labels/sheetdevice.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "labels/labelstate.h"
#include "labels/messagebox.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/printer.h"
#include "platform/sharedfile.h"
#include "toolkit/colours.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// The sheet chosen, each sheet's print offset, and whether the last read of
// the queue's file found it damaged.
struct SheetChoice {
  std::size_t sheet = 0;
  std::array<sheet::PrintOffset, sheet::kSheets.size()> offsets{};
  bool queue_file_damaged = false;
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
  // The number must reach the end of the text: "12a", an empty text and a number too large for int
  // give 0. "-3" does give -3, which the caller's range check turns down.
  return ec == std::errc() && end == text.data() + text.size() ? n : 0;
}

// The report of a written sheet, waiting for Esc. With a print queue as the
// printer, P sends the PDF there as a normal job first; why a job failed is
// shown whole, over as many lines as it takes.
void DoneBox(const std::string& message, const std::string& pdf) {
  constexpr std::uint8_t kText = kBlue << 4 | 15;
  const std::string queue = printer::QueueName(State().PrinterPort);
  const std::string offer = queue.empty() ? "" : "P prints it on " + queue + ",";
  OpenLinesBox(" SHEET ", {message, offer}, kText, 11, 15);
  for (;;) {
    const std::uint16_t key = ReadKeyCode();
    if (key == 27) break;
    if (queue.empty() || (key != 'P' && key != 'p')) continue;
    std::string error;
    const bool sent = printer::PrintDocument(State().PrinterPort, pdf, &error);
    ClosePopup();
    OpenLinesBox(" SHEET ", {message, sent ? "Sent to " + queue + "." : error}, kText, 11, 15);
    Beep(sent ? 400 : 200, 200);
  }
  ClosePopup();
}

// The queue's side file read in one go, under its lock; nullopt (with the
// failure shown) when it cannot be read. No file is an empty queue.
std::optional<sheet::QueueContents> ReadQueueFile(std::string_view consequence) {
  const std::string name = QueueFileName();
  sheet::QueueContents none;
  none.state = sheet::QueueState::kWhole;
  if (!FileExists(name)) return none;
  std::string bytes;
  if (const std::optional<FileFailure> failed = platform::SharedFile::ReadWhole(name, bytes)) {
    FileErrorBox(name, *failed, consequence);
    return std::nullopt;
  }
  return sheet::ParseQueue(bytes);
}

// Where the next label goes in the open queue file, and what comes before it:
// in place of the "END" of a whole file (its last bytes, so only they are
// read), after the whole labels of a file cut short, and in place of all of
// a damaged file.
std::optional<FileFailure> AppendToQueueFile(platform::SharedFile& file, const std::string& label) {
  const std::uint64_t size = file.Size();
  const std::size_t end = sheet::kQueueEnd.size();
  std::string tail;
  if (!g_choice.queue_file_damaged && size >= sheet::kQueueHeader.size() + end) {
    if (auto failed = file.Read(size - end, end, tail)) return failed;
    if (tail == sheet::kQueueEnd) return file.ReplaceTail(size - end, label + std::string(sheet::kQueueEnd));
  }
  std::string bytes;
  if (auto failed = file.ReadAll(bytes)) return failed;
  const sheet::QueueContents c = sheet::ParseQueue(bytes);
  const bool fresh = c.state == sheet::QueueState::kDamaged || c.whole_end == 0;
  const std::string start = fresh ? std::string(sheet::kQueueHeader) : "";
  auto failed = file.ReplaceTail(fresh ? 0 : c.whole_end, start + label + std::string(sheet::kQueueEnd));
  if (!failed) g_choice.queue_file_damaged = false;
  return failed;
}

}  // namespace

std::string QueueFileName() {
  const std::string log = State().LogFile.str();
  // A log name without a dot is taken whole: find returns npos, and substr then runs to the end.
  return log.substr(0, log.find('.')) + ".QSQ";
}

void LoadQueuedLabels() {
  sheet::ClearQueue();
  g_choice.queue_file_damaged = false;
  if (State().LogFile.empty()) return;
  const std::string name = QueueFileName();
  // The temporaries of interrupted rewrites, while this holds the queue's lock
  // (an F8 in another label printer holds it while it writes the sheet).
  platform::SharedFile lock;
  if (FileExists(name)) lock.OpenForReading(name);
  const std::string log = State().LogFile.str();
  const std::string stem = log.substr(0, log.find('.'));
  RemoveStaleRewrites(stem, "QSQ", 0);
  RemoveStaleRewrites(stem, "PDF", 0);
  lock.Close();
  std::optional<sheet::QueueContents> c = ReadQueueFile("no labels are queued from it");
  if (!c) return;
  g_choice.queue_file_damaged = c->state == sheet::QueueState::kDamaged;
  sheet::SetQueue(std::move(c->labels));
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
  WriteText("-20..20; 0 0: sheet's margins");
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

bool QueueForSheet(const std::vector<std::string>& lines) {
  const std::string name = QueueFileName();
  platform::SharedFile file;
  std::optional<FileFailure> failed = file.OpenForUpdate(name);
  if (!failed) failed = AppendToQueueFile(file, sheet::LabelBytes(lines));
  file.Close();
  if (failed) {
    FileErrorBox(name, *failed, "the label is not queued");
    return false;
  }
  sheet::QueueLabel(lines);
  Beep(400, 200);
  return true;
}

void WriteSheetCommand() {
  // The labels every label printer of this log queued.
  std::optional<sheet::QueueContents> queued_now = ReadQueueFile("no sheet is written");
  if (!queued_now) return;
  const std::size_t queued = queued_now->labels.size();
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
  // Under the queue's lock: the queue as it is now (another label printer may
  // have added to it meanwhile), the sheet, then the queue emptied.
  const std::string queue_name = QueueFileName();
  platform::SharedFile file;
  std::string bytes;
  std::optional<FileFailure> failed = file.OpenForUpdate(queue_name);
  if (!failed) failed = file.ReadAll(bytes);
  if (failed) {
    file.Close();
    FileErrorBox(queue_name, *failed, "no sheet is written");
    return;
  }
  sheet::QueueContents c = sheet::ParseQueue(bytes);
  sheet::SetQueue(std::move(c.labels));
  const std::string name = SheetFileName();
  const sheet::WriteResult r = sheet::WriteSheet(sheet::Shifted(s, OffsetInUse()), start, name);
  if (!r.ok) {
    file.Close();
    ErrorLinesBox({name + ": " + r.problem, "No sheet is written; the labels stay queued."});
    return;
  }
  failed = file.ReplaceTail(0, std::string(sheet::kQueueHeader) + std::string(sheet::kQueueEnd));
  file.Close();
  if (failed) {
    FileErrorBox(queue_name, *failed, "its labels stay queued although they are on the sheet");
    sheet::SetQueue({});
  }
  DoneBox(name + ": " + std::to_string(r.labels) + (r.labels == 1 ? " label on " : " labels on ") +
              std::to_string(r.pages) + (r.pages == 1 ? " page" : " pages"),
          r.pdf);
}

}  // namespace labels
