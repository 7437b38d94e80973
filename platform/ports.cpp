// Port registers, their dispatch to devices, the BIOS data area, and the
// configuration of ports at program start (port file or detection).
//
// Registers: COMn's modem control register at ComBase(n) + 4, LPTn's control
// register at LptBase(n) + 2. Each is a slot with its current value (an
// atomic, so PortIn and the signal handler need no lock) and a short
// priority-inheriting lock that orders writes to its device or its records.
// The foreground holds it only for a write of its own or to copy a few
// values in or out, never to allocate, build text or close a device, so a
// keyer tick waits at most for one line change. PortOut runs on the keyer
// thread (keyer lock held) and in the foreground; Configure, Release,
// Recorded and TakeDeviceNotes run in the foreground; EmergencyKeyUp in a
// signal handler.
#include "platform/ports.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/parallelport.h"
#include "platform/pimutex.h"
#include "platform/portfile.h"
#include "platform/printer.h"
#include "platform/serialline.h"
#include "platform/simport.h"
#include "platform/sysclock.h"
#include "platform/timer.h"

namespace {

constexpr std::array<std::uint16_t, portfile::kMaxCom> kComBase = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr std::array<std::uint16_t, portfile::kMaxLpt> kLptBase = {0x378, 0x278, 0x3BC};
constexpr std::uint16_t kModemControl = 4;
constexpr std::uint16_t kParallelControl = 2;
constexpr std::uint16_t kTimerChannel0 = 0x40;
constexpr std::uint16_t kColourStatus = 0x3DA;

constexpr std::uint8_t kDtrRts = 0x03;
constexpr std::uint8_t kSimParallelStart = 0x0C;  // init and select-in set: key up, printer not reset

constexpr int kSlots = portfile::kMaxCom + portfile::kMaxLpt;

// kText: a keyer that takes text keys for the port; its register only keeps its value.
enum Backing : int { kNone, kSerial, kParallel, kSim, kText };

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<std::uint8_t>::is_always_lock_free,
              "the signal handler reads the slots without locks");

struct Slot {
  std::atomic<int> backing{kNone};
  std::atomic<int> fd{-1};
  std::atomic<std::uint8_t> reg{0};
  platform::PiMutex lock;
  std::uint8_t applied GUARDED_BY(lock) = 0;  // what the device has now
  // Made and dropped by the foreground only (see SimOf).
  std::unique_ptr<simport::SimPort> sim GUARDED_BY(lock);
  std::atomic<int> failed_errno{0};
  // Foreground only.
  bool reported = false;
  std::string path;
  ports::Keying keying = ports::Keying::kLine;
};

// The slots are not reset by value: the keyer thread and the exit's signal
// handler read them without the foreground's lock, so Release empties them
// in place. The switch and the retrace counter are atomics for the same reason.
std::array<Slot, kSlots> g_slots;
std::atomic<bool> g_held_up{false};  // AllKeyLinesUp ran: key lines stay up
std::atomic<unsigned> g_retrace{0};

bool IsSerial(int slot) { return slot < portfile::kMaxCom; }
int ComSlot(int n) { return n - 1; }
int LptSlot(int n) { return portfile::kMaxCom + n - 1; }

std::uint16_t Address(int slot) {
  return IsSerial(slot) ? static_cast<std::uint16_t>(kComBase[slot] + kModemControl)
                        : static_cast<std::uint16_t>(kLptBase[slot - portfile::kMaxCom] + kParallelControl);
}

std::string SlotName(int slot) {
  return IsSerial(slot) ? portfile::PortName(portfile::Family::kCom, slot + 1)
                        : portfile::PortName(portfile::Family::kLpt, slot - portfile::kMaxCom + 1);
}

int FindSlot(std::uint16_t port) {
  for (int i = 0; i < kSlots; ++i)
    if (Address(i) == port && g_slots[i].backing.load() != kNone) return i;
  return -1;
}

// Once the exit path put the lines up, a write may not put them down again.
std::uint8_t HeldUp(int slot, std::uint8_t value) {
  if (!g_held_up.load()) return value;
  return IsSerial(slot) ? static_cast<std::uint8_t>(value & ~kDtrRts)
                        : static_cast<std::uint8_t>(value | parallelport::kKeyUpBit);
}

