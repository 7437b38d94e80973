// The frequency of each QSO; see qsofrequency.h. Foreground only.
#include "logger/rig/frequencyfile.h"

#include <charconv>
#include <limits>
#include <string_view>

#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/note.h"
#include "logger/log/qsofrequency.h"
#include "logger/rig/rigpoll.h"
#include "logger/rig/rigreply.h"
#include "platform/dosfile.h"

namespace {

// Kept in the log's store of QSO frequencies, where the exports read them.
void Put(std::uint16_t slot, std::uint32_t hz) {
  // Slots count from 1. The upper bound matters because the number may come from a line of the
  // side file.
  if (slot == 0 || slot > kMaxQsoCapacity) return;
  SetQsoFrequencyHz(slot, hz);
}

// "NR HZ": two whole numbers and nothing else but blanks.
bool ParseLine(std::string_view line, std::uint16_t* slot, std::uint32_t* hz) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  // from_chars skips no blanks, so they were removed at both ends first. It also refuses a number
  // too large for its type, such as a slot of 70000.
  const char* end = line.data() + line.size();
  std::uint16_t n = 0;
  std::uint32_t f = 0;
  auto [p, ec] = std::from_chars(line.data(), end, n);
  // The test for the end comes before *p is read. In "12 14025300" the first number stops at the
  // blank, and the second must then reach the end of the line.
  if (ec != std::errc() || p == end || *p != ' ') return false;
  while (p != end && *p == ' ') ++p;
  auto [q, ec2] = std::from_chars(p, end, f);
  if (ec2 != std::errc() || q != end || n == 0 || f == 0) return false;
  *slot = n;
  *hz = f;
  // The outputs are set only once the whole line has passed, so a refused line leaves them
  // untouched.
  return true;
}

}  // namespace

std::uint32_t RigFrequencyOfQso(std::uint16_t slot) {
  return static_cast<std::uint32_t>(QsoFrequencyHz(slot));
}

namespace rig {

std::string FrequencyFileName() { return ContestFileName(".FRQ"); }

void LoadQsoFrequencies() {
  // Cleared before the file is looked for, so a contest without a side file starts with no
  // frequencies instead of those in memory before.
  ClearQsoFrequencies();
  const std::string name = FrequencyFileName();
  if (!FileExists(name)) return;
  TextFile file;
  file.OpenRead(name);
  while (!file.Eof()) {
    std::uint16_t slot = 0;
    std::uint32_t hz = 0;
    // Put overwrites, so a later line for the same slot replaces an earlier one.
    if (ParseLine(file.ReadLine(), &slot, &hz)) Put(slot, hz);
  }
  file.Close();
}

void NoteQsoFrequency(std::uint16_t slot) {
  if (!SlotExists(slot)) return;
  const RigReading now = CurrentRigReading();
  // The upper limit keeps the cast to 32 bits below from wrapping round to a false frequency.
  if (now.link != Link::kUp || now.hz == 0 || now.hz > std::numeric_limits<std::uint32_t>::max()) return;
  const int band = BandOfFrequency(now.hz);
  // The test for 0 stops a frequency outside the bands from matching a QSO whose band position is
  // 0 too.
  if (band == 0 || band != BandPosition(Slot(slot).Band.view())) return;
  KeepQsoFrequency(slot, static_cast<std::uint32_t>(now.hz));
}

void KeepQsoFrequency(std::uint16_t slot, std::uint32_t hz) {
  if (slot == 0 || hz == 0) return;
  Put(slot, hz);
  // A side file: a failed line costs only this QSO's frequency, never the contest.
  if (const auto failed =
          TryAppendDurably(FrequencyFileName(), std::to_string(slot) + " " + std::to_string(hz) + "\r\n"))
    ShowNote(kNoteRow, "Frequency not kept: " + NoteReason(*failed));
}

}  // namespace rig
