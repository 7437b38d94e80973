// The notebook window, its file and the note table; see notebook.h.
// Foreground only.
#include "logger/commands/notebook.h"

#include <algorithm>
#include <array>
#include <string>

#include "logger/commands/shortfield.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace {

// The notes, the next free one, the one in use, its row in the window.
struct NotebookState {
  std::array<NoteRecord, kNoteCount + 1> notes{};  // [1]..[300]
  std::uint16_t next = 1;
  std::uint16_t cur = 1;
  int row = 1;
};
NotebookState g_book;

using namespace colour;
constexpr std::uint8_t kFrameAttr = 11;

// The help box and the notebook window (its inside is five rows of 43).
constexpr int kHelpLeft = 45, kHelpTop = 18, kHelpRight = 78, kHelpBottom = 24;
constexpr int kBookLeft = 34, kBookTop = 2, kBookRight = 78, kBookBottom = 8;
static_assert(kBookBottom - kBookTop - 1 == kNotebookRows);

const std::string kHelpLines[] = {
    std::string(" ") + '\x18' + "       -  ONE UP", std::string(" ") + '\x19' + "       -  ONE DOWN",
    " TAB     -  JUMP TO NEXT FIELD", " CTR-ENT -  COPY RECORD TO LOG", " ESC     -  EXIT"};

// The column heading in the window's top frame line.
std::string BookTitle() {
  const auto line = [](int n) { return std::string(static_cast<std::size_t>(n), '\xCD'); };
  return "CALL" + line(7) + "PROV" + line(6) + "REMARKS" + line(4);
}

// The three fields of a note on its row: where the value starts, how many
// characters it keeps, how many columns are blanked before it is shown.
enum Field { kCall, kProv, kRemarks, kFieldCount };
struct FieldPlace {
  int column;
  int width;
  int blanked;
};
constexpr FieldPlace kFields[kFieldCount] = {{2, 14, 15}, {18, 2, 2}, {23, 19, 20}};
static_assert(kFields[kRemarks].column + kFields[kRemarks].blanked - 1 <= kBookRight - kBookLeft - 1,
              "a note row fits the window without wrapping");

// The blank and every character from "&" to "z" (letters arrive upper case).
bool NoteTypeable(std::uint16_t c) { return c == ' ' || (c >= '&' && c <= 'z'); }

ShortFieldRules RulesOf(Field f) {
  return {.typeable = NoteTypeable, .overwrite_when_full = f != kCall, .ctrl_enter_ends = true};
}

std::string TextOf(const NoteRecord& note, Field f) {
  switch (f) {
    case kCall:
      return note.NoteCall.str();
    case kProv:
      return note.NoteProv.str();
    default:
      return note.NoteRemarks.str();
  }
}

void Store(NoteRecord& note, Field f, const std::string& text) {
  switch (f) {
    case kCall:
      note.NoteCall = text;
      break;
    case kProv:
      note.NoteProv = text;
      break;
    default:
      note.NoteRemarks = text;
      break;
  }
}

// Note n on a row of the window; a number outside the table shows blanks.
void ShowNoteOn(int n, int row) {
  static const NoteRecord kBlank{};
  const NoteRecord& note = n >= 1 && n <= kNoteCount ? g_book.notes[static_cast<std::size_t>(n)] : kBlank;
  for (int f = kCall; f < kFieldCount; ++f) {
    const FieldPlace& place = kFields[f];
    PlaceCursor(place.column, row);
    WriteText(std::string(static_cast<std::size_t>(place.blanked), ' '));
    PlaceCursor(place.column, row);
    WriteText(TextOf(note, static_cast<Field>(f)));
  }
}

// Notes first .. first + 4 on rows 1..5.
void RedrawFrom(int first) {
  ClearWindow();
  for (int row = 1; row <= kNotebookRows; ++row) ShowNoteOn(first + row - 1, row);
}

// The notes up to CurNote; with five of them the window scrolls once, so
// CurNote stands on row 4 and row 5 is empty.
void DrawOpening() {
  ClearWindow();
  const int first = std::max(1, g_book.cur - (kNotebookRows - 1));
  const int count = g_book.cur - first + 1;
  for (int i = 0; i < count; ++i) ShowNoteOn(first + i, i + 1);
  if (count == kNotebookRows) WriteLine();
  g_book.row = count == kNotebookRows ? kNotebookRows - 1 : count;
}