void WriteSlot(int index, std::uint8_t value) {
  Slot& s = g_slots[index];
  platform::PiLock guard(s.lock);
  value = HeldUp(index, value);
  s.reg.store(value);
  int err = 0;
  switch (s.backing.load()) {
    case kSerial:
      err = serialline::SetLines(s.fd.load(), s.applied, value);
      break;
    case kParallel:
      if ((value & 0x0F) != (s.applied & 0x0F)) err = parallelport::WriteControl(s.fd.load(), value);
      break;
    case kSim:
      s.sim->Record(sysclock::MonotonicNs(), value);
      break;
    case kText:
      break;
    default:
      return;
  }
  if (err == 0) {
    s.applied = value;
  } else {
    s.failed_errno.store(err);
  }
}

// --- the BIOS data area ------------------------------------------------------

constexpr std::array<std::uint8_t, 256> InitialArea() {
  std::array<std::uint8_t, 256> a{};
  a[0x10] = 0x20;  // equipment: initial video mode 80 x 25 colour
  a[0x49] = 3;     // video mode: colour text
  a[0x4A] = 80;    // screen width (word)
  return a;
}
std::array<std::uint8_t, 256> g_area = InitialArea();

void PokeWord(std::uint16_t offset, std::uint16_t value) {
  g_area[offset] = static_cast<std::uint8_t>(value & 0xFF);
  g_area[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// COMn and LPTn keep their DOS address whatever else is present, so a port
// address stored in a parameter file names the same port next time; the
// counts are the highest present numbers, slots of absent ports hold 0. A
// printer PRNn alone also fills LPTn's slot: on a PC the printer is that port.
void FillBiosArea() {
  int com_count = 0;
  int lpt_count = printer::HighestConfigured();
  for (int n = 1; n <= portfile::kMaxCom; ++n) {
    const bool present = g_slots[ComSlot(n)].backing.load() != kNone;
    PokeWord(static_cast<std::uint16_t>(2 * (n - 1)), present ? kComBase[n - 1] : 0);
    if (present) com_count = n;
  }
  for (int n = 1; n <= portfile::kMaxLpt; ++n)
    if (g_slots[LptSlot(n)].backing.load() != kNone) lpt_count = std::max(lpt_count, n);
  for (int n = 1; n <= portfile::kMaxLpt; ++n)
    PokeWord(static_cast<std::uint16_t>(8 + 2 * (n - 1)), n <= lpt_count ? kLptBase[n - 1] : 0);
  PokeWord(0x0E, 0);
  const std::uint16_t equipment = static_cast<std::uint16_t>((g_area[0x10] | g_area[0x11] << 8) & 0x31FF);
  PokeWord(0x10, static_cast<std::uint16_t>(equipment | com_count << 9 | lpt_count << 14));
}

// --- opening ports -------------------------------------------------------------

std::string Resolve(const std::string& path, const std::string& device_dir) {
  if (path.find('/') != std::string::npos) return path;
  return device_dir + "/" + path;
}

// Only character devices are opened: a name in the port file or the device
// folder that is something else is refused before it is touched.
bool IsCharDevice(const std::string& path, std::string* why) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    *why = std::string("cannot be opened: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISCHR(st.st_mode)) {
    *why = "is not a device";
    return false;
  }
  return true;
}

// A device that is our own terminal (a serial console) is never used for keying.
bool IsOwnTerminal(const std::string& path) {
  struct stat dev {};
  if (stat(path.c_str(), &dev) != 0) return false;
  for (int fd = 0; fd <= 2; ++fd) {
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dev.st_rdev) return true;
  }
  return false;
}

void Attach(int index, Backing backing, int fd, std::uint8_t value, const std::string& path) {
  Slot& s = g_slots[index];
  s.path = path;
  s.reported = false;
  platform::PiLock guard(s.lock);
  s.fd.store(fd);
  s.reg.store(value);
  s.applied = value;
  s.failed_errno.store(0);
  s.backing.store(backing);
}

// Opens the device of one slot; false with *why when it is absent.
bool OpenDevice(int index, const std::string& path, std::string* why, int* error = nullptr) {
  if (!IsCharDevice(path, why)) return false;
  if (IsSerial(index)) {
    const int fd = serialline::Open(path, why, error);
    if (fd < 0) return false;
    Attach(index, kSerial, fd, 0, path);
    return true;
  }
  std::uint8_t control = 0;
  const int fd = parallelport::Open(path, &control, why);
  if (fd < 0) return false;
  Attach(index, kParallel, fd, control, path);
  return true;
}

