// The label settings and their boxes; see settings.h. Foreground only.
#include "labels/settings.h"

#include <array>
#include <string>
#include <string_view>

#include "labels/labelstate.h"
#include "labels/printing.h"
#include "platform/console.h"
#include "toolkit/colours.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// The popup menus of this file share one look: kEntryAttr colours an entry's text, kLetterAttr its
// hotkey letter.
constexpr std::uint8_t kEntryAttr = 15, kLetterAttr = 11, kMenuMask = 64;
using namespace colour;

// The size box entries and the selection box's label line, by size.
struct SizeEntry {
  std::string_view menu;
  std::string_view selected;
};
// LabelSize indexes this table, so the order of the rows has to follow the size codes. The last
// row has no selected text because ShowSelection builds size F's two lines from the rows and the
// font.
constexpr std::array<SizeEntry, kSizeCount> kSizes = {{
    {"A.    1 \"   x 3.5 \"", "LABEL : 1 \" x 3.5 \""},
    {"B.    1.5 \" x 3.5 \"", "LABEL : 1.5\" x 3.5\""},
    {"C.    1 \"   x 4 \"", "LABEL : 1 \" x 4 \""},
    {"D.    1.5 \" x 4 \"", "LABEL : 1.5 \" x 4 \""},
    {"E.    2 \"   x 4 \"", "LABEL : 2 \" x 4 \""},
    {"F.       ???", ""},
}};

// Hotkeys for a menu of count entries: Letters(3) gives "ABC". They have to match the "A.", "B."
// prefixes drawn beside the entries.
std::string Letters(std::size_t count) {
  std::string letters;
  for (std::size_t i = 0; i < count; ++i) letters += static_cast<char>('A' + i);
  return letters;
}

void SelectSizeBox() { SetTextWindow(2, 13, 25, 18); }
void SelectDeviceBox() { SetTextWindow(61, 13, 78, 15); }

// Size F: the rows menu, then the font menu over it.
void ChooseRowsAndFont() {
  LabelState& s = State();
  SetBackground(0);
  OpenPopup(4, 3, 15, 20, " ROW`s ", 11, 15);
  ClearWindow();
  constexpr int kChoices = kMaxRows - kMinRows + 1;
  for (int i = 0; i < kChoices; ++i)
    PutHotkeyLabel(3, i + 1,
                   std::string(1, static_cast<char>('A' + i)) + ".  " + std::to_string(kMinRows + i),
                   kEntryAttr, kLetterAttr);
  // The menu counts its entries from 0 and the setting counts rows, so kMinRows is taken off for
  // the starting entry and added to the answer. A setting outside kMinRows..kMaxRows starts the
  // menu at 8 rows.
  const int rows = s.LabelRows >= kMinRows && s.LabelRows <= kMaxRows ? s.LabelRows : 8;
  s.LabelRows = static_cast<std::uint8_t>(
      MenuChoiceKeep(2, 1, 10, kChoices, rows - kMinRows, kMenuMask, Letters(kChoices)) + kMinRows);
  OpenPopup(14, 5, 32, 8, " FONT ", 11, 15);
  ClearWindow();
  PutHotkeyLabel(3, 1, "A. STANDARD", kEntryAttr, kLetterAttr);
  PutHotkeyLabel(3, 2, "B. CONDENSED", kEntryAttr, kLetterAttr);
  s.LabelFont = MenuChoice(2, 1, 17, 2, s.LabelFont == kFontCondensed ? 1 : 0, kMenuMask, "AB");
  // Two popups are open here, the font menu over the rows menu, and each needs its own close.
  ClosePopup();
  ClosePopup();
}

}  // namespace

void ShowSizeList() {
  SetBackground(0);
  SelectSizeBox();
  ClearWindow();
  SetTextColour(10);
  for (std::size_t i = 0; i < kSizes.size(); ++i)
    PutHotkeyLabel(3, static_cast<int>(i) + 1, kSizes[i].menu, kEntryAttr, kLetterAttr);
}

void ShowDeviceList() {
  SetBackground(0);
  SelectDeviceBox();
  ClearWindow();
  const auto devices = LabelDevices();
  for (std::size_t i = 0; i < devices.size(); ++i)
    PutHotkeyLabel(5, static_cast<int>(i) + 1, devices[i].menu_text, kEntryAttr, kLetterAttr);
}

void ChooseSize() {
  LabelState& s = State();
  SelectSizeBox();
  s.LabelSize = MenuChoiceKeep(2, 1, 23, kSizeCount, s.LabelSize, kMenuMask, Letters(kSizeCount));
  // Only size F asks for rows and font; the other sizes leave both settings as they were.
  if (s.LabelSize == kSizeF) ChooseRowsAndFont();
  FlushKeyboard();
  SetBackground(kBlue);
}

void ChooseDevice() {
  LabelState& s = State();
  const auto devices = LabelDevices();
  SelectDeviceBox();
  // A device number beyond the table starts the menu at kDeviceFile, so the table is indexed with
  // a valid entry.
  s.LabelDevice = MenuChoiceKeep(3, 1, 18, static_cast<int>(devices.size()),
                                 s.LabelDevice < devices.size() ? s.LabelDevice : kDeviceFile, kMenuMask,
                                 Letters(devices.size()));
  // Runs the device's own follow-up, such as the menu of sheets, once LabelDevice already holds
  // the new choice.
  devices[s.LabelDevice].chosen();
  SetBackground(kBlue);
}

void ShowSelection() {
  LabelState& s = State();
  SetBackground(0);
  SetTextWindow(2, 21, 25, 24);
  ClearWindow();
  SetTextColour(kLightRed);
  const auto devices = LabelDevices();
  PlaceCursor(2, 2);
  WriteText("TARGET: " + devices[s.LabelDevice < devices.size() ? s.LabelDevice : kDeviceFile].target());
  PlaceCursor(2, 3);
  const bool condensed = s.LabelFont == kFontCondensed;
  if (s.LabelSize == kSizeF) {
    WriteLine("LABEL : " + std::to_string(s.LabelRows) + " ROW`s");
    WriteText(std::string(" FONT  : ") + (condensed ? "CONDENSED" : "STANDARD"));
  } else {
    WriteText(kSizes[s.LabelSize < kSizeCount ? s.LabelSize : kSizeA].selected);
  }
  // Drawing the box also sets PrinterSetup, so this has to run after a change of size or font
  // before the printer gets the matching string. Sizes A and B are condensed whatever the font;
  // the others follow LabelFont.
  s.PrinterSetup =
      s.LabelSize == kSizeA || s.LabelSize == kSizeB || condensed ? SETUP_CONDENSED : SETUP_STANDARD;
}

}  // namespace labels
