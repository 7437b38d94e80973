// The station network's foreground side; see stationnet.h.
#include "logger/net/stationnet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <random>

#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/note.h"
#include "logger/log/parameters.h"
#include "logger/log/stationlog.h"
#include "logger/net/netfile.h"
#include "logger/net/netlink.h"
#include "logger/rig/rigpoll.h"
#include "logger/rules/scoring.h"
#include "logger/rules/statistics.h"
#include "platform/console.h"
#include "platform/dosfile.h"
#include "platform/notes.h"
#include "platform/wakeup.h"

namespace net {

namespace {

using Clock = std::chrono::steady_clock;

// A pass with fewer messages than this is recounted at once if it changed anything, so a single
// QSO logged elsewhere shows without delay.
constexpr std::size_t kBurst = 64;  // messages in one pass that make a stream
constexpr auto kRecountGap = std::chrono::milliseconds(25);

// How far this computer has got in holding its letter. Each new connection sets kSent; the broker
// bringing back our own claim makes it kSettled, and PublishOwn sends nothing before that. An
// earlier holder, or a refused password file, makes it kRefused, which stays until ResetNetwork.
enum class Claim : std::uint8_t { kNone, kSent, kSettled, kRefused };

// What is known of another station, from its last status message. A QSO from a station that sent
// no status yet also creates an entry, with only last_heard filled in.
struct Peer {
  bool on = false;
  std::string op, band, mode;
  std::uint64_t hz = 0;
  std::string last_heard = "-";
};

// Publication state of one own QSO. It still has to be sent while version is 0, while acked is
// below version, or while the slot's bytes differ from published; ToSend counts by the same three
// tests.
struct OwnSlot {
  std::uint64_t version = 0;  // 0: never published
  std::uint64_t acked = 0;    // the version the broker acknowledged
  QsoRecordBytes published{};
};

struct Network {
  bool on = false;
  portfile::NetSettings settings;
  std::string prefix;  // "morlik/VARN/"
  std::string own_prefix;
  std::string identity;  // host:folder
  std::uint64_t start_us = 0;
  std::uint64_t last_version = 0;
  Claim claim = Claim::kNone;
  std::string refused_by;
  std::uint32_t connects_seen = 0;
  bool publish_all = false;
  std::vector<OwnSlot> own;                                         // index = slot number
  // The version is kept with the slot because a QSO can be edited and published again before its
  // first acknowledgement arrives.
  std::map<int, std::pair<std::uint16_t, std::uint64_t>> inflight;  // mid -> slot, version
  std::map<char, Peer> peers;
  Link link = Link::kOff;
  std::string problem;
  NetState shown = NetState::kOff;
  std::string status_sent;
  int notes_left = 50;
  std::uint16_t seen_cur = 0, seen_next = 0;  // the entry line at the last comparison
  bool rescan = false;                        // compare the slots at the next chance
  bool recount_pending = false;
  Clock::time_point last_recount{};
  // Lines in the file, counting older versions of a QSO that a newer append has overtaken. More
  // lines than station::Count() means the file is due to be written whole again.
  std::size_t file_lines = 0;
};

// It has no lock: the callbacks on libmosquitto's thread fill the link's own queue and do not
// touch this, so it must be used from the foreground alone.
Network g;
// NAME.NET's appends, off the foreground: a thread, which Stop ends, so apart
// from the network's state.
NetFileWriter g_writer;

std::uint64_t NowMicros() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// A version above every earlier one of this computer.
std::uint64_t NextVersion() {
  // The clock may stand still or be set back, so the last version plus one is the floor: with 1000
  // given out and the clock at 990, the result is 1001.
  g.last_version = std::max(NowMicros(), g.last_version + 1);
  return g.last_version;
}

std::string UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

// A network text as it may stand in the notes log: printable, short.
std::string Printable(std::string_view s) {
  constexpr std::size_t kMax = 60;
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  if (s.size() > kMax) out += "...";
  return out;
}

void NoteBad(std::string_view topic, const std::string& why) {
  if (g.notes_left <= 0) return;
  // The last unit of the budget pays for the closing line: of 50, 49 messages are noted and the
  // 50th says that no more will be. This keeps a misbehaving sender from filling the log.
  if (--g.notes_left == 0) {
    notes::Log("station network: more bad messages, no longer noted");
    return;
  }
  notes::Log("station network: ignored a message on \"" + Printable(topic) + "\": " + why);
}

// Empty fields are kept, so "a||b" gives three parts and an empty text gives one empty part;
// callers can therefore test the exact number of fields. The parts are views into s, whose text
// must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::optional<std::uint64_t> ParseNumber(std::string_view s) {
  // Nineteen digits at most, as the largest such number still fits in 64 bits while twenty digits
  // could overflow. A sign, a space or an empty text gives no number.
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string NetFileName() { return ContestFileName(".NET"); }

std::string Identity() {
  // The array starts zeroed and gethostname is given one byte less, so a name that is cut short
  // still ends in a zero.
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  char folder[4096] = {};
  if (getcwd(folder, sizeof folder) == nullptr) folder[0] = '\0';
  std::string id = std::string(host) + ":" + folder;
  // The bar separates the fields of a claim; one inside the folder name would make more than three
  // fields, and TakeClaim would drop the claim.
  std::replace(id.begin(), id.end(), '|', '_');
  return id;
}

// The password file's first line; refused when others than its owner may
// read or change it. Its text is never shown or noted.
std::optional<std::string> ReadPassword(const std::string& path, std::string* why) {
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *why = "password file " + Printable(path) + " cannot be read";
    return std::nullopt;
  }
  struct stat st {};
  // Checked on the open descriptor, so the answer is about the very file that is read below, even
  // if the path is replaced meanwhile. The mask 077 covers every permission of group and others.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) {
    close(fd);
    *why = "password file " + Printable(path) + " refused: others may read it (chmod 600)";
    return std::nullopt;
  }
  // One read of at most 256 bytes; a longer first line is cut there.
  std::string text(256, '\0');
  const ssize_t n = read(fd, text.data(), text.size());
  close(fd);
  text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t end = text.find_first_of("\r\n");
  if (end != std::string::npos) text.resize(end);
  return text;
}

