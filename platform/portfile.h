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
//   COM3=winkeyer:DEV   a WinKeyer (host mode, 1200 baud) keys for COM3
//   COM4=rigcw          the radio's own keyer keys for COM4 (over rig control)
//   RIG=HOST:PORT       the radio through a rig control daemon (rigctld)
//   RIG=hamlib:MODEL[:DEVICE[:SPEED]][:NAME=VALUE...]
//                       the radio opened directly through hamlib: its model
//                       number (morlik --list-rigs), serial device, baud rate
//                       and further hamlib settings (civaddr=0x94, ...)
//   NET=HOST[:PORT]     the station network's MQTT broker (port 1883, or 8883 for
//                       mqtts://HOST[:PORT], which is TLS and needs NETCA)
//   STATION=A           this computer's letter or digit in the station
//   NETUSER=NAME        the broker's user name (optional)
//   NETPASS=FILE        a file holding the broker's password (refused when others may read it)
//   NETCA=FILE          the certificate authority file for mqtts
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
#include <utility>
#include <vector>

namespace portfile {

enum class Family { kCom, kLpt, kPrn };
enum class Kind { kDevice, kSim, kSimFile, kQueue, kFile, kWinkeyer, kRigCw };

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

// Where the radio is: a rig control daemon's host name or address (an IPv6
// address in brackets) and TCP port, or (model > 0) a hamlib rig model opened
// directly on a device at a speed (0: the model's default), with settings.
struct RigAddress {
  std::string host;
  int port = 0;
  int line = 0;
  int model = 0;
  std::string device;
  int speed = 0;
  std::vector<std::pair<std::string, std::string>> settings;
  bool Direct() const { return model > 0; }
  bool operator==(const RigAddress&) const = default;
};

// The station network: where the broker is and which station this computer is.
struct NetSettings {
  std::string host;
  int port = 0;
  bool tls = false;
  char station = 0;       // 'A'..'Z' or '0'..'9', upper case; 0 when not given
  std::string user;       // empty: no user name
  std::string pass_file;  // empty: no password
  std::string ca_file;    // for tls
  int line = 0;           // of NET=
  bool operator==(const NetSettings&) const = default;
};

struct Parsed {
  std::vector<Entry> entries;  // at most one per port, ordered by family and number
  std::optional<RigAddress> rig;
  std::optional<NetSettings> net;  // only with both NET= and STATION=
  std::vector<std::string> notes;
};

// "127.0.0.1:4532", "shack-pi:4532", "[::1]:4532"; nullopt for anything else.
std::optional<RigAddress> ParseRigAddress(std::string_view text);
// After "hamlib:": "3073:/dev/ttyUSB0:19200:civaddr=0x94", "1". Fields are
// split at ':'; the first is the model, trailing NAME=VALUE fields are
// settings, a last field of digits before them the speed, and what lies
// between is the device (which may itself hold ':'). nullopt with *why.
std::optional<RigAddress> ParseHamlibRig(std::string_view text, std::string* why);

// "broker.lan", "127.0.0.1:1884", "mqtts://broker.lan"; nullopt for anything else.
std::optional<NetSettings> ParseNetAddress(std::string_view text);

Parsed Parse(std::string_view text);

// "COM1", "LPT2", "PRN1".
std::string PortName(Family family, int number);

// A print queue name the print service accepts and that is safe as one argument.
bool ValidQueueName(std::string_view name);

}  // namespace portfile
