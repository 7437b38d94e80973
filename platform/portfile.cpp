// Parser of the port file (see portfile.h). Foreground only, pure.
#include "platform/portfile.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/ascii.h"

namespace portfile {

namespace {

// One row per port family: the name ParseKey matches and PortName prints, and the highest number
// the family has. ParseKey reads the number from the fourth character, so a name here must stay
// three characters long.
struct FamilyName {
  Family family;
  std::string_view name;
  int max;
};
constexpr std::array<FamilyName, 3> kFamilies = {{
    {Family::kCom, "COM", kMaxCom},
    {Family::kLpt, "LPT", kMaxLpt},
    {Family::kPrn, "PRN", kMaxPrn},
}};
static_assert(kMaxCom == 4 && kMaxLpt == 3, "the BIOS data area has room for 4 serial and 3 parallel ports");

// A carriage return counts as blank, so a file with CR LF line ends reads the same as one with LF
// alone. The line feed is not in the list because Parse has already split the text there.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The result is a view into the caller's text, not a copy; it is valid only as long as that text
// is.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (ascii::Upper(s[i]) != ascii::Upper(prefix[i])) return false;
  return true;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The text of a bad line as it may appear in a note: short and printable.
std::string Quoted(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (s.size() > kMax) out += "...";
  return out + "\"";
}

std::string LineNote(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

struct Key {
  Family family;
  int number;
};

// Takes exactly three letters and one digit: "lpt2" gives LPT number 2, while "COM10", "COM 1",
// "COM0" and "LPT4" give nullopt.
std::optional<Key> ParseKey(std::string_view key) {
  if (key.size() != 4 || key[3] < '0' || key[3] > '9') return std::nullopt;
  for (const FamilyName& f : kFamilies) {
    if (!StartsWithNoCase(key, f.name)) continue;
    const int n = key[3] - '0';
    if (n < 1 || n > f.max) return std::nullopt;
    return Key{f.family, n};
  }
  return std::nullopt;
}

// Reads the target of one line; on failure returns a note's text.
std::optional<Entry> ParseTarget(Key key, std::string_view value, int line, std::string* why) {
  // A target is a device name until one of the forms below claims it. "simx" is neither "sim" nor
  // starts with "sim:", so it stays a device of that name.
  Entry e{key.family, key.number, Kind::kDevice, {}, line};
  const bool printer = key.family == Family::kPrn;
  std::string_view rest = value;
  // Paths later reach system calls as C strings, which end at the first NUL; such a name would
  // silently open something shorter than what was written.
  if (value.find('\0') != std::string_view::npos) {
    *why = "a name cannot hold a NUL byte";
    return std::nullopt;
  }
  if (EqualsNoCase(value, "sim")) {
    e.kind = Kind::kSim;
  } else if (StartsWithNoCase(value, "sim:")) {
    e.kind = Kind::kSimFile;
    rest = value.substr(4);
  } else if (StartsWithNoCase(value, "queue:")) {
    e.kind = Kind::kQueue;
    rest = value.substr(6);
  } else if (StartsWithNoCase(value, "file:")) {
    e.kind = Kind::kFile;
    rest = value.substr(5);
  } else if (StartsWithNoCase(value, "winkeyer:")) {
    e.kind = Kind::kWinkeyer;
    rest = value.substr(9);
  } else if (EqualsNoCase(value, "rigcw")) {
    e.kind = Kind::kRigCw;
    rest = {};
  }
  // Blanks may also follow the prefix: "queue: lp" names the queue "lp".
  rest = Trim(rest);
  const bool printer_kind = e.kind == Kind::kQueue || e.kind == Kind::kFile;
  const bool sim_kind = e.kind == Kind::kSim || e.kind == Kind::kSimFile;
  // The form alone has set the kind so far; from here on the kind is checked against the port's
  // family. A plain device name passes for all three families.
  if (printer && sim_kind) {
    *why = "a printer cannot be simulated (use file:PATH)";
    return std::nullopt;
  }
  if (!printer && printer_kind) {
    *why = "queue: and file: are for printers (PRN1..PRN3)";
    return std::nullopt;
  }
  if ((e.kind == Kind::kWinkeyer || e.kind == Kind::kRigCw) && key.family != Family::kCom) {
    *why = "winkeyer: and rigcw key for a serial port (COM1..COM4)";
    return std::nullopt;
  }
  // "sim:" without a file is refused here, not taken as plain "sim". An empty target such as
  // "COM1=" also ends here, as a device without a name.
  if (e.kind != Kind::kSim && e.kind != Kind::kRigCw && rest.empty()) {
    *why = "no name after " + Quoted(value);
    return std::nullopt;
  }
  if (e.kind == Kind::kQueue && !ValidQueueName(rest)) {
    *why = "print queue names hold only letters, digits, '_', '.' and '-': " + Quoted(rest);
    return std::nullopt;
  }
  // The entry gets its own copy, since rest points into the text being parsed and the entry
  // outlives it.
  if (e.kind != Kind::kSim && e.kind != Kind::kRigCw) e.path = std::string(rest);
  return e;
}

bool IsHostChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// Sort key that puts COM before LPT before PRN: COM4 is 4, LPT2 is 12, PRN1 is 21. It relies on
// the order of the enum and on port numbers staying below 10.
int Order(const Entry& e) { return static_cast<int>(e.family) * 10 + e.number; }

}  // namespace

std::string PortName(Family family, int number) {
  for (const FamilyName& f : kFamilies)
    if (f.family == family) return std::string(f.name) + std::to_string(number);
  return "?";
}

bool ValidQueueName(std::string_view name) {
  // A leading '-' is refused because a command given the name as an argument could read it as an
  // option.
  if (name.empty() || name.size() > 127 || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-';
  });
}

std::optional<RigAddress> ParseRigAddress(std::string_view text) {
  // The last colon separates the port, so the colons of a bracketed IPv6 address stay in the host:
  // "[::1]:4532" gives "::1" and 4532. Without brackets "::1:4532" fails, as IsHostChar does not
  // accept a colon.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    // Only the characters are checked here, not whether they form a valid address.
    const bool ok = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
             c == '.';
    });
    if (!ok) return std::nullopt;
  } else if (host.empty() || host.size() > 253 || host.front() == '-' ||
             !std::all_of(host.begin(), host.end(), IsHostChar)) {
    return std::nullopt;
  }
  // Five digits at most keep the sum below at 99999 or less, so it cannot overflow before the
  // range check.
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  int number = 0;
  for (char c : port) number = number * 10 + (c - '0');
  if (number < 1 || number > 65535) return std::nullopt;
  // The model stays 0, which makes Direct() false; Parse fills in the line number.
  RigAddress rig;
  rig.host = std::string(host);
  rig.port = number;
  return rig;
}