void StepUp() {
  if (g_book.cur <= 1) return;
  --g_book.cur;
  if (g_book.row == 1)
    RedrawFrom(g_book.cur);
  else
    --g_book.row;
}

void StepDown() {
  if (g_book.cur >= g_book.next || g_book.cur >= kNoteCount) return;
  ++g_book.cur;
  if (g_book.row == kNotebookRows)
    RedrawFrom(g_book.cur - (kNotebookRows - 1));
  else
    ++g_book.row;
}

// Enter on the remarks: the note is in use and the next one is offered.
void NextNote() {
  if (g_book.cur == kNoteCount) {  // the last note of the table stays on its row
    g_book.next = kNoteCount + 1;
    return;
  }
  WriteLine();  // on row 5 the window scrolls
  ++g_book.cur;
  if (g_book.cur > g_book.next) g_book.next = g_book.cur;
  g_book.row = std::min(g_book.row + 1, kNotebookRows);
  ShowNoteOn(g_book.cur, g_book.row);
}

void CopyToEntryLine(const NoteRecord& note) {
  QsoRecord& r = Slot(NextQso());
  r.Call = note.NoteCall.view();
  r.Prov = note.NoteProv.view();
}

}  // namespace

void ResetNotebook() { g_book = {}; }

NoteRecord& Note(std::uint16_t n) { return g_book.notes[std::clamp<std::uint16_t>(n, 1, kNoteCount)]; }
std::uint16_t NoteNext() { return g_book.next; }
std::uint16_t CurNote() { return g_book.cur; }
int NoteRow() { return g_book.row; }

void OpenNotebook() {
  OpenPopup(kHelpLeft, kHelpTop, kHelpRight, kHelpBottom, " NOTEBOOK HELP ", kFrameAttr, kFrameAttr);
  ClearWindow();
  for (std::size_t i = 0; i < std::size(kHelpLines); ++i) {
    if (i + 1 < std::size(kHelpLines))
      WriteLine(kHelpLines[i]);
    else
      WriteText(kHelpLines[i]);
  }

  g_book.cur = std::min<std::uint16_t>(g_book.next, kNoteCount);
  SetBackground(kBlue);
  OpenPopup(kBookLeft, kBookTop, kBookRight, kBookBottom, BookTitle(), kFrameAttr, kFrameAttr);
  DrawOpening();

  Field field = kCall;
  for (bool editing = true; editing;) {
    NoteRecord& note = g_book.notes[g_book.cur];
    const FieldPlace& place = kFields[field];
    std::string text = TextOf(note, field);
    const std::uint8_t code = EditShortField(place.column, g_book.row, place.width, text, RulesOf(field));
    if (text != TextOf(note, field)) Store(note, field, text);  // an untouched note keeps its bytes
    switch (code) {
      case shortfield::kEnter:
        if (field == kRemarks) {
          NextNote();
          field = kCall;
        } else {
          field = static_cast<Field>(field + 1);
        }
        break;
      case shortfield::kTab:
        field = field == kRemarks ? kCall : static_cast<Field>(field + 1);
        break;
      case shortfield::kUp:
        StepUp();
        break;
      case shortfield::kDown:
        StepDown();
        break;
      case shortfield::kCtrlEnter:
        CopyToEntryLine(note);
        editing = false;
        break;
      default:  // Esc
        editing = false;
        break;
    }
  }
  ClosePopup();
  ClosePopup();
  SetBackground(kGreen);
}

void SaveNotebook() {
  const int x = CursorX(), y = CursorY();
  const std::string name = ContestFileName(".NOT");
  std::string bytes;
  for (std::uint16_t n = 1; n < g_book.next; ++n)
    bytes.append(reinterpret_cast<const char*>(&g_book.notes[n]), kNoteRecordBytes);
  if (const auto failed = TryReplaceFile(name, bytes))
    ShowNote(19, " Note-book not saved: " + NoteReason(*failed));
  else
    ShowNote(19, " Note-book saved -> " + name + " ");
  PlaceCursor(x, y);
}

void LoadNotebook() {
  RecordFile file(kNoteRecordBytes);
  file.OpenRead(ContestFileName(".NOT"));
  g_book.cur = 1;
  while (!file.Eof() && g_book.cur <= kNoteCount) {
    file.Read(&g_book.notes[g_book.cur]);
    ++g_book.cur;
  }
  file.Close();
  g_book.next = g_book.cur;
  g_book.cur = std::min<std::uint16_t>(g_book.cur, kNoteCount);
}