// Identity and start time together mark one run of the program in one folder of one computer,
// which TakeClaim needs to tell this run's claim from an earlier run's.
std::string ClaimPayload() { return "1|" + g.identity + "|" + std::to_string(g.start_us); }

// Seven fields, which TakeStatus checks by number; a bar in the operator's text is replaced so
// that it cannot add an eighth. The frequency is 0 unless the rig link is up. PublishOwn compares
// the whole text, so a change in any field sends a new status.
std::string StatusPayload(bool on) {
  const rig::RigReading reading = rig::CurrentRigReading();
  const std::uint64_t hz = reading.link == rig::Link::kUp ? reading.hz : 0;
  std::string op(Params().OperatorText.view());
  std::replace(op.begin(), op.end(), '|', '/');
  return std::string("1|") + (on ? "on" : "off") + "|" + op + "|" + std::string(BandCode(BandIndex())) + "|" +
         std::string(ModeCode(ModeIndex())) + "|" + std::to_string(hz) + "|" +
         std::to_string(NextQso() > 0 ? NextQso() - 1 : 0);
}

// Network notes come while the operator is typing, so the cursor and colour are put back for the
// entry line to go on where it was.
void ShowNetNote(const std::string& text) {
  const int x = CursorX(), y = CursorY();
  const std::uint8_t attr = TextAttribute();
  ShowNote(kNoteRow, text);
  SetTextAttribute(attr);
  PlaceCursor(x, y);
}

// An own slot that is complete and not being edited on the entry line.
bool Publishable(std::uint16_t n) { return n < NextQso() && !(n == CurQso() && CurQso() < NextQso()); }

void PublishSlot(std::uint16_t n, bool force) {
  // Slots are numbered from 1 and used directly as the index. Growing the vector can move its
  // elements, so the reference is taken afterwards.
  if (g.own.size() <= n) g.own.resize(static_cast<std::size_t>(n) + 1);
  OwnSlot& s = g.own[n];
  const QsoRecordBytes now = RecordToBytes(Slot(n));
  const bool changed = s.version == 0 || now != s.published;
  // With force an unchanged slot goes out again under its old version, which restores it on a
  // broker that lost it without making it look like an edit.
  if (!changed && !force) return;
  if (changed) {
    s.version = NextVersion();
    s.published = now;
  }
  station::StationQso q{g.settings.station, n, s.version, Slot(n)};
  const int mid = Publish(g.own_prefix + "qso/" + std::to_string(n), station::EncodeQso(q), true);
  // When Publish refuses, nothing is entered here, but the slot has its new version already: it
  // counts as still to send and goes out with the next publish_all, after a reconnect.
  if (mid >= 0) g.inflight[mid] = {n, s.version};
}