std::optional<RigAddress> ParseHamlibRig(std::string_view text, std::string* why) {
  std::vector<std::string_view> fields;
  // At least one field is pushed even for empty text, so fields.front() below is always valid.
  for (;;) {
    const std::size_t colon = text.find(':');
    fields.push_back(Trim(text.substr(0, colon)));
    if (colon == std::string_view::npos) break;
    text = text.substr(colon + 1);
  }
  // Eight digits at most give 99999999, which fits an int; number() is called only on fields that
  // passed this test.
  const auto digits = [](std::string_view f) {
    return !f.empty() && f.size() <= 8 &&
           std::all_of(f.begin(), f.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  const auto number = [](std::string_view f) {
    int n = 0;
    for (char c : f) n = n * 10 + (c - '0');
    return n;
  };
  RigAddress rig;
  // Model 0 is refused because a model above 0 is what marks a rig as opened directly.
  if (!digits(fields.front()) || number(fields.front()) < 1) {
    *why = "no model number in " + Quoted(fields.front());
    return std::nullopt;
  }
  rig.model = number(fields.front());
  // From here on, end is one past the last field that is not a setting. The walk goes backwards
  // and stops at the first field without '=', so a field with '=' further left belongs to the
  // device. The model field is never taken.
  std::size_t end = fields.size();
  while (end > 1 && fields[end - 1].find('=') != std::string_view::npos) --end;
  for (std::size_t i = end; i < fields.size(); ++i) {
    // Only the first '=' separates, so a value may hold further ones; it may also be empty.
    const std::size_t eq = fields[i].find('=');
    const std::string_view name = Trim(fields[i].substr(0, eq));
    const std::string_view value = Trim(fields[i].substr(eq + 1));
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        })) {
      *why = "not a setting NAME=VALUE: " + Quoted(fields[i]);
      return std::nullopt;
    }
    rig.settings.emplace_back(std::string(name), std::string(value));
  }
  // A speed needs a device field before it: "3073:19200" gives the device "19200" and speed 0,
  // while "3073::19200" gives no device and speed 19200.
  if (end > 2 && digits(fields[end - 1])) {
    rig.speed = number(fields[end - 1]);
    --end;
  }
  // Puts back the colons the split removed: "1:usb:port1:9600" has speed 9600 and the device
  // "usb:port1".
  for (std::size_t i = 1; i < end; ++i) {
    if (i > 1) rig.device += ':';
    rig.device += fields[i];
  }
  if (rig.device.find('\0') != std::string::npos) {
    *why = "a name cannot hold a NUL byte";
    return std::nullopt;
  }
  return rig;
}

