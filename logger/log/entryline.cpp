// The entry line's flags, insert mode and cursor shape; see entryline.h.
#include "logger/log/entryline.h"

#include "platform/console.h"

namespace {
// The member defaults are the start state: a reset assigns a fresh value in place, so references
// from EntryFlags stay valid.
struct EntryLineState {
  QsoEntryFlags flags;
  bool insert = false;
  CursorShape shape = kOverwriteCursor;
};
EntryLineState g_line;
}  // namespace

void ResetEntryLine() { g_line = {}; }

QsoEntryFlags& EntryFlags() { return g_line.flags; }

bool InsertMode() { return g_line.insert; }
// Leaves the cursor as it is until ShowEditCursor is called.
void SetInsertMode(bool on) { g_line.insert = on; }

void SetCursorShape(CursorShape shape) {
  g_line.shape = shape;
  BiosSetCursorShape(shape.start, shape.end);
}
CursorShape CurrentCursorShape() { return g_line.shape; }
// Goes by the insert flag, not the remembered shape, which may be kHiddenCursor.
void ShowEditCursor() { SetCursorShape(g_line.insert ? kInsertCursor : kOverwriteCursor); }