void PublishOwn() {
  // Until the claim is settled the letter may belong to another computer, whose QSOs under the
  // same topics ours would overwrite.
  if (g.claim != Claim::kSettled || g.link != Link::kUp) return;
  const bool all = g.publish_all;
  g.publish_all = false;
  // The log changes only through the entry line: a QSO is new or edited
  // when the line moves, so the slots are compared only then.
  const bool moved = CurQso() != g.seen_cur || NextQso() != g.seen_next;
  // Going back from QSO 9 to edit QSO 5 moves the line, but slot 5 is not publishable while the
  // line stands on it. Leaving it moves the line again, and this comparison then finds the changed
  // bytes and publishes them.
  if (all || moved || g.rescan) {
    g.seen_cur = CurQso();
    g.seen_next = NextQso();
    g.rescan = false;
    for (std::uint16_t n = 1; n < NextQso(); ++n)
      if (Publishable(n)) PublishSlot(n, all);
  }
  const std::string status = StatusPayload(true);
  if (all || status != g.status_sent) {
    // status_sent is set only when the library took the message, so a refused status is tried
    // again on the next pass.
    if (Publish(g.own_prefix + "status", status, true) >= 0) g.status_sent = status;
  }
}

// Settles who holds the letter, by what the broker brings on its claim topic. Both computers apply
// the same comparison to the same two claims, so exactly one of them gives way, whichever message
// arrives first.
void TakeClaim(std::string_view payload) {
  const std::vector<std::string_view> f = Split(payload, '|');
  if (f.size() != 3 || f[0] != "1") return;
  const std::optional<std::uint64_t> start = ParseNumber(f[2]);
  if (!start) return;
  if (f[1] == g.identity) {
    // The start time must match too: a retained claim of an earlier run has the same identity but
    // says nothing about whether ours has reached the broker.
    if (*start == g.start_us && g.claim == Claim::kSent) {
      g.claim = Claim::kSettled;
      // The claim is sent anew on each connection, so every reconnect ends here and brings all own
      // QSOs and the status to the broker again.
      g.publish_all = true;
    }
    return;
  }
  if (g.claim == Claim::kRefused) return;
  // The smaller start time wins: with ours at 2000 and theirs at 1500 we give way, while they see
  // 2000 against their 1500 and publish their claim again. Equal times are decided by the identity
  // text.
  const bool theirs_first = *start < g.start_us || (*start == g.start_us && f[1] < g.identity);
  if (theirs_first) {
    // The broker keeps the earlier computer's claim, which ours may have replaced.
    Publish(g.own_prefix + "claim", std::string(payload), true);
    g.claim = Claim::kRefused;
    g.refused_by = Printable(f[1]);
    notes::Log("station network: letter " + std::string(1, g.settings.station) + " is held by " +
               g.refused_by + "; this computer goes on without the network");
    // This must follow the publication above, as Publish returns -1 once the link is closed.
    // ServiceNetwork then drops the rest of the batch but still shows the refusal in the same
    // pass.
    Close();
    g.link = Link::kOff;
    return;
  }
  // A computer that started later took the letter: it refuses itself, and
  // the broker keeps this claim.
  Publish(g.own_prefix + "claim", ClaimPayload(), true);
}

void TakeStatus(char letter, std::string_view payload, std::string_view topic, bool retained) {
  const std::vector<std::string_view> f = Split(payload, '|');
  if (f.size() != 7 || f[0] != "1" || (f[1] != "on" && f[1] != "off")) {
    NoteBad(topic, "status not understood");
    return;
  }
  // The entry is made only after the format check, so a malformed status adds no station to the
  // list.
  Peer& p = g.peers[letter];
  p.on = f[1] == "on";
  // Cut before Printable, well below its own limit, so no "..." is added to the fields.
  p.op = Printable(f[2].substr(0, 35));
  station::NoteOperator(letter, p.op);
  p.band = Printable(f[3].substr(0, 3));
  p.mode = Printable(f[4].substr(0, 3));
  p.hz = ParseNumber(f[5]).value_or(0);
  // A retained status may have lain at the broker for hours, so it does not count as hearing the
  // station now.
  if (!retained) p.last_heard = UtcNow();
}