void OpenSim(int index, const std::string& file, std::size_t changes, std::vector<std::string>* notes) {
  const std::uint8_t start = IsSerial(index) ? 0 : kSimParallelStart;
  std::string note;
  auto sim = std::make_unique<simport::SimPort>(start, file, &note, changes);
  if (!note.empty()) notes->push_back(SlotName(index) + ": " + note);
  {
    platform::PiLock guard(g_slots[index].lock);
    g_slots[index].sim = std::move(sim);
  }
  Attach(index, kSim, -1, start, file.empty() ? "sim" : "sim:" + file);
}

// The slot's simulated port, for the foreground: only the foreground makes
// and drops it, so the port stays valid after the lock is given back, and its
// file writes happen outside the lock, where a keyer tick never waits for them.
simport::SimPort* SimOf(Slot& s) {
  platform::PiLock guard(s.lock);
  return s.sim.get();
}

void StartSimWriter() {
  std::vector<simport::SimPort*> with_files;
  for (int i = 0; i < kSlots; ++i)
    if (g_slots[i].backing.load() == kSim && g_slots[i].path != "sim")
      with_files.push_back(SimOf(g_slots[i]));
  simport::StartFileWriter(with_files);
}

// What the port file said beside the ports (foreground only).
struct PortFileSettings {
  std::optional<portfile::RigAddress> rig;
  std::optional<portfile::NetSettings> net;
};
PortFileSettings g_settings;

std::vector<std::string> Apply(const portfile::Parsed& parsed, const std::string& source,
                               const std::string& device_dir, std::size_t sim_changes = ports::kSimChanges) {
  ports::Release();
  g_settings = {parsed.rig, parsed.net};
  std::vector<std::string> notes;
  for (const std::string& n : parsed.notes) notes.push_back(source + " " + n);
  for (const portfile::Entry& e : parsed.entries) {
    if (e.family == portfile::Family::kPrn) continue;
    const int index = e.family == portfile::Family::kCom ? ComSlot(e.number) : LptSlot(e.number);
    if (e.kind == portfile::Kind::kSim || e.kind == portfile::Kind::kSimFile) {
      OpenSim(index, e.path, sim_changes, &notes);
      continue;
    }
    if (e.kind == portfile::Kind::kWinkeyer || e.kind == portfile::Kind::kRigCw) {
      // The keyer opens its own device (and keeps trying while it is absent).
      const bool winkeyer = e.kind == portfile::Kind::kWinkeyer;
      Attach(index, kText, -1, 0, winkeyer ? Resolve(e.path, device_dir) : std::string());
      g_slots[index].keying = winkeyer ? ports::Keying::kWinkeyer : ports::Keying::kRigCw;
      continue;
    }
    const std::string path = Resolve(e.path, device_dir);
    std::string why;
    if (!OpenDevice(index, path, &why)) notes.push_back(SlotName(index) + ": " + path + " " + why);
  }
  printer::Configure(parsed.entries, &notes);
  StartSimWriter();
  FillBiosArea();
  return notes;
}

// --- detection -------------------------------------------------------------------

struct Candidate {
  int family_order;
  long number;
  std::string name;
};

// Device names of one kind in the folder, by number: ttyUSB0, ttyUSB1, ...
std::vector<Candidate> ListDevices(const std::string& device_dir, const std::vector<std::string>& prefixes) {
  std::vector<Candidate> out;
  DIR* dir = opendir(device_dir.c_str());
  if (!dir) return out;
  while (const dirent* d = readdir(dir)) {
    const std::string name = d->d_name;
    for (std::size_t f = 0; f < prefixes.size(); ++f) {
      const std::string& p = prefixes[f];
      if (name.size() <= p.size() || name.compare(0, p.size(), p) != 0) continue;
      const std::string digits = name.substr(p.size());
      if (digits.size() > 6 ||
          !std::all_of(digits.begin(), digits.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
        continue;
      out.push_back({static_cast<int>(f), std::strtol(digits.c_str(), nullptr, 10), name});
    }
  }
  closedir(dir);
  std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
    return a.family_order != b.family_order ? a.family_order < b.family_order : a.number < b.number;
  });
  return out;
}

std::string PermissionNote(const std::vector<std::string>& paths, const std::string& why) {
  std::string names = paths.front();
  if (paths.size() > 1) names += " and " + std::to_string(paths.size() - 1) + " more";
  return names + " " + why;
}

