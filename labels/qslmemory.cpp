// Labels remembered across runs; see qslmemory.h. Foreground only.
#include "labels/qslmemory.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "labels/labelstate.h"
#include "labels/logwindow.h"
#include "labels/messagebox.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/sharedfile.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// Keeps a text file beside each log with one line for each label printed, and reads it back as a
// flag per QSO. LoadRememberedLabels must run after a log is loaded, since it sizes the flags by
// QsoCount. RememberLabel only appends to the file, so labels of the current run show through the
// QSL mark and older ones through these flags; the jump to the next QSO without a label looks at
// both.
std::vector<bool> g_earlier;  // by QSO number

// Indexed by device number; the assertion below fails if a device is added without its word.
constexpr std::string_view kDeviceWords[] = {"PRINTER", "FILE", "SHEET"};
static_assert(std::size(kDeviceWords) == kDeviceSheet + 1);

// An empty field is written as "-", so every line has its five words; blanks
// and control bytes (a damaged record's) are left out, so a word never
// splits its line.
std::string Word(std::string_view text) {
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) > 32 && c != 127) out.push_back(c);
  return out.empty() ? "-" : out;
}

// The blank-separated words of a line, at most five.
struct LineWords {
  std::array<std::string_view, 5> w;
  std::size_t count = 0;
};
LineWords Words(std::string_view line) {
  LineWords words;
  std::size_t i = 0;
  while (i < line.size() && words.count < words.w.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) words.w[words.count++] = line.substr(start, i - start);
  }
  return words;
}

// Whether a line names QSO k of the log as it is.
bool Names(const LineWords& line, std::uint16_t* k) {
  if (line.count < 4) return false;
  const auto& w = line.w;
  int n = 0;
  for (char c : w[0]) {
    if (c < '0' || c > '9' || n > 99999) return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > State().QsoCount) return false;
  const QsoRecord& q = Qso(static_cast<std::uint16_t>(n));
  if (w[1] != Word(q.Call.view()) || w[2] != Word(q.Date.view()) || w[3] != Word(q.Utc.view())) return false;
  *k = static_cast<std::uint16_t>(n);
  return true;
}

bool Labelled(std::uint16_t k) { return HasQslMark(k) || HasEarlierLabel(k); }

}  // namespace

std::string QsmFileName() {
  const std::string log = State().LogFile.str();
  // Cuts at the first dot: "TEST.LOG" gives "TEST.QSM".
  return log.substr(0, log.find('.')) + ".QSM";
}

void LoadRememberedLabels() {
  const LabelState& s = State();
  g_earlier.assign(static_cast<std::size_t>(s.QsoCount) + 1, false);
  const std::string name = QsmFileName();
  if (s.LogFile.empty() || !FileExists(name)) return;
  // In one go; lines end with CR LF, LF or CR, and a Ctrl-Z ends the text.
  std::string bytes;
  if (const std::optional<FileFailure> failed = platform::SharedFile::ReadWhole(name, bytes)) {
    FileErrorBox(name, *failed, "the earlier labels are not shown");
    return;
  }
  std::string_view text(bytes);
  text = text.substr(0, text.find('\x1a'));
  while (!text.empty()) {
    const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
    std::uint16_t k = 0;
    if (Names(Words(text.substr(0, end)), &k)) g_earlier[k] = true;
    text.remove_prefix(end);
    if (text.starts_with("\r\n"))
      text.remove_prefix(2);
    else if (!text.empty())
      text.remove_prefix(1);
  }
}

void RememberLabel(std::uint16_t k, std::uint8_t device) {
  const LabelState& s = State();
  if (k < 1 || k > s.QsoCount) return;
  const QsoRecord& q = Qso(k);
  const std::string_view word = kDeviceWords[device < std::size(kDeviceWords) ? device : kDeviceFile];
  const std::string name = QsmFileName();
  platform::SharedFile file;
  std::optional<FileFailure> failed = file.OpenForUpdate(name);
  if (!failed)
    failed = file.Append(Word(q.Nr.view()) + " " + Word(q.Call.view()) + " " + Word(q.Date.view()) + " " +
                         Word(q.Utc.view()) + " " + std::string(word) + "\r\n");
  file.Close();
  if (failed) FileErrorBox(name, *failed, "the label is not remembered");
}

bool HasEarlierLabel(std::uint16_t k) { return k < g_earlier.size() && g_earlier[k]; }
void ResetQslMemory() { g_earlier.clear(); }

std::uint16_t NextWithoutLabel() {
  const LabelState& s = State();
  for (int step = 1; step <= s.QsoCount; ++step) {
    // Wraps round the end and comes to the cursor's own QSO last: with five QSOs and the cursor on
    // 4 the order is 5, 1, 2, 3, 4. An empty log never gets here, so the division by QsoCount is
    // not reached with 0.
    const auto k = static_cast<std::uint16_t>((s.CursorQso - 1 + step) % s.QsoCount + 1);
    if (!Labelled(k)) return k;
  }
  return 0;
}

void JumpToNextWithoutLabel() {
  const std::uint16_t k = NextWithoutLabel();
  // With no QSO left to label, a short tone sounds and the cursor stays.
  if (k == 0) {
    ToneOn(200);
    Pause(100);
    ToneOff();
    return;
  }
  State().CursorQso = k;
  // The target may lie outside the visible rows, so the whole window is rebuilt around it.
  DrawLogWindow();
}

}  // namespace labels