// A QSO of this computer's own letter came back: a higher version than ours
// (an earlier run with a clock ahead) is overtaken.
void TakeOwnQso(const station::StationQso& q) {
  // A QSO beyond the end of this log has no slot to compare with, so it is left alone.
  if (q.nr >= NextQso()) return;
  if (g.own.size() <= q.nr) g.own.resize(static_cast<std::size_t>(q.nr) + 1);
  OwnSlot& s = g.own[q.nr];
  if (q.version < s.version) return;
  if (q.version == s.version) return;
  // If the broker holds version 5000 and ours is 4000, last_version rises to 5000 and the next
  // version is at least 5001. Without this step the other computers would keep the older run's QSO
  // as the newer one.
  g.last_version = std::max(g.last_version, q.version);
  s.version = 0;  // published again with a version above it
  // The entry line may not move for a long time; this makes PublishOwn compare the slots in the
  // same pass.
  g.rescan = true;
}

// One message; true when the station's QSOs changed.
// A talk line as it may be shown: printable ASCII only, cut to its length.
std::string TalkText(std::string_view text) {
  // Used for sending and receiving alike, so the text is cut and cleaned here whatever the other
  // computer's program let through.
  std::string out;
  for (std::size_t i = 0; i < text.size() && out.size() < kTalkLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return out;
}

void TakeTalk(char letter, std::string_view payload) {
  const std::string text = TalkText(payload);
  ShowNetNote(std::string(1, letter) + ": " + text);
  notes::Log("station network: talk from " + std::string(1, letter) + ": " + text);
}

// Checks the topic from left to right (prefix, station letter, kind) and hands the payload to the
// matching Take function. Only another station's QSO that is new or newer adds to lines; claims,
// status, talk and own QSOs return false, as they do not alter the merged log.
bool TakeMessage(const Message& m, std::string* lines) {
  if (m.topic.compare(0, g.prefix.size(), g.prefix) != 0) {
    NoteBad(m.topic, "outside the contest's topics");
    return false;
  }
  const std::vector<std::string_view> parts = Split(std::string_view(m.topic).substr(g.prefix.size()), '/');
  if (parts.empty() || parts[0].size() != 1 || !station::ValidLetter(parts[0][0])) {
    NoteBad(m.topic, "no station letter");
    return false;
  }
  const char letter = parts[0][0];
  // This comes before the tests for an empty payload: a message that is too long arrives with its
  // payload left empty and would pass for a cleared one.
  if (m.too_long) {
    NoteBad(m.topic, "payload too long");
    return false;
  }
  if (parts.size() == 2 && parts[1] == "claim") {
    if (letter == g.settings.station) TakeClaim(m.payload);
    return false;
  }
  if (parts.size() == 2 && parts[1] == "status") {
    // Our own status comes back too, since the subscription covers the whole prefix; it is passed
    // over here.
    if (letter != g.settings.station && !m.payload.empty())
      TakeStatus(letter, m.payload, m.topic, m.retained);
    return false;
  }
  if (parts.size() == 2 && parts[1] == "talk") {
    // Only as it is said: a retained one would come again at every start.
    if (letter != g.settings.station && !m.retained && !m.payload.empty()) TakeTalk(letter, m.payload);
    return false;
  }
  if (parts.size() != 3 || parts[1] != "qso") {
    NoteBad(m.topic, "unknown topic");
    return false;
  }
  if (m.payload.empty()) return false;  // a retained message cleared by hand
  std::string why;
  const std::optional<station::StationQso> q = station::DecodeQso(m.payload, &why);
  if (!q) {
    NoteBad(m.topic, why);
    return false;
  }
  // The number is compared as text, so a topic ending in "012" does not match QSO 12. One QSO thus
  // has one topic, and a later version replaces the retained one.
  if (q->station != letter || std::to_string(q->nr) != parts[2]) {
    NoteBad(m.topic, "the payload's station or number differs from the topic's");
    return false;
  }
  if (letter == g.settings.station) {
    TakeOwnQso(*q);
    return false;
  }
  const station::Merged merged = station::Merge(*q, &why);
  if (merged == station::Merged::kRefused) {
    NoteBad(m.topic, why);
    return false;
  }
  // Set even when the merge found nothing new, since the message still shows that the station is
  // sending. MQTT marks as retained only what was stored before the subscription, so QSOs sent
  // while we are connected count as live.
  if (!m.retained) g.peers[letter].last_heard = UtcNow();
  // An older or repeated version leaves the log as it is, so it needs neither a line in the file
  // nor a recount.
  if (merged != station::Merged::kNew && merged != station::Merged::kNewer) return false;
  *lines += m.payload;
  *lines += "\r\n";
  ++g.file_lines;
  return true;
}

NetState StateNow() {
  if (!g.on) return NetState::kOff;
  // Looked at before the link, because a refusal also closes the link and would otherwise show as
  // plain off.
  if (g.claim == Claim::kRefused) return NetState::kRefused;
  switch (g.link) {
    case Link::kUp:
      // A connection whose claim has not come back yet still shows as connecting: nothing of ours
      // is published at that point.
      return g.claim == Claim::kSettled ? NetState::kUp : NetState::kConnecting;
    case Link::kConnecting:
      return NetState::kConnecting;
    case Link::kDown:
      return NetState::kDown;
    case Link::kOff:
      break;
  }
  return NetState::kOff;
}

std::string StateNote() {
  switch (StateNow()) {
    case NetState::kUp:
      return "NET up: station " + std::string(1, g.settings.station);
    case NetState::kDown:
      return "NET down: " + g.problem;
    case NetState::kRefused:
      return "NET off: letter " + std::string(1, g.settings.station) + " in use";
    case NetState::kConnecting:
    case NetState::kOff:
      break;
  }
  // Connecting and off give no text, and ServiceNetwork then changes the state it has shown
  // without writing a note.
  return "";
}

}  // namespace