// USB adapters first (what a keying interface usually is), then ACM, then
// the machine's own UARTs; a ttyS without hardware fails quietly.
void DetectSerial(const std::string& device_dir, std::vector<std::string>* notes) {
  int next = 1;
  std::vector<std::string> refused;
  std::string refused_why;
  for (const Candidate& c : ListDevices(device_dir, {"ttyUSB", "ttyACM", "ttyS"})) {
    if (next > portfile::kMaxCom) break;
    const std::string path = device_dir + "/" + c.name;
    if (IsOwnTerminal(path)) continue;
    std::string why;
    int error = 0;
    if (OpenDevice(ComSlot(next), path, &why, &error)) {
      ++next;
      continue;
    }
    const bool uart = c.family_order == 2;
    if (error == EACCES) {
      refused.push_back(path);
      refused_why = why;
    } else if (!uart) {
      notes->push_back(path + " " + why);
    }
  }
  if (!refused.empty()) notes->push_back(PermissionNote(refused, refused_why));
}

void DetectParallel(const std::string& device_dir, std::vector<std::string>* notes) {
  int next = 1;
  for (const Candidate& c : ListDevices(device_dir, {"parport"})) {
    if (next > portfile::kMaxLpt) break;
    const std::string path = device_dir + "/" + c.name;
    std::string why;
    if (OpenDevice(LptSlot(next), path, &why)) {
      ++next;
    } else {
      notes->push_back(path + " " + why);
    }
  }
}

std::vector<std::string> Detect(const std::string& device_dir) {
  ports::Release();
  g_settings = {};
  std::vector<std::string> notes;
  DetectSerial(device_dir, &notes);
  DetectParallel(device_dir, &notes);
  printer::Configure({}, &notes);
  FillBiosArea();
  return notes;
}

// --- the port file ---------------------------------------------------------------

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// PORTS.CFG in the current directory (exact name first, then any case), else
// the user's configuration directory.
std::string FindPortFile() {
  if (Exists("PORTS.CFG")) return "PORTS.CFG";
  if (DIR* dir = opendir(".")) {
    std::string found;
    while (const dirent* d = readdir(dir))
      if (strcasecmp(d->d_name, "PORTS.CFG") == 0) found = d->d_name;
    closedir(dir);
    if (!found.empty()) return found;
  }
  std::string config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  if (xdg && xdg[0] == '/') {
    config = xdg;
  } else if (home && home[0] == '/') {
    config = std::string(home) + "/.config";
  } else {
    return {};
  }
  const std::string path = config + "/morlik/ports.cfg";
  return Exists(path) ? path : std::string{};
}

// The port file's bytes; false when it cannot be read. Plain reads: a file
// stream would set up the C++ locale machinery at start for this one file.
bool ReadText(const std::string& path, std::string& text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) text.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return n == 0;
}

}  // namespace

std::uint8_t PortIn(std::uint16_t port) {
  // Colour adapter status: retrace comes and goes, so a wait for it ends.
  if (port == kColourStatus) return (g_retrace.fetch_add(1) & 1) ? 0x09 : 0x00;
  const int slot = FindSlot(port);
  return slot < 0 ? 0xFF : g_slots[slot].reg.load();
}

void PortOut(std::uint16_t port, std::uint8_t value) {
  if (port == kTimerChannel0) {
    timer::WriteReloadByte(value);
    return;
  }
  // 20h (end of interrupt), 61h (speaker gate) and everything unconfigured: nothing there.
  const int slot = FindSlot(port);
  if (slot >= 0) WriteSlot(slot, value);
}

namespace bios {
std::uint8_t PeekByte(std::uint16_t offset) { return offset < g_area.size() ? g_area[offset] : 0; }
std::uint16_t PeekWord(std::uint16_t offset) {
  return static_cast<std::uint16_t>(PeekByte(offset) | PeekByte(static_cast<std::uint16_t>(offset + 1)) << 8);
}
void PokeByte(std::uint16_t offset, std::uint8_t value) {
  if (offset < g_area.size()) g_area[offset] = value;
}
}  // namespace bios

