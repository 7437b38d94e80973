// The band and mode follow the radio; see rigfollow.h. Foreground only.
#include "logger/rig/rigfollow.h"

#include "contest/qsorecord.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "logger/rig/rigpoll.h"
#include "logger/rig/rigreply.h"
#include "logger/rules/statistics.h"
#include "platform/console.h"
#include "platform/video.h"

namespace rig {

namespace {

constexpr std::uint8_t kUpAttr = 0x0B;    // light cyan on black
constexpr std::uint8_t kDownAttr = 0x0C;  // light red on black

// What the foreground followed of the rig's readings.
struct FollowState {
  int followed_band = 0;  // the rig's band when it was last followed, 0 none
  int followed_mode = 0;
  std::uint32_t noted_downs = 0;
  std::size_t down_note_length = 0;  // the note line says the link is down, in so many characters
};
FollowState g_follow;

std::string Fit(std::string text) {
  text.resize(kFrequencyWidth, ' ');
  return text;
}

std::string CellText(const RigReading& r) {
  switch (r.link) {
    case Link::kOff:
      return std::string(kFrequencyWidth, ' ');
    case Link::kWait:
      return Fit(" RIG  ...");
    case Link::kDown:
      return Fit(" RIG  off line");
    case Link::kUp:
      break;
  }
  std::string khz = KilohertzText(r.hz);
  // Right-aligns the number in nine places: "7025.00" gets two blanks and "14025.00" one, so the
  // decimal point keeps its column.
  if (khz.size() < 9) khz.insert(0, 9 - khz.size(), ' ');
  return Fit(" RIG " + khz + " kHz");
}

void DrawCells(const RigReading& r) {
  const std::string text = CellText(r);
  const std::uint8_t attr = r.link == Link::kUp ? kUpAttr : kDownAttr;
  for (int i = 0; i < kFrequencyWidth; ++i) {
    // The shift binds tighter than the OR: the character goes into the low byte and the attribute
    // into the high one, so 'R' (0x52) in light cyan is 0x0B52.
    const auto cell =
        static_cast<std::uint16_t>(static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) | attr << 8);
    const int col = kFrequencyColumn - 1 + i, row = kFrequencyRow - 1;
    if (video::Cell(col, row) != cell) video::SetCell(col, row, cell);
  }
}

}  // namespace

std::string KilohertzText(std::uint64_t hz) {
  // Adding 5 rounds to the nearest 10 Hz: 14025004 gives 1402500, shown as "14025.00", and
  // 14025005 gives 1402501, shown as "14025.01".
  const std::uint64_t centi = (hz + 5) / 10;  // units of 10 Hz
  std::string frac = std::to_string(centi % 100);
  if (frac.size() < 2) frac.insert(0, 1, '0');
  return std::to_string(centi / 100) + "." + frac;
}

std::string FrequencyCellText() { return CellText(CurrentRigReading()); }

FollowResult FollowRig(bool call_field) {
  FollowResult result;
  const RigReading r = CurrentRigReading();
  if (r.link == Link::kOff) return result;
  DrawCells(r);
  if (r.downs != g_follow.noted_downs) {
    g_follow.noted_downs = r.downs;
    if (r.link == Link::kDown) {
      result.note = "Rig control: " + r.problem;
      g_follow.down_note_length = result.note.size();
    }
  }
  if (r.link == Link::kUp && g_follow.down_note_length != 0) {
    // As long as the down note, so that none of it stays on the note line.
    result.note = "Rig control: connected";
    if (result.note.size() < g_follow.down_note_length) result.note.resize(g_follow.down_note_length, ' ');
    g_follow.down_note_length = 0;
  }
  if (r.link != Link::kUp) {
    // Back up later, the radio's band and mode are taken again.
    if (r.link == Link::kDown) g_follow.followed_band = g_follow.followed_mode = 0;
    return result;
  }
  if (!call_field || CurQso() != NextQso()) return result;
  QsoRecord& line = CurrentRecord();
  const int band = BandOfFrequency(r.hz);
  if (band != 0 && band != g_follow.followed_band) {
    g_follow.followed_band = band;
    if (band != BandIndex()) {
      SetBandIndex(band);
      line.Band = BandCode(band);
      ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
      result.changed = true;
    }
  }
  const int mode = ModeOfRigMode(r.mode);
  if (mode != 0 && mode != g_follow.followed_mode) {
    g_follow.followed_mode = mode;
    if (mode != ModeIndex()) {
      SetModeIndex(mode);
      line.Mode = ModeCode(mode);
      line.Rs = DefaultRstOf(mode);
      line.Rr = DefaultRstOf(mode);
      result.changed = true;
    }
  }
  return result;
}

bool WaitForKeyFollowingRig(bool call_field, void (*between_keys)()) {
  for (;;) {
    if (between_keys != nullptr) between_keys();
    const FollowResult f = FollowRig(call_field);
    // A keyer that takes text (WinKeyer, the radio's keyer) reports its link too.
    const std::string keyer_note = textkeyer::TakeNote();
    for (const std::string* note : {&f.note, &keyer_note}) {
      if (note->empty()) continue;
      const int x = CursorX(), y = CursorY();
      ShowNote(kNoteRow, *note);
      PlaceCursor(x, y);
    }
    if (f.changed) return true;
    ShowSendingMark();
    if (WaitKeyOrWakeup()) return false;
  }
}

void ResetFollow() {
  g_follow = {};
  g_follow.noted_downs = CurrentRigReading().downs;
}

}  // namespace rig
