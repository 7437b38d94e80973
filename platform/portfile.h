// The port file: which device stands behind COMn, LPTn and the printers PRNn.
//
// One line per port, `NAME=TARGET`, `#` starts a comment, blanks around the
// name, the '=' and the target are ignored, names are case-insensitive:
//
//   COM1=/dev/ttyUSB0   a serial line (a name without '/' is taken in the device folder)
//   LPT1=/dev/parport0  a parallel port through ppdev
//   COM2=sim            a simulated port that records its register changes
//   COM3=sim:FILE       the same, and every change is appended to FILE
//   PRN1=/dev/usb/lp0   a printer device (raw)
//   PRN2=queue:NAME     a print queue of the system's print service
//   PRN1=file:PATH      appends to a file, always ready
//   RIG=HOST:PORT       the radio through a rig control daemon (rigctld)
//
// A line that cannot be understood gives a note with its line number and is
// skipped; a port named twice keeps its last line (with a note). Pure: no
// file or device is touched, so the parser can be fuzzed.
//
// Called from the foreground at program start (ports::Configure).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace portfile {

enum class Family { kCom, kLpt, kPrn };
enum class Kind { kDevice, kSim, kSimFile, kQueue, kFile };

constexpr int kMaxCom = 4;
constexpr int kMaxLpt = 3;
constexpr int kMaxPrn = 3;

struct Entry {
  Family family;
  int number;  // 1-based: COM1..4, LPT1..3, PRN1..3
  Kind kind;
  std::string path;  // device path, sim file, queue name or file path; empty for plain sim
  int line;          // 1-based line of the port file
};

// Where the rig control daemon listens: a host name or address (an IPv6
// address in brackets) and a TCP port.
struct RigAddress {
  std::string host;
  int port = 0;
  int line = 0;
  bool operator==(const RigAddress&) const = default;
};

struct Parsed {
  std::vector<Entry> entries;  // at most one per port, ordered by family and number
  std::optional<RigAddress> rig;
  std::vector<std::string> notes;
};

// "127.0.0.1:4532", "shack-pi:4532", "[::1]:4532"; nullopt for anything else.
std::optional<RigAddress> ParseRigAddress(std::string_view text);

Parsed Parse(std::string_view text);

// "COM1", "LPT2", "PRN1".
std::string PortName(Family family, int number);

// A print queue name the print service accepts and that is safe as one argument.
bool ValidQueueName(std::string_view name);

}  // namespace portfile