std::string TopicPrefix(const std::string& contest) {
  std::string name = contest;
  // In a topic, plus and hash are wildcards and the slash separates levels, so a contest "A/B C"
  // becomes "morlik/A_B_C/". The cast keeps bytes above 127 from counting as negative and being
  // replaced as well.
  for (char& c : name)
    if (c == '+' || c == '#' || c == '/' || static_cast<unsigned char>(c) < 0x21) c = '_';
  return "morlik/" + name + "/";
}

void LoadStationLog(const portfile::NetSettings& settings) {
  station::SetOwnStation(settings.station);
  const std::vector<std::string> bad = station::LoadFile(NetFileName());
  for (const std::string& line : bad) notes::Log("station network: " + line);
  // A file grown by appends is written again whole, one line per QSO.
  if (!bad.empty() || FileExists(NetFileName())) {
    if (const auto failed = station::SaveFile(NetFileName())) notes::Log("station network: " + *failed);
  }
  // After the rewrite each QSO has one line, so the count of QSOs is the starting count of lines.
  g.file_lines = station::Count();
}

void StartNetwork(const portfile::NetSettings& settings) {
  // Set before anything can fail, so that the status line and the station list still work, and
  // show the failure, when the link does not open.
  g.on = true;
  g.settings = settings;
  g.prefix = TopicPrefix(ContestName());
  g.own_prefix = g.prefix + std::string(1, settings.station) + "/";
  g.identity = Identity();
  // Taken from the version counter, so every QSO version of this run lies above its start time.
  g.start_us = NextVersion();
  std::string password, why;
  if (!settings.pass_file.empty()) {
    const std::optional<std::string> read = ReadPassword(settings.pass_file, &why);
    if (!read) {
      notes::Log("station network: " + why);
      ShowNetNote("NET off: password file refused");
      g.link = Link::kOff;
      g.claim = Claim::kRefused;
      return;
    }
    password = *read;
  }
  std::mt19937_64 random(std::random_device{}());
  // The random part keeps client ids apart: an MQTT broker ends the older of two connections with
  // the same id, so two computers set to one letter would keep throwing each other off instead of
  // settling it by their claims.
  char id[24];
  std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(random()));
  const std::string client_id = "morlik-" + std::string(1, settings.station) + "-" + id;
  // The broker publishes this when the connection is lost without a disconnect. Its text is fixed
  // now, so operator, band and number of QSOs in it are those of the start.
  const Will will{g.own_prefix + "status", StatusPayload(false)};
  const bool opened = Open(settings, client_id, password, g.prefix, will, &why);
  std::fill(password.begin(), password.end(), '\0');
  if (!opened) {
    notes::Log("station network: " + why);
    ShowNetNote("NET off: " + why);
    return;
  }
  g.link = Link::kConnecting;
  g_writer.Start(NetFileName());
  notes::Log("station network: broker " + settings.host + ":" + std::to_string(settings.port) + ", station " +
             std::string(1, settings.station));
}