std::optional<NetSettings> ParseNetAddress(std::string_view text) {
  NetSettings net;
  if (StartsWithNoCase(text, "mqtts://")) {
    net.tls = true;
    text.remove_prefix(8);
  } else if (StartsWithNoCase(text, "mqtt://")) {
    text.remove_prefix(7);
  }
  const int default_port = net.tls ? 8883 : 1883;
  const bool bracketed = !text.empty() && text.front() == '[';
  const std::size_t colon = text.rfind(':');
  // In a bracketed address the last colon may belong to the address itself. In "[::1]" it follows
  // another colon, so the default port is added; in "[::1]:1884" it follows ']' and starts the
  // port. The index cannot fall below 0, because a bracketed text has '[' before any colon.
  const bool has_port = colon != std::string_view::npos && (!bracketed || text[colon - 1] == ']');
  const std::string with_port =
      has_port ? std::string(text) : std::string(text) + ":" + std::to_string(default_port);
  std::optional<RigAddress> address = ParseRigAddress(with_port);
  if (!address) return std::nullopt;
  net.host = address->host;
  net.port = address->port;
  return net;
}

namespace {

// The value of a NET... or STATION line into the settings; false with a note's text.
bool TakeNetLine(std::string_view key, std::string_view value, NetSettings* net, bool* net_seen,
                 std::string* why) {
  if (EqualsNoCase(key, "NET")) {
    std::optional<NetSettings> address = ParseNetAddress(value);
    if (!address) {
      *why = "NET: not HOST[:PORT] or mqtts://HOST[:PORT]: " + Quoted(value);
      return false;
    }
    // Only these three fields are copied, so a STATION or NETUSER line that came before NET keeps
    // its effect.
    net->host = address->host;
    net->port = address->port;
    net->tls = address->tls;
    *net_seen = true;
    return true;
  }
  if (EqualsNoCase(key, "STATION")) {
    // A value that is not exactly one character becomes NUL, which the next test refuses.
    const char c = value.size() == 1 ? ascii::Upper(value[0]) : '\0';
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
      *why = "STATION: one letter or digit: " + Quoted(value);
      return false;
    }
    net->station = c;
    return true;
  }
  const bool printable = !value.empty() && std::all_of(value.begin(), value.end(), [](char c) {
    return static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F;
  });
  if (!printable) {
    *why = std::string(key) + ": no blanks or control characters, and not empty";
    return false;
  }
  if (EqualsNoCase(key, "NETUSER")) {
    net->user = std::string(value);
  } else if (EqualsNoCase(key, "NETPASS")) {
    net->pass_file = std::string(value);
  } else {
    // This branch means NETCA only because IsNetKey lets no other name through.
    net->ca_file = std::string(value);
  }
  return true;
}

// Gate for TakeNetLine: a name added here also needs its own branch there, or its value ends up in
// ca_file.
bool IsNetKey(std::string_view key) {
  for (std::string_view k : {"NET", "STATION", "NETUSER", "NETPASS", "NETCA"})
    if (EqualsNoCase(key, k)) return true;
  return false;
}

}  // namespace

