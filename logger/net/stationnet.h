// The station network: up to eight computers of one multi-operator station
// sharing their QSOs through an MQTT broker, so that the dupe check, the
// multipliers, the points and the statistics count the whole station.
//
// Topics, all under "morlik/<CONTEST>/<LETTER>/":
//   qso/<NR>  retained, QoS 1: each own QSO as a stationlog.h payload line,
//             published again with a higher version after every edit
//   claim     retained: "1|<host>:<folder>|<start time>", who holds the letter
//   status    retained: "1|on|<operator>|<band>|<mode>|<Hz>|<QSOs>"; the will
//             sets "off" when the computer vanishes
//
// Delivery is at least once: after every connection this computer publishes
// all its QSOs again (the broker may have lost recent retained messages in a
// crash) and the merge counts a repeated (station, number, version) once.
// Received QSOs go to NAME.NET (appended and flushed to disk per batch,
// rewritten whole at start and quit), so a restart with the broker away
// still counts them.
//
// The letter: before it publishes a QSO, a computer claims its letter and
// waits for its own claim to come back. A claim by another computer (another
// host or folder) that started earlier refuses this one: its network goes off
// with a note, the contest goes on alone. The same folder on the same host
// (a restart, a crash) takes its letter back at once.
//
// Bad input from the network (an unknown topic, an oversized or unreadable
// payload, a station whose topic and payload disagree) is dropped with a
// line in the notes log (platform/notes.h), never shown raw.
//
// Foreground only; the MQTT thread is netlink.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/portfile.h"

namespace net {

// Reads NAME.NET and sets the own letter (before the log's tallies are
// built). Nothing without settings.
void LoadStationLog(const portfile::NetSettings& settings);
// Opens the link (after the log is loaded); a refused password file or a
// library failure gives a note, and the contest goes on without network.
void StartNetwork(const portfile::NetSettings& settings);
bool NetworkOn();

// Between two keys: takes what the link received, merges it, recounts the
// tallies and redraws the statistics when the station's QSOs changed,
// publishes own QSOs that are new or changed, and shows a change of the
// link on the note line. True when it drew anything.
bool ServiceNetwork();

// False while a stream of arriving QSOs holds back a recount (the next pass
// does it).
bool Settled();

// The quit: NAME.NET rewritten, the status "off", the link closed.
void StopNetwork();
// NAME.NET rewritten when it changed (also the exit path's saving steps).
void SaveStationLog();

enum class NetState : std::uint8_t { kOff, kConnecting, kUp, kDown, kRefused };
NetState State();
// Own QSOs not yet acknowledged by the broker.
std::size_t ToSend();
// "NET up A BC 0 to send": the link, the own letter, the others heard.
std::string StatusText();

struct StationRow {
  char letter = 0;
  bool own = false;
  bool on = false;
  std::string op, band, mode;
  std::uint64_t hz = 0;
  std::size_t qsos = 0;
  std::string last_heard;  // "HH:MM:SS" UTC, or "-"
};
// The own station first, then the others by letter.
std::vector<StationRow> Stations();

// TALK: one line to the station's other computers, shown on their note
// line after the sender's letter ("A: QRV 40"); printable ASCII only (any
// other byte, sent or received, becomes '?'), at most kTalkLength
// characters. Not kept: a computer that is off does not get it. False, with
// the note's text, when the link is not up.
constexpr std::size_t kTalkLength = 32;
bool SendTalk(std::string_view text, std::string* why);

// Start state (link closed, nothing held).
void ResetNetwork();

// The topic prefix of a contest ("morlik/VARN/"); MQTT wildcards and '/' in
// the name become '_'.
std::string TopicPrefix(const std::string& contest);

}  // namespace net
