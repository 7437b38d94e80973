// Port I/O and the BIOS data area, rebuilt over the machine's devices.
//
// Each configured port has its register at the DOS address: COMn's modem
// control register at base + 4 (bit 0 DTR, bit 1 RTS), LPTn's control
// register at base + 2. A write reaches the device at once: a serial line's
// DTR/RTS through the tty modem-control ioctls, a parallel port's control
// register through ppdev, or a simulated port that records every change with
// a monotonic timestamp. Port 40h goes to the timer; other addresses read as
// FFh and ignore writes, as on a bus with nothing there.
//
// Which device is COMn / LPTn: the port file (PORTS.CFG in the current
// directory, else $XDG_CONFIG_HOME/morlik/ports.cfg) when one exists, else
// detection in a device folder (/dev for the programs, a fake one in tests).
// Bases: COM1..4 3F8h, 2F8h, 3E8h, 2E8h; LPT1..3 378h, 278h, 3BCh. The number
// n of COMn / LPTn picks its base, so a stored port address always names the
// same port; the BIOS counts are the highest present numbers, and the slot of
// a port below them that is absent holds 0. A printer PRNn alone also fills
// LPTn's slot (its control register then reads FFh and ignores writes).
//
// Contexts: PortIn/PortOut are called from the foreground and from the keyer
// thread (with the keyer lock held); they do not allocate or touch files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/portfile.h"

std::uint8_t PortIn(std::uint16_t port);
void PortOut(std::uint16_t port, std::uint8_t value);

namespace bios {
// Segment 0040h: port bases at 00h..0Eh, equipment word at 10h, video mode at
// 49h (3, colour text), screen width at 4Ah (80).
std::uint8_t PeekByte(std::uint16_t offset);
std::uint16_t PeekWord(std::uint16_t offset);
void PokeByte(std::uint16_t offset, std::uint8_t value);  // tests
}  // namespace bios

namespace ports {

// Program start: reads the port file (or detects devices under device_dir),
// opens the devices, fills the BIOS data area. Returns one-line notes for the
// user (a device that could not be opened, which scheduling, ...).
std::vector<std::string> Configure(const std::string& device_dir = "/dev");
// The writes a simulated port keeps for Recorded() and its file: the file
// writer takes them about ten times a second and a keyer writes one a tick
// (about 200 a second), so this holds some 20 s of keying (64 KiB a port).
constexpr std::size_t kSimChanges = 4096;
// Tests: the same from a port file's text, without looking at the disk;
// sim_changes: the writes each simulated port keeps.
std::vector<std::string> ConfigureFromText(const std::string& text, const std::string& device_dir = "/dev",
                                           std::size_t sim_changes = kSimChanges);
void Release();  // closes every device (after AllKeyLinesUp)
// The ports as the machine boots (tests): every device closed, nothing from a
// port file, the BIOS data area as it starts.
void Reset();

// Exit path: DTR and RTS down on every serial port, the key bit up on every
// parallel one (bit 3, then bit 0, as the abort does), recorded on simulated
// ports. From then on the key lines stay up — a keyer tick that still runs
// cannot key the transmitter again — until the next Configure.
void AllKeyLinesUp();
// The same from a signal handler: only async-signal-safe calls.
void EmergencyKeyUp();

// What a simulated port recorded.
struct Change {
  std::int64_t monotonic_ns;
  std::uint8_t value;
};
std::vector<Change> Recorded(std::uint16_t port);
// Forgets the records; also a machine reset for tests: key lines that
// AllKeyLinesUp held up may be keyed again.
void ClearRecorded();

// Appends what simulated ports with a file have not yet written (the exit
// path does this in AllKeyLinesUp; a writer thread does it on the way).
void FlushSimFiles();

// Whether a keying device (serial line, parallel port or simulated port) has
// its register at this address; a printer alone in LPTn's slot has none.
bool KeyingDeviceAt(std::uint16_t port);

// What keys for a serial port: its own key line (DTR), or a keyer that does
// its own timing and takes text (a WinKeyer on a device of its own, or the
// radio's keyer over rig control). Foreground.
enum class Keying { kLine, kWinkeyer, kRigCw };
Keying KeyingAt(std::uint16_t port);
// The WinKeyer's device for the port ("" for other kinds).
std::string KeyerDevice(std::uint16_t port);

// The port file's RIG= line at the last Configure (none without one).
std::optional<portfile::RigAddress> RigAddress();
// The port file's station network settings, if any.
std::optional<portfile::NetSettings> NetSettings();

// Foreground: one line for each port whose device refused a key-line change
// since the last call (a USB adapter pulled out, ...); each port once.
std::vector<std::string> TakeDeviceNotes();

}  // namespace ports
