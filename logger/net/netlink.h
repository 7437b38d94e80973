// The station network's link to the MQTT broker, through libmosquitto.
//
// libmosquitto runs its network loop on a thread of its own (connecting,
// reconnecting by itself after a loss, keep-alive, QoS 1 hand-shakes). Its
// callbacks only queue what arrived (messages, acknowledged publications,
// link changes) under one lock and wake the foreground (wakeup.h); the
// foreground takes the queue between two keys (TakeEvents). Publishing from
// the foreground hands the message to the library's queue and returns at
// once: a broker that is down, slow or unreachable never holds up the entry
// line or the keyer.
//
// Open, Publish, TakeEvents and Close are foreground calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/portfile.h"

namespace net {

enum class Link : std::uint8_t {
  kOff,         // no link open
  kConnecting,  // opened, no answer from the broker yet
  kUp,          // connected and subscribed
  kDown,        // lost or refused; problem says why; the library tries again
};

struct Message {
  std::string topic;
  std::string payload;  // empty when too_long
  bool retained = false;
  bool too_long = false;
};

constexpr std::size_t kMaxPayload = 512;

// What happened since the last TakeEvents.
struct Events {
  Link link = Link::kOff;
  std::string problem;
  std::uint32_t connects = 0;  // grows with every accepted connection
  std::vector<Message> messages;
  std::vector<int> acked;  // message ids the broker acknowledged
};

struct Will {
  std::string topic;
  std::string payload;
};

// Starts the link: client id, user and password (the password is read by
// the caller and never kept here), TLS with the CA file, a retained will,
// and subscriptions to every topic under prefix ("morlik/VARN/").
// False with why when the library refuses (the link is then off).
bool Open(const portfile::NetSettings& settings, const std::string& client_id, const std::string& password,
          const std::string& prefix, const Will& will, std::string* why);
// Ends the link: an orderly disconnect (no will) and the thread joined.
void Close();
bool IsOpen();

// QoS 1. Returns the message id, or -1 when the library refused it (no
// connection); the caller publishes again after the next connect.
int Publish(const std::string& topic, const std::string& payload, bool retained);

Events TakeEvents();

}  // namespace net