// Each line is handled on its own, and a bad one only adds a note. The network settings gather in
// a local and reach the result after the last line, since their lines may come in any order and
// must be complete together.
Parsed Parse(std::string_view text) {
  Parsed out;
  NetSettings net;
  bool net_seen = false;
  int line = 0;
  while (!text.empty()) {
    // Counted before blank and comment lines are skipped, so the notes give the line's real
    // position in the file.
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

    // '#' ends the line wherever it stands, so no target can contain one.
    const std::size_t hash = raw.find('#');
    const std::string_view body = Trim(raw.substr(0, hash));
    if (body.empty()) continue;
    // The first '=' ends the name; later ones stay in the target, as in
    // "RIG=hamlib:1:civaddr=0x94".
    const std::size_t eq = body.find('=');
    if (eq == std::string_view::npos) {
      out.notes.push_back(LineNote(line, "no '=' in " + Quoted(body)));
      continue;
    }
    const std::string_view key_text = Trim(body.substr(0, eq));
    if (IsNetKey(key_text)) {
      std::string why;
      if (!TakeNetLine(key_text, Trim(body.substr(eq + 1)), &net, &net_seen, &why))
        out.notes.push_back(LineNote(line, why));
      else if (EqualsNoCase(key_text, "NET"))
        net.line = line;
      continue;
    }
    if (EqualsNoCase(key_text, "RIG")) {
      const std::string_view value = Trim(body.substr(eq + 1));
      std::string why;
      const bool direct = StartsWithNoCase(value, "hamlib:");
      std::optional<RigAddress> rig = direct ? ParseHamlibRig(value.substr(7), &why) : ParseRigAddress(value);
      if (!rig) {
        out.notes.push_back(
            LineNote(line, direct ? "RIG: " + why
                                  : "RIG: not HOST:PORT or hamlib:MODEL:DEVICE:SPEED: " + Quoted(value)));
      } else {
        // Only a line that parsed gets here, so a faulty second RIG line leaves the first in
        // force.
        if (out.rig)
          out.notes.push_back(
              LineNote(line, "RIG given again; line " + std::to_string(out.rig->line) + " is ignored"));
        rig->line = line;
        out.rig = std::move(rig);
      }
      continue;
    }
    const std::optional<Key> key = ParseKey(key_text);
    if (!key) {
      out.notes.push_back(
          LineNote(line, "unknown port " + Quoted(key_text) + " (COM1..4, LPT1..3, PRN1..3, RIG, NET)"));
      continue;
    }
    const std::string name = PortName(key->family, key->number);
    std::string why;
    std::optional<Entry> entry = ParseTarget(*key, Trim(body.substr(eq + 1)), line, &why);
    if (!entry) {
      out.notes.push_back(LineNote(line, name + ": " + why));
      continue;
    }
    // The earlier entry is overwritten in place, which keeps one entry per port. A faulty repeat
    // was already skipped above and does not displace it.
    auto same = std::find_if(out.entries.begin(), out.entries.end(), [&](const Entry& e) {
      return e.family == key->family && e.number == key->number;
    });
    if (same != out.entries.end()) {
      out.notes.push_back(
          LineNote(line, name + " given again; line " + std::to_string(same->line) + " is ignored"));
      *same = std::move(*entry);
    } else {
      out.entries.push_back(std::move(*entry));
    }
  }
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const Entry& a, const Entry& b) { return Order(a) < Order(b); });
  // At most one of these notes is given, a missing station before a missing certificate file. The
  // note for STATION alone has no line number, as net.line is set only by a NET line that parsed.
  if (net_seen && net.station == 0)
    out.notes.push_back(LineNote(net.line, "NET needs STATION=<letter or digit>; no station network"));
  else if (!net_seen && net.station != 0)
    out.notes.push_back("STATION given without NET=; no station network");
  else if (net_seen && net.tls && net.ca_file.empty())
    out.notes.push_back(LineNote(net.line, "mqtts needs NETCA=<certificate file>; no station network"));
  else if (net_seen)
    out.net = std::move(net);
  return out;
}

}  // namespace portfile
