// The one-line field editor of the small dialogs; see shortfield.h.
// Foreground only.
#include "logger/commands/shortfield.h"

#include "logger/log/note.h"
#include "platform/console.h"
#include "platform/keycodes.h"
#include "toolkit/utility.h"

namespace {

bool g_field_edited = false;

// Characters a short field takes: blank, "/", digits and letters (already upper case).
bool Typeable(key::Code k) {
  return k == ' ' || k == '/' || (k >= '0' && k <= '9') || (k >= 'A' && k <= 'Z');
}

void WriteAt(int x, int y, std::string_view text) {
  PlaceCursor(x, y);
  WriteText(text);
}

}  // namespace

bool FieldEdited() { return g_field_edited; }
void SetFieldEdited(bool on) { g_field_edited = on; }

std::uint8_t EditShortField(int x, int y, int w, std::string& text) {
  return EditShortField(x, y, w, text, {});
}

std::uint8_t EditShortField(int x, int y, int w, std::string& text, const ShortFieldRules& rules) {
  const auto typeable = rules.typeable != nullptr ? rules.typeable : Typeable;
  const std::size_t width = static_cast<std::size_t>(w);
  WriteAt(x, y, text.empty() ? std::string(width, ' ') : text);
  PlaceCursor(x, y);
  std::size_t k = 1;  // cursor index, 1-based
  for (;;) {
    key::Code c = ReadKeyCode();
    if (c >= 'a' && c <= 'z') c = static_cast<key::Code>(c - 'a' + 'A');
    switch (c) {
      case key::kEnter:
        return shortfield::kEnter;
      case key::kCtrlEnter:
        if (rules.ctrl_enter_ends) return shortfield::kCtrlEnter;
        continue;
      case key::kTab:
        return shortfield::kTab;
      case key::kEsc:
        return shortfield::kEsc;
      case key::kUp:
        return shortfield::kUp;
      case key::kDown:
        return shortfield::kDown;
      case key::kLeft:
        if (k > 1) --k;
        break;
      case key::kRight:
        if (k < width) ++k;
        break;
      case key::kDel:
        if (k <= text.size()) text.erase(k - 1, 1);
        WriteAt(x, y, text + " ");
        break;
      case key::kBackspace:
        if (!text.empty()) text.pop_back();
        WriteAt(x, y, std::string(width, ' '));
        WriteAt(x, y, text);
        k = text.size() + 1;
        break;
      default:
        if (!typeable(c)) {
          // A printable character the dialogs' fields do not take is named.
          if (rules.typeable == nullptr && c > ' ' && c < 127)
            ShowNoteInDialog(std::string("\"") + static_cast<char>(c) + "\" refused: A-Z 0-9 / blank only");
          continue;
        }
        if (text.size() >= width && !(rules.overwrite_when_full && k <= text.size())) continue;
        g_field_edited = true;
        // Overwrite at k; behind the end of the text this appends (a gap
        // left by Right is filled with blanks).
        if (k > text.size()) text.resize(k - 1, ' ');
        if (k <= text.size()) text.erase(k - 1, 1);
        text.insert(k - 1, 1, static_cast<char>(c));
        WriteAt(x, y, text);
        ++k;
        break;
    }
    PlaceCursor(x + static_cast<int>(k) - 1, y);
  }
}
