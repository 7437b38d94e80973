// The clock confirmation and the QSO time correction; see clockdialog.h.
// Foreground only.
#include "logger/commands/clockdialog.h"

#include <string>
#include <string_view>

#include "logger/commands/shortfield.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "logger/log/stamps.h"
#include "platform/console.h"
#include "platform/dosclock.h"
#include "toolkit/window.h"

namespace {

// The whole number in characters [pos, pos + count) of the text; -1 when
// they are missing or not all digits (the clock is then left alone).
int NumberAt(std::string_view text, std::size_t pos, std::size_t count) {
  if (text.size() < pos + count) return -1;
  int value = 0;
  for (char c : text.substr(pos, count)) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// HHMM: hours and minutes, seconds and hundredths 0. A time that is none is
// refused, and the note line says so.
void SetClockTime(std::string_view hhmm) {
  const int hours = NumberAt(hhmm, 0, 2);
  const int minutes = NumberAt(hhmm, 2, 2);
  if (hours >= 0 && minutes >= 0 && SetTime(hours, minutes, 0, 0)) return;
  ShowNoteInDialog("Time " + std::string(hhmm.substr(0, 4)) + " refused: HHMM, 0000-2359");
}

// DDMMYY; a year above 50 is 19YY, else 20YY. A date that does not exist is
// refused with a note.
void SetClockDate(std::string_view ddmmyy) {
  const int day = NumberAt(ddmmyy, 0, 2);
  const int month = NumberAt(ddmmyy, 2, 2);
  const int yy = NumberAt(ddmmyy, 4, 2);
  const int year = yy + (yy > 50 ? 1900 : 2000);
  if (day >= 0 && month >= 0 && yy >= 0 && SetDate(year, month, day)) return;
  ShowNoteInDialog("Date " + std::string(ddmmyy.substr(0, 6)) + " refused: DDMMYY");
}

void OpenTimeDateBox(int x1, int y1, int x2, int y2, std::string_view title, std::string_view time,
                     std::string_view date) {
  OpenPopup(x1, y1, x2, y2, title, 10, 11);
  ClearWindow();
  PlaceCursor(2, 1);
  WriteText("TIME : " + std::string(time));
  PlaceCursor(2, 2);
  WriteText("DATE : " + std::string(date));
}

constexpr int kFieldColumn = 9;
constexpr int kTimeWidth = 5;
constexpr int kDateWidth = 7;

}  // namespace

void ConfirmClock() {
  SetFieldEdited(false);
  std::string time = StampTime();
  std::string date = StampDate();
  SetBackground(2);
  OpenTimeDateBox(59, 3, 77, 6, " GMT OK? ", time, date);
  for (;;) {
    const std::uint8_t t = EditShortField(kFieldColumn, 1, kTimeWidth, time);
    if (t == shortfield::kEsc) break;
    if (t == shortfield::kEnter && FieldEdited()) SetClockTime(time);
    const std::uint8_t d = EditShortField(kFieldColumn, 2, kDateWidth, date);
    if (d == shortfield::kUp || d == shortfield::kDown) continue;
    if (d == shortfield::kEnter) SetClockDate(date);
    break;
  }
  ClosePopup();
}

void EditQsoTime() {
  if (CurQso() >= NextQso()) return;
  QsoRecord& slot = CurrentRecord();
  std::string time = slot.Utc.str();
  std::string date = slot.Date.str();
  SetBackground(5);
  OpenTimeDateBox(35, 10, 62, 13, " " + slot.Call.str() + " ", time, date);
  for (;;) {
    const std::uint8_t t = EditShortField(kFieldColumn, 1, kTimeWidth, time);
    if (t == shortfield::kEsc) break;
    if (t == shortfield::kEnter) slot.Utc = time;  // cut to 4 by the field
    const std::uint8_t d = EditShortField(kFieldColumn, 2, kDateWidth, date);
    if (d == shortfield::kUp || d == shortfield::kDown) continue;
    if (d == shortfield::kEnter) slot.Date = date;
    break;
  }
  ClosePopup();
}
