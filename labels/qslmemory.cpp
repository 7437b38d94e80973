// Labels remembered across runs; see qslmemory.h. Foreground only.
#include "labels/qslmemory.h"

#include <string_view>
#include <vector>

#include "labels/labelstate.h"
#include "labels/logwindow.h"
#include "platform/console.h"
#include "platform/dosfile.h"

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

// An empty field is written as "-", so every line has its five words.
std::string Word(std::string_view text) {
  // Inner blanks go too, as they would split the field on reading: "AB 1C" becomes "AB1C". Names
  // compares through the same function, so both sides agree.
  std::string out;
  for (char c : text)
    if (c != ' ') out.push_back(c);
  return out.empty() ? "-" : out;
}

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // The last word has no separator after it when the line ends there.
  if (!word.empty()) words.push_back(word);
  return words;
}

// Whether a line names QSO k of the log as it is.
bool Names(const std::vector<std::string>& w, std::uint16_t* k) {
  // Four words are enough, as the device word plays no part in the match.
  if (w.size() < 4) return false;
  int n = 0;
  for (char c : w[0]) {
    // The limit is tested before multiplying, so n stays at 999999 or less and cannot overflow.
    if (c < '0' || c > '9' || n > 99999) return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > State().QsoCount) return false;
  const QsoRecord& q = Qso(static_cast<std::uint16_t>(n));
  // The number is taken as the position in the log, and call, date and UTC must agree with it, so
  // a line that no longer fits an edited log is ignored.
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
  // Done before the early return, so the flags of the previous log vanish even when this one has
  // no file. Entry 0 stays unused.
  g_earlier.assign(static_cast<std::size_t>(s.QsoCount) + 1, false);
  const std::string name = QsmFileName();
  if (s.LogFile.empty() || !FileExists(name)) return;
  TextFile file;
  file.OpenRead(name);
  while (!file.Eof()) {
    std::uint16_t k = 0;
    if (Names(Words(file.ReadLine()), &k)) g_earlier[k] = true;
  }
  file.Close();
}

void RememberLabel(std::uint16_t k, std::uint8_t device) {
  const LabelState& s = State();
  if (k < 1 || k > s.QsoCount) return;
  const QsoRecord& q = Qso(k);
  const std::string_view word = kDeviceWords[device < std::size(kDeviceWords) ? device : kDeviceFile];
  AppendDurably(QsmFileName(), Word(q.Nr.view()) + " " + Word(q.Call.view()) + " " + Word(q.Date.view()) +
                                   " " + Word(q.Utc.view()) + " " + std::string(word) + "\r\n");
}

// The size test also covers a call before any log is loaded.
bool HasEarlierLabel(std::uint16_t k) { return k < g_earlier.size() && g_earlier[k]; }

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
