// The hand-over between the sequencer and a keyer that takes text; see
// textkeyer.h. All channel state is guarded by the keyer lock.
#include "logger/keyer/textkeyer.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "logger/keyer/keyer.h"
#include "platform/wakeup.h"

namespace textkeyer {

namespace {

struct Channel {
  std::array<Item, kQueueLength> queue{};
  std::size_t count = 0;
  int queued_chars = 0;  // kChar items in the queue
  int in_device = 0;     // characters (not blanks) taken and not yet reported sent
  bool clear = false;
  bool busy = false;
  bool breakin = false;
  bool up = false;
  bool noted_down = false;  // the down note of this episode was given
};

struct State {
  std::array<Channel, kDevices> channels;
  std::optional<Device> selected;
  std::string note;  // for the foreground; made before the lock is taken, only swapped under it
};

State g_state GUARDED_BY(timer::keyer_lock);

// One event descriptor per device, made once and kept for the program's life.
struct WakeFds {
  std::array<int, kDevices> fd{};
  WakeFds() {
    for (int& f : fd) f = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
};
const WakeFds& Fds() {
  static const WakeFds fds;
  return fds;
}

int Index(Device d) { return static_cast<int>(d); }

Channel& Selected() REQUIRES(timer::keyer_lock) { return g_state.channels[Index(*g_state.selected)]; }

void Wake(Device d) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(Fds().fd[Index(d)], &one, sizeof one);
}

std::string_view DeviceName(Device d) { return d == Device::kWinkeyer ? "WinKeyer" : "radio keyer"; }

void DropQueue(Channel& c) {
  c.count = 0;
  c.queued_chars = 0;
}

}  // namespace

std::uint8_t RatioSetting(std::uint16_t dash_ratio) {
  // dash/dot = DashRatio / 200 = 3 * setting / 50.
  const int setting = (dash_ratio * 50 + 300) / 600;
  return static_cast<std::uint8_t>(std::clamp(setting, 33, 66));
}

void SelectLocked(std::optional<Device> device) {
  if (g_state.selected && g_state.selected != device) ClearLocked();
  g_state.selected = device;
  if (device) QueueSpeedLocked(LockedKeyer().CwSpeed, LockedKeyer().DashRatio);
}

bool ActiveLocked() { return g_state.selected.has_value(); }

bool RoomLocked() {
  if (!g_state.selected) return true;
  const Channel& c = Selected();
  return !c.up || (c.queued_chars + c.in_device < kWindow && c.count < kQueueLength);
}

void PushLocked(Item item) {
  if (!g_state.selected) return;
  Channel& c = Selected();
  if (!c.up || c.count >= kQueueLength) return;
  c.queue[c.count++] = item;
  if (item.op == Op::kChar) ++c.queued_chars;
  Wake(*g_state.selected);
}

bool IdleLocked() {
  if (!g_state.selected) return true;
  const Channel& c = Selected();
  return !c.up || (c.count == 0 && c.in_device == 0 && !c.busy && !c.clear);
}

void ClearLocked() {
  if (!g_state.selected) return;
  Channel& c = Selected();
  DropQueue(c);
  c.in_device = 0;
  if (!c.up) return;
  c.clear = true;
  Wake(*g_state.selected);
}

void QueueSpeedLocked(std::uint8_t wpm, std::uint16_t dash_ratio) {
  if (wpm == 0) return;
  PushLocked({Op::kSpeed, wpm});
  PushLocked({Op::kRatio, RatioSetting(dash_ratio)});
}

int WakeFd(Device device) { return Fds().fd[Index(device)]; }

Batch Take(Device device) {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = read(WakeFd(device), &count, sizeof count);
  Batch batch;
  timer::Guard guard;
  if (g_state.selected != device) return batch;
  Channel& c = Selected();
  batch.clear = c.clear;
  c.clear = false;
  for (std::size_t i = 0; i < c.count; ++i) {
    batch.items[i] = c.queue[i];
    if (c.queue[i].op == Op::kChar && c.queue[i].value != ' ') ++c.in_device;
  }
  batch.count = c.count;
  DropQueue(c);
  return batch;
}

void ReportSent(Device device, int characters) {
  bool ended = false;
  {
    timer::Guard guard;
    Channel& c = g_state.channels[Index(device)];
    const bool was_idle = IdleLocked();
    c.in_device = std::max(0, c.in_device - characters);
    ended = !was_idle && IdleLocked();
  }
  // The radio's keyer reports no status: its last character ends the TX mark.
  if (ended) wakeup::Wake();
}

void ReportStatus(Device device, bool busy, bool breakin) {
  bool busy_changed = false;
  {
    timer::Guard guard;
    Channel& c = g_state.channels[Index(device)];
    const bool new_breakin = breakin && !c.breakin;
    busy_changed = c.busy != busy;
    c.busy = busy;
    c.breakin = breakin;
    // Idle with nothing queued: whatever was counted in the keyer is out.
    if (!busy && c.count == 0) c.in_device = 0;
    if (new_breakin && g_state.selected == device) AbortSendingLocked();
  }
  timer::Kick();
  if (busy_changed) wakeup::Wake();  // the foreground's TX mark follows the keyer
}

void ReportLink(Device device, bool up, std::string_view problem) {
  std::string note = std::string(DeviceName(device)) + ": " + (up ? "connected" : std::string(problem));
  {
    timer::Guard guard;
    Channel& c = g_state.channels[Index(device)];
    // One note as the link comes up, one as it goes down (or first fails).
    const bool give_note = up ? !c.up : (c.up || !c.noted_down);
    if (!give_note) return;
    const bool noted_down = !up;
    c = Channel{};
    c.up = up;
    c.noted_down = noted_down;
    if (up && g_state.selected == device) QueueSpeedLocked(LockedKeyer().CwSpeed, LockedKeyer().DashRatio);
    g_state.note.swap(note);
  }
  timer::Kick();
  wakeup::Wake();
}

bool Sending() {
  timer::Guard guard;
  return g_state.selected && !IdleLocked();
}

std::string TakeNote() {
  std::string note;
  {
    timer::Guard guard;
    note.swap(g_state.note);
  }
  return note;
}

void Reset() {
  Fds();  // made here, not on the keyer thread's first hand-over
  timer::Guard guard;
  // Start values; a device thread that runs reports its link again.
  g_state.selected.reset();
  for (Channel& c : g_state.channels) c = Channel{};
  g_state.note.clear();
}

std::size_t QueuedCount(Device device) {
  timer::Guard guard;
  return g_state.channels[Index(device)].count;
}

}  // namespace textkeyer
