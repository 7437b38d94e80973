// The entry line's flags, insert mode and cursor shape; see entryline.h.
#include "logger/log/entryline.h"

#include "platform/console.h"

namespace {
QsoEntryFlags g_flags;
bool g_insert = false;
CursorShape g_shape = kOverwriteCursor;
}  // namespace

QsoEntryFlags& EntryFlags() { return g_flags; }

bool InsertMode() { return g_insert; }
void SetInsertMode(bool on) { g_insert = on; }

void SetCursorShape(CursorShape shape) {
  g_shape = shape;
  BiosSetCursorShape(shape.start, shape.end);
}
CursorShape CurrentCursorShape() { return g_shape; }
void ShowEditCursor() { SetCursorShape(g_insert ? kInsertCursor : kOverwriteCursor); }
