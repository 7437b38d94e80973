// The log store's slots and counters; see logstore.h. Foreground only.
#include "logger/log/logstore.h"

#include <string>
#include <vector>

#include "contest/provinces.h"
#include "platform/exit.h"
#include "toolkit/utility.h"

namespace {

// The entry line's logged QSO as it was when the line came to it.
struct EntryLineCopy {
  std::uint16_t slot = 0;
  QsoRecord record{};
};

struct LogStore {
  std::uint16_t capacity = 0;
  std::vector<QsoRecord> slots;  // slots[n - 1] is slot n
  std::uint16_t cur_qso = 1;
  std::uint16_t next_qso = 1;
  int band_index = 4;
  int mode_index = 1;
  EntryLineCopy entry_copy;
};

LogStore g;

constexpr int kStartBand = 4;  // "20 "
constexpr int kStartMode = 1;  // "SSB"

}  // namespace

void SetQsoCapacity(std::uint16_t capacity) { g.capacity = capacity; }
std::uint16_t QsoCapacity() { return g.capacity; }

void AllocateLog() {
  g.entry_copy = {};
  g.slots.clear();
  g.slots.reserve(g.capacity);
  for (std::uint16_t n = 1; n <= g.capacity && n != 0; ++n) g.slots.push_back(FreshRecord(n));
  g.cur_qso = 1;
  g.next_qso = 1;
  g.band_index = kStartBand;
  g.mode_index = kStartMode;
}

void ResetLogStore() { g = {}; }

void ReleaseLog() {
  g.slots.clear();
  g.slots.shrink_to_fit();
  g.capacity = 0;
}

bool SlotExists(std::uint16_t n) { return n >= 1 && n <= g.slots.size(); }

QsoRecord& Slot(std::uint16_t n) {
  if (!SlotExists(n))
    platform::ExitProgram(1, "log slot " + std::to_string(n) + " does not exist (capacity " +
                                 std::to_string(g.slots.size()) + ")");
  return g.slots[n - 1];
}

void StoreRecord(std::uint16_t n, const QsoRecord& record) { Slot(n) = record; }

std::uint16_t CurQso() { return g.cur_qso; }
std::uint16_t NextQso() { return g.next_qso; }
void SetCurQso(std::uint16_t n) { g.cur_qso = n; }
void SetNextQso(std::uint16_t n) { g.next_qso = n; }
bool LogFull() { return g.next_qso >= g.capacity; }

int BandIndex() { return g.band_index; }
int ModeIndex() { return g.mode_index; }
void SetBandIndex(int index) { g.band_index = index; }
void SetModeIndex(int index) { g.mode_index = index; }

int ContestStartMode(std::string_view contest_mode_text) {
  std::string mode = UpperText(contest_mode_text);
  while (!mode.empty() && mode.back() == ' ') mode.pop_back();
  if (mode == "CW") return ModePosition("CW ");
  if (mode == "SSB") return ModePosition("SSB");
  const int last =
      g.next_qso > 1 && SlotExists(g.next_qso - 1) ? ModePosition(Slot(g.next_qso - 1).Mode.view()) : 0;
  return last != 0 ? last : kStartMode;
}

bool AdoptLoadedRecord(std::uint16_t k, const QsoRecord& from_file) {
  if (k < 1 || k >= g.capacity) return false;
  QsoRecord& slot = Slot(k);
  // Field by field through the short-string assignment, so a damaged length
  // byte is cut to the field's maximum and the slot's own Nr stays.
  slot.Date = from_file.Date.view();
  slot.Utc = from_file.Utc.view();
  slot.Band = from_file.Band.view();
  slot.Call = from_file.Call.view();
  slot.Rs = from_file.Rs.view();
  slot.Rr = from_file.Rr.view();
  slot.Prov = from_file.Prov.view();
  slot.Mode = from_file.Mode.view();
  slot.Mult = from_file.Mult.view();
  slot.Points = from_file.Points;
  g.band_index = BandPosition(slot.Band.view());
  g.mode_index = ModePosition(slot.Mode.view());
  return true;
}

void FinishLoad(std::uint16_t k) {
  g.next_qso = static_cast<std::uint16_t>(k + 1);
  g.cur_qso = k;
  // A last record of a band or mode the tables do not know leaves no band or
  // mode to go on with; new QSOs then take the start values, not empty ones.
  if (g.band_index == 0) g.band_index = kStartBand;
  if (g.mode_index == 0) g.mode_index = kStartMode;
  QsoRecord& line = Slot(g.next_qso);
  line.Rs = DefaultRstOf(g.mode_index);
  line.Rr = DefaultRstOf(g.mode_index);
}

void SetFreeSlotCalls(std::string_view call) {
  for (std::uint32_t n = g.next_qso; n <= g.slots.size(); ++n)
    Slot(static_cast<std::uint16_t>(n)).Call = call;
}

void NoteEntryLine() {
  if (g.entry_copy.slot == g.cur_qso || !SlotExists(g.cur_qso)) return;
  g.entry_copy.slot = g.cur_qso;
  g.entry_copy.record = Slot(g.cur_qso);
}

bool EntryLineChanged() {
  const std::uint16_t n = g.cur_qso;
  if (n != g.entry_copy.slot || n >= g.next_qso || !SlotExists(n)) return false;
  return RecordToBytes(Slot(n)) != RecordToBytes(g.entry_copy.record);
}

void AcceptEntryLine() {
  if (!SlotExists(g.cur_qso)) return;
  g.entry_copy.slot = g.cur_qso;
  g.entry_copy.record = Slot(g.cur_qso);
}

void KeepLoggableEntryLine() {
  const std::uint16_t n = g.cur_qso;
  if (n != g.entry_copy.slot || n >= g.next_qso || !SlotExists(n)) return;
  QsoRecord& r = Slot(n);
  if (r.Call.empty()) r.Call = g.entry_copy.record.Call;
  if (!IsProvinceCode(r.Prov.view())) r.Prov = g.entry_copy.record.Prov;
}