bool NetworkOn() { return g.on; }

// One foreground pass: take the queue, renew the claim after a new connection, merge the messages,
// book the acknowledgements, then publish. Publishing comes last so that a claim settled, or an
// own QSO found outdated, in this batch takes effect at once. Returns true when it drew on the
// screen.
bool ServiceNetwork() {
  if (!g.on || !IsOpen()) return false;
  Events e = TakeEvents();
  g.link = e.link;
  g.problem = e.problem;
  // The counter is compared rather than the link, because a loss and a reconnect between two
  // passes would show the link up both times. If the link is down again already, the count stays
  // unseen and the next connection is handled instead.
  if (e.connects != g.connects_seen && e.link == Link::kUp) {
    g.connects_seen = e.connects;
    // These ids belong to the previous connection; once the claim settles, every slot is published
    // again under new ids.
    g.inflight.clear();
    if (g.claim != Claim::kRefused) {
      g.claim = Claim::kSent;
      Publish(g.own_prefix + "claim", ClaimPayload(), true);
    }
  }
  std::string lines;
  bool changed = false;
  for (const Message& m : e.messages) {
    if (!IsOpen()) break;  // refused on the way
    // TakeMessage stands first in the expression, since behind a changed that is already true it
    // would not be called and the message would be lost.
    changed = TakeMessage(m, &lines) || changed;
  }
  for (int mid : e.acked) {
    const auto it = g.inflight.find(mid);
    // Claims, status and talk are acknowledged too, but their ids were not entered in the map.
    if (it == g.inflight.end()) continue;
    OwnSlot& s = g.own[it->second.first];
    // If version 100 of a slot is acknowledged after it was published again as 200, acked becomes
    // 100 and the slot still counts as to send. The maximum keeps a late acknowledgement from
    // lowering it.
    s.acked = std::max(s.acked, it->second.second);
    g.inflight.erase(it);
  }
  if (IsOpen()) PublishOwn();
  bool drew = false;
  // A stream of QSOs (a computer joining) is recounted at most every
  // kRecountGap, and once more as soon as it pauses: the wake-up given here
  // brings the next pass at once.
  const Clock::time_point when = Clock::now();
  // With large passes 10 ms apart and a recount at 0, those at 10 and 20 ms are put off and the
  // one at 30 ms recounts. A smaller or empty pass takes the branch below and catches up, even if
  // it changed nothing itself.
  if (changed && e.messages.size() >= kBurst && when - g.last_recount < kRecountGap) {
    g.recount_pending = true;
    changed = false;
    wakeup::Wake();
  } else if (g.recount_pending) {
    changed = true;
  }
  if (changed) {
    g.recount_pending = false;
    g.last_recount = when;
    const int x = CursorX(), y = CursorY();
    const std::uint8_t attr = TextAttribute();
    RecountStation();
    ShowStatistics(static_cast<std::uint16_t>(NextQso() - 1));
    SetTextAttribute(attr);
    PlaceCursor(x, y);
    drew = true;
  }
  if (!lines.empty()) g_writer.Add(lines);
  // Asked on every pass, as the writer's thread can fail long after the lines were handed over.
  const std::string failed = g_writer.TakeFailure();
  if (!failed.empty()) notes::Log("station network: " + failed);
  const NetState now = StateNow();
  if (now != g.shown) {
    g.shown = now;
    const std::string note = StateNote();
    if (!note.empty()) {
      ShowNetNote(note);
      notes::Log("station network: " + note);
      drew = true;
    }
  }
  return drew;
}

void SaveStationLog() {
  if (!g.on) return;
  // Stop waits for the pending lines and ends the thread, so no append can run into the rewriting
  // of the same file.
  g_writer.Stop();
  // If ten QSOs were merged and two of them came again as newer versions, the file has twelve
  // lines against a count of ten and is written whole.
  if (station::Changed() || g.file_lines != station::Count()) {
    if (const auto failed = station::SaveFile(NetFileName())) notes::Log("station network: " + *failed);
    g.file_lines = station::Count();
  }
}

