// The broker link on libmosquitto's own thread; see netlink.h.
#include "logger/net/netlink.h"

#include <mosquitto.h>

#include <mutex>

#include "platform/pimutex.h"
#include "platform/threadsafety.h"
#include "platform/wakeup.h"

namespace net {

namespace {

constexpr int kKeepAliveSeconds = 5;
constexpr int kReconnectMinSeconds = 1, kReconnectMaxSeconds = 5;
constexpr int kMaxInflight = 100;

// What the library's thread hands to the foreground.
struct Shared {
  platform::PiMutex lock;
  Events events GUARDED_BY(lock);
};

struct Client {
  mosquitto* mosq = nullptr;
  std::string prefix;
  Shared shared;
};

Client* g_client = nullptr;  // foreground only
std::once_flag g_lib_init;

// Queues under the lock and wakes the foreground when the queue was empty.
template <typename Put>
void Hand(Client* c, Put put) {
  bool wake = false;
  {
    platform::PiLock guard(c->shared.lock);
    Events& e = c->shared.events;
    wake = e.messages.empty() && e.acked.empty();
    put(e);
  }
  if (wake) wakeup::Wake();
}

void SetLink(Client* c, Link link, const std::string& problem, bool connected) {
  {
    platform::PiLock guard(c->shared.lock);
    c->shared.events.link = link;
    c->shared.events.problem = problem;
    if (connected) ++c->shared.events.connects;
  }
  wakeup::Wake();
}

void OnConnect(mosquitto* mosq, void* obj, int rc) {
  auto* c = static_cast<Client*>(obj);
  if (rc != 0) {
    SetLink(c, Link::kDown, mosquitto_connack_string(rc), false);
    return;
  }
  // QoS 0 inward: a joining computer takes thousands of retained QSOs without
  // an acknowledgement each (the broker keeps only a few QoS 1 messages in
  // flight); after a lost connection the new subscription brings every
  // retained QSO again, so nothing is missed.
  const std::string all = c->prefix + "#";
  mosquitto_subscribe(mosq, nullptr, all.c_str(), 0);
  SetLink(c, Link::kUp, "", true);
}

void OnDisconnect(mosquitto*, void* obj, int rc) {
  auto* c = static_cast<Client*>(obj);
  SetLink(c, rc == 0 ? Link::kOff : Link::kDown, rc == 0 ? "" : "connection lost", false);
}

void OnMessage(mosquitto*, void* obj, const mosquitto_message* m) {
  auto* c = static_cast<Client*>(obj);
  Message msg;
  msg.topic = m->topic != nullptr ? m->topic : "";
  msg.retained = m->retain;
  if (m->payloadlen < 0 || static_cast<std::size_t>(m->payloadlen) > kMaxPayload)
    msg.too_long = true;
  else if (m->payloadlen > 0)
    msg.payload.assign(static_cast<const char*>(m->payload), static_cast<std::size_t>(m->payloadlen));
  Hand(c, [&msg](Events& e) { e.messages.push_back(std::move(msg)); });
}

void OnPublish(mosquitto*, void* obj, int mid) {
  auto* c = static_cast<Client*>(obj);
  Hand(c, [mid](Events& e) { e.acked.push_back(mid); });
}

std::string LibError(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return "system error";
  return mosquitto_strerror(rc);
}

}  // namespace

bool Open(const portfile::NetSettings& settings, const std::string& client_id, const std::string& password,
          const std::string& prefix, const Will& will, std::string* why) {
  Close();
  std::call_once(g_lib_init, [] { mosquitto_lib_init(); });
  auto* c = new Client;
  c->prefix = prefix;
  c->mosq = mosquitto_new(client_id.c_str(), true, c);
  if (c->mosq == nullptr) {
    *why = "no MQTT client";
    delete c;
    return false;
  }
  mosquitto_connect_callback_set(c->mosq, OnConnect);
  mosquitto_disconnect_callback_set(c->mosq, OnDisconnect);
  mosquitto_message_callback_set(c->mosq, OnMessage);
  mosquitto_publish_callback_set(c->mosq, OnPublish);
  mosquitto_reconnect_delay_set(c->mosq, kReconnectMinSeconds, kReconnectMaxSeconds, false);
  mosquitto_max_inflight_messages_set(c->mosq, kMaxInflight);
  mosquitto_int_option(c->mosq, MOSQ_OPT_TCP_NODELAY, 1);
  int rc = MOSQ_ERR_SUCCESS;
  if (!settings.user.empty())
    rc = mosquitto_username_pw_set(c->mosq, settings.user.c_str(),
                                   password.empty() ? nullptr : password.c_str());
  if (rc == MOSQ_ERR_SUCCESS && settings.tls)
    rc = mosquitto_tls_set(c->mosq, settings.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (rc == MOSQ_ERR_SUCCESS)
    rc = mosquitto_will_set(c->mosq, will.topic.c_str(), static_cast<int>(will.payload.size()),
                            will.payload.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) {
    *why = LibError(rc);
    mosquitto_destroy(c->mosq);
    delete c;
    return false;
  }
  {
    platform::PiLock guard(c->shared.lock);
    c->shared.events.link = Link::kConnecting;
  }
  // The loop first: a connection started on its thread is tried again
  // there until the broker answers, so a broker that is not there yet is no
  // failure.
  rc = mosquitto_loop_start(c->mosq);
  if (rc == MOSQ_ERR_SUCCESS)
    rc = mosquitto_connect_async(c->mosq, settings.host.c_str(), settings.port, kKeepAliveSeconds);
  if (rc != MOSQ_ERR_SUCCESS) {
    *why = LibError(rc);
    mosquitto_disconnect(c->mosq);
    mosquitto_loop_stop(c->mosq, true);
    mosquitto_destroy(c->mosq);
    delete c;
    return false;
  }
  g_client = c;
  return true;
}

void Close() {
  Client* c = g_client;
  if (c == nullptr) return;
  g_client = nullptr;
  mosquitto_disconnect(c->mosq);
  mosquitto_loop_stop(c->mosq, false);
  mosquitto_destroy(c->mosq);
  delete c;
}

bool IsOpen() { return g_client != nullptr; }

int Publish(const std::string& topic, const std::string& payload, bool retained) {
  if (g_client == nullptr) return -1;
  int mid = 0;
  const int rc = mosquitto_publish(g_client->mosq, &mid, topic.c_str(), static_cast<int>(payload.size()),
                                   payload.data(), 1, retained);
  return rc == MOSQ_ERR_SUCCESS ? mid : -1;
}

Events TakeEvents() {
  Events out;
  if (g_client == nullptr) return out;
  platform::PiLock guard(g_client->shared.lock);
  Events& e = g_client->shared.events;
  out.link = e.link;
  out.problem = e.problem;
  out.connects = e.connects;
  out.messages.swap(e.messages);
  out.acked.swap(e.acked);
  return out;
}

}  // namespace net