namespace ports {

std::vector<std::string> Configure(const std::string& device_dir) {
  const std::string path = FindPortFile();
  if (path.empty()) return Detect(device_dir);
  std::string text;
  if (!ReadText(path, text)) {
    std::vector<std::string> notes = Apply({}, path, device_dir);
    notes.insert(notes.begin(), path + " cannot be read: no ports");
    return notes;
  }
  return Apply(portfile::Parse(text), path, device_dir);
}

std::optional<portfile::RigAddress> RigAddress() { return g_settings.rig; }
std::optional<portfile::NetSettings> NetSettings() { return g_settings.net; }

bool KeyingDeviceAt(std::uint16_t port) { return FindSlot(port) >= 0; }

Keying KeyingAt(std::uint16_t port) {
  const int slot = FindSlot(port);
  return slot < 0 ? Keying::kLine : g_slots[slot].keying;
}

std::string KeyerDevice(std::uint16_t port) {
  const int slot = FindSlot(port);
  return slot >= 0 && g_slots[slot].keying == Keying::kWinkeyer ? g_slots[slot].path : std::string();
}

std::vector<std::string> ConfigureFromText(const std::string& text, const std::string& device_dir,
                                           std::size_t sim_changes) {
  return Apply(portfile::Parse(text), "port file", device_dir, sim_changes);
}

void Release() {
  simport::StopFileWriter();
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    int backing = kNone;
    int fd = -1;
    std::uint8_t reg = 0;
    std::unique_ptr<simport::SimPort> sim;
    {
      platform::PiLock guard(s.lock);
      backing = s.backing.exchange(kNone);
      fd = s.fd.exchange(-1);
      reg = s.reg.exchange(0);
      sim = std::move(s.sim);
      s.applied = 0;
    }
    // No write reaches the device or the records any more: closing happens outside the lock.
    if (backing == kSerial) serialline::Close(fd);
    if (backing == kParallel) parallelport::Close(fd, reg);
    sim.reset();
    s.path.clear();
    s.keying = ports::Keying::kLine;
  }
  printer::Release();
  g_held_up.store(false);
  FillBiosArea();
}

void Reset() {
  g_area = InitialArea();
  Release();
  g_settings = {};
  g_retrace.store(0);
}

void AllKeyLinesUp() {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slots[i].backing.load() == kNone) continue;
    const std::uint16_t a = Address(i);
    if (IsSerial(i)) {
      PortOut(a, static_cast<std::uint8_t>(PortIn(a) & ~0x01));
      PortOut(a, static_cast<std::uint8_t>(PortIn(a) & ~0x02));
    } else {
      PortOut(a, static_cast<std::uint8_t>(PortIn(a) | parallelport::kKeyUpBit));
      PortOut(a, static_cast<std::uint8_t>(PortIn(a) | parallelport::kStrobeBit));
    }
  }
  g_held_up.store(true);
  FlushSimFiles();
}

void EmergencyKeyUp() {
  g_held_up.store(true);
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    const int backing = s.backing.load();
    const int fd = s.fd.load();
    if (IsSerial(i)) {
      s.reg.fetch_and(static_cast<std::uint8_t>(~kDtrRts));
      if (backing == kSerial && fd >= 0) serialline::LinesDown(fd);
      continue;
    }
    const std::uint8_t up = static_cast<std::uint8_t>(s.reg.load() | parallelport::kKeyUpBit);
    if (backing == kParallel && fd >= 0) parallelport::WriteControl(fd, up);
    const std::uint8_t abort = static_cast<std::uint8_t>(up | parallelport::kStrobeBit);
    if (backing == kParallel && fd >= 0) parallelport::WriteControl(fd, abort);
    s.reg.store(abort);
  }
}

std::vector<Change> Recorded(std::uint16_t port) {
  const int slot = FindSlot(port);
  simport::SimPort* sim = slot < 0 ? nullptr : SimOf(g_slots[slot]);
  return sim ? sim->Recorded() : std::vector<Change>{};
}

void ClearRecorded() {
  for (Slot& s : g_slots)
    if (simport::SimPort* sim = SimOf(s)) sim->Clear();
  g_held_up.store(false);
}

void FlushSimFiles() {
  for (Slot& s : g_slots)
    if (simport::SimPort* sim = SimOf(s)) sim->Flush();
}

std::vector<std::string> TakeDeviceNotes() {
  std::vector<std::string> notes;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = g_slots[i];
    const int err = s.failed_errno.exchange(0);
    if (err == 0 || s.reported) continue;
    s.reported = true;
    notes.push_back(SlotName(i) + ": " + s.path + ": the key line cannot be set: " + std::strerror(err));
  }
  return notes;
}

}  // namespace ports