void StopNetwork() {
  if (!g.on) return;
  // Close disconnects in an orderly way, and the broker then discards the will, so the off status
  // must be published here. Without a settled claim the letter's status topic may be another
  // computer's.
  if (IsOpen() && g.claim == Claim::kSettled) Publish(g.own_prefix + "status", StatusPayload(false), true);
  Close();
  // This has to come before g.on is cleared, as SaveStationLog does nothing when the network is
  // off.
  SaveStationLog();
  g.on = false;
}

NetState State() { return StateNow(); }
// False while a recount is put off, when the merged log is ahead of the statistics on the screen.
bool Settled() { return !g.recount_pending; }

std::size_t ToSend() {
  std::size_t n = 0;
  for (std::uint16_t slot = 1; slot < NextQso(); ++slot) {
    // The QSO being edited on the entry line is left out, so it counts only once the line has left
    // it.
    if (!Publishable(slot)) continue;
    if (slot >= g.own.size() || g.own[slot].version == 0 || g.own[slot].acked < g.own[slot].version ||
        RecordToBytes(Slot(slot)) != g.own[slot].published)
      ++n;
  }
  return n;
}

std::string StatusText() {
  if (!g.on) return "NET off";
  std::string text;
  switch (StateNow()) {
    case NetState::kUp:
      text = "NET up";
      break;
    case NetState::kConnecting:
      text = "NET connecting";
      break;
    case NetState::kDown:
      text = "NET down";
      break;
    case NetState::kRefused:
      text = "NET refused";
      break;
    case NetState::kOff:
      text = "NET off";
      break;
  }
  std::string heard;
  for (const auto& [letter, peer] : g.peers) heard += letter;
  // Adds stations whose QSOs are in the merged log but which sent nothing that made a peer entry
  // in this run.
  for (char c : station::Letters())
    if (heard.find(c) == std::string::npos) heard += c;
  std::sort(heard.begin(), heard.end());
  return text + " " + std::string(1, g.settings.station) + " " + (heard.empty() ? "-" : heard) + " " +
         std::to_string(ToSend()) + " to send";
}

// The own station comes first, the others follow in order of their letters, whether known from a
// message or from the merged log alone.
std::vector<StationRow> Stations() {
  std::vector<StationRow> rows;
  if (!g.on) return rows;
  StationRow me;
  me.letter = g.settings.station;
  me.own = true;
  me.on = StateNow() == NetState::kUp;
  me.op = std::string(Params().OperatorText.view());
  me.band = std::string(BandCode(BandIndex()));
  me.mode = std::string(ModeCode(ModeIndex()));
  const rig::RigReading reading = rig::CurrentRigReading();
  me.hz = reading.link == rig::Link::kUp ? reading.hz : 0;
  me.qsos = NextQso() - 1u;
  me.last_heard = "-";
  rows.push_back(me);
  std::string letters;
  for (const auto& [letter, peer] : g.peers) letters += letter;
  for (char c : station::Letters())
    if (letters.find(c) == std::string::npos) letters += c;
  std::sort(letters.begin(), letters.end());
  for (char c : letters) {
    if (c == g.settings.station) continue;
    StationRow r;
    r.letter = c;
    const auto it = g.peers.find(c);
    if (it != g.peers.end()) {
      r.on = it->second.on;
      r.op = it->second.op;
      r.band = it->second.band;
      r.mode = it->second.mode;
      r.hz = it->second.hz;
      r.last_heard = it->second.last_heard;
    } else {
      r.last_heard = "-";
    }
    // Counted in the merged log, not taken from the station's status, so it shows how many of its
    // QSOs have reached this computer.
    r.qsos = station::CountOf(c);
    rows.push_back(r);
  }
  return rows;
}

bool SendTalk(std::string_view text, std::string* why) {
  if (!g.on) {
    *why = "NET off: no NET= in the port file";
    return false;
  }
  // Publish is not called unless the state is up, so no talk goes out under a letter whose claim
  // is unsettled. It is sent unretained, as receivers ignore retained talk.
  if (StateNow() != NetState::kUp || Publish(g.own_prefix + "talk", TalkText(text), false) < 0) {
    *why = "NET down: talk not sent";
    return false;
  }
  return true;
}

// Drops everything without an off status and without saving the file, unlike StopNetwork. The link
// and the writer's thread are ended before the state is cleared.
void ResetNetwork() {
  Close();
  g_writer.Stop();
  g = Network{};
  station::Reset();
}

}  // namespace net
