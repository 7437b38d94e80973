// The broker link on libmosquitto's own thread; see netlink.h.
#include "logger/net/netlink.h"

// libmosquitto (and the TLS libraries it pulls in, libssl and libcrypto) is
// loaded at run time when the station network is first opened: a logger
// without a NET= line never maps it.

#include <mosquitto.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/pimutex.h"
#include "platform/runtimelib.h"
#include "platform/threadsafety.h"
#include "platform/wakeup.h"

namespace net {

namespace {

// The libmosquitto calls used here, from the library loaded at run time.
// clang-format off
#define MORLIK_MOSQUITTO_CALLS(X)                                                                     \
  X(mosquitto_connack_string) X(mosquitto_connect_async) X(mosquitto_connect_callback_set)            \
  X(mosquitto_destroy) X(mosquitto_disconnect) X(mosquitto_disconnect_callback_set)                  \
  X(mosquitto_int_option) X(mosquitto_lib_init) X(mosquitto_log_callback_set) X(mosquitto_loop_start) \
  X(mosquitto_loop_stop)                                                                              \
  X(mosquitto_max_inflight_messages_set) X(mosquitto_message_callback_set) X(mosquitto_new)           \
  X(mosquitto_publish) X(mosquitto_publish_callback_set) X(mosquitto_reconnect_async)                 \
  X(mosquitto_reconnect_delay_set) X(mosquitto_strerror) X(mosquitto_subscribe) X(mosquitto_tls_set)  \
  X(mosquitto_username_pw_set) X(mosquitto_will_set)
// clang-format on
struct Mosquitto {
// name is a declarator here and cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define MORLIK_MOSQUITTO_POINTER(name) decltype(&::name) name = nullptr;
  MORLIK_MOSQUITTO_CALLS(MORLIK_MOSQUITTO_POINTER)
#undef MORLIK_MOSQUITTO_POINTER
};

// Loads libmosquitto once (it stays loaded); nullptr with the reason when it
// or one of the calls is missing.
const Mosquitto* LoadMosquitto(std::string* why) {
  static Mosquitto api;
  static std::string error;
  static const bool loaded = [] {
    void* lib = platform::OpenRuntimeLibrary("libmosquitto.so.1", "libmosquitto", &error);
    if (lib == nullptr) return false;
    bool all = true;
#define MORLIK_MOSQUITTO_SYMBOL(name) all = all && platform::FindCall(lib, #name, api.name);
    MORLIK_MOSQUITTO_CALLS(MORLIK_MOSQUITTO_SYMBOL)
#undef MORLIK_MOSQUITTO_SYMBOL
    if (!all) error = "libmosquitto lacks a call the logger uses";
    return all;
  }();
  if (!loaded && why != nullptr) *why = error;
  return loaded ? &api : nullptr;
}

// Only once Open has loaded it: every caller works on an open client.
const Mosquitto& Lib() { return *LoadMosquitto(nullptr); }

using Clock = std::chrono::steady_clock;

constexpr int kKeepAliveSeconds = 5;
constexpr int kReconnectMinSeconds = 1, kReconnectMaxSeconds = 5;
constexpr int kMaxInflight = 100;
// The waits before the network loop is started again when the library has
// given it up, doubling from the first to the last.
constexpr auto kRestartFirst = std::chrono::seconds(1), kRestartLast = std::chrono::seconds(30);

// What the library's thread hands to the foreground, and the watch of the
// loop that the supervising thread keeps.
struct Shared {
  platform::PiMutex lock;
  Events events GUARDED_BY(lock);
  std::condition_variable_any changed;       // the supervisor waits on it
  bool loop_ended GUARDED_BY(lock) = false;  // the library's thread has returned
  bool closing GUARDED_BY(lock) = false;
};

struct Client {
  mosquitto* mosq = nullptr;
  std::string prefix;
  Shared shared;
  std::thread::id foreground;
  std::thread supervisor;
};

// The client owns the library's network thread, so Close ends it rather than
// a reset by value; the library is set up once a process.
Client* g_client = nullptr;  // foreground only
std::once_flag g_lib_init;

// libmosquitto ends its network loop for good after some errors, a failed
// TLS handshake among them, without a callback to say so; it then never
// tries again. Each callback on the loop's thread leaves this object there,
// whose end at the thread's exit tells the supervisor.
class LoopWatch {
 public:
  void Watch(Client* c) { client_ = c; }
  ~LoopWatch() {
    if (client_ == nullptr) return;
    {
      platform::PiLock guard(client_->shared.lock);
      client_->shared.loop_ended = true;
    }
    client_->shared.changed.notify_all();
  }

 private:
  Client* client_ = nullptr;
};

// Not on the foreground, which outlives the client (a connection started
// there logs there too); on the supervisor it ends only inside Close.
void WatchLoopThread(Client* c) {
  thread_local LoopWatch watch;
  if (std::this_thread::get_id() != c->foreground) watch.Watch(c);
}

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
  c->shared.changed.notify_all();
  wakeup::Wake();
}

void OnConnect(mosquitto* mosq, void* obj, int rc) {
  auto* c = static_cast<Client*>(obj);
  WatchLoopThread(c);
  if (rc != 0) {
    SetLink(c, Link::kDown, Lib().mosquitto_connack_string(rc), false);
    return;
  }
  // QoS 0 inward: a joining computer takes thousands of retained QSOs without
  // an acknowledgement each (the broker keeps only a few QoS 1 messages in
  // flight); after a lost connection the new subscription brings every
  // retained QSO again, so nothing is missed.
  const std::string all = c->prefix + "#";
  Lib().mosquitto_subscribe(mosq, nullptr, all.c_str(), 0);
  SetLink(c, Link::kUp, "", true);
}

void OnDisconnect(mosquitto*, void* obj, int rc) {
  auto* c = static_cast<Client*>(obj);
  WatchLoopThread(c);
  if (rc == 0) {
    SetLink(c, Link::kOff, "", false);
    return;
  }
  bool was_up = false;
  {
    platform::PiLock guard(c->shared.lock);
    was_up = c->shared.events.link == Link::kUp;
  }
  // A broker never reached is not a lost connection: one that lets no
  // packet through ends with the keep-alive time, one that refuses at once.
  const char* why = was_up ? "connection lost" : rc == MOSQ_ERR_KEEPALIVE ? "no answer" : "no connection";
  SetLink(c, Link::kDown, why, false);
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

// The library tells of a failed TLS handshake (an untrusted certificate, a
// broker that speaks no TLS) only in its log, and then tries again as if
// nothing were wrong: such an error while not connected is the link's
// problem, so the note line says why no connection comes.
std::string TlsProblem(std::string_view text) {
  if (text.find("certificate verify failed") != std::string_view::npos) return "untrusted certificate";
  if (text.find("OpenSSL") != std::string_view::npos || text.find("TLS") != std::string_view::npos ||
      text.find("SSL") != std::string_view::npos)
    return "TLS failed";
  return "";
}

void OnLog(mosquitto*, void* obj, int level, const char* text) {
  auto* c = static_cast<Client*>(obj);
  WatchLoopThread(c);  // the loop logs every packet it sends
  if (level != MOSQ_LOG_ERR || text == nullptr) return;
  const std::string problem = TlsProblem(text);
  if (problem.empty()) return;
  {
    platform::PiLock guard(c->shared.lock);
    Events& e = c->shared.events;
    if (e.link == Link::kUp) return;
    e.link = Link::kDown;
    e.problem = problem;
  }
  wakeup::Wake();
}

std::string LibError(int rc) {
  if (rc == MOSQ_ERR_ERRNO) return "system error";
  return Lib().mosquitto_strerror(rc);
}

// The supervising thread: a network loop the library ended is started
// again after a wait that doubles with each start that ends the same way
// and goes back to the first once a connection is made. Off the foreground,
// so the entry line never waits for a connection.
void Supervise(Client* c) {
  auto wait = kRestartFirst;
  for (;;) {
    {
      Shared& s = c->shared;
      platform::PiLock guard(s.lock);
      for (;;) {
        if (s.closing) return;
        if (s.events.link == Link::kUp) wait = kRestartFirst;
        if (s.loop_ended) break;
        s.changed.wait(s.lock);
      }
      const Clock::time_point due = Clock::now() + wait;
      while (!s.closing && Clock::now() < due) s.changed.wait_until(s.lock, due);
      if (s.closing) return;
      s.loop_ended = false;
    }
    wait = std::min(wait * 2, kRestartLast);
    // The loop's thread has returned: the join is immediate. The connection
    // is started before the new loop, so no two threads set up its TLS at
    // once; one that fails at once is tried again by the loop.
    Lib().mosquitto_loop_stop(c->mosq, false);
    Lib().mosquitto_reconnect_async(c->mosq);
    Lib().mosquitto_loop_start(c->mosq);
  }
}

}  // namespace

bool Open(const portfile::NetSettings& settings, const std::string& client_id, const std::string& password,
          const std::string& prefix, const Will& will, std::string* why) {
  Close();
  if (LoadMosquitto(why) == nullptr) return false;
  std::call_once(g_lib_init, [] { Lib().mosquitto_lib_init(); });
  auto* c = new Client;
  c->prefix = prefix;
  c->mosq = Lib().mosquitto_new(client_id.c_str(), true, c);
  if (c->mosq == nullptr) {
    *why = "no MQTT client";
    delete c;
    return false;
  }
  Lib().mosquitto_connect_callback_set(c->mosq, OnConnect);
  Lib().mosquitto_disconnect_callback_set(c->mosq, OnDisconnect);
  Lib().mosquitto_message_callback_set(c->mosq, OnMessage);
  Lib().mosquitto_publish_callback_set(c->mosq, OnPublish);
  Lib().mosquitto_log_callback_set(c->mosq, OnLog);
  Lib().mosquitto_reconnect_delay_set(c->mosq, kReconnectMinSeconds, kReconnectMaxSeconds, false);
  Lib().mosquitto_max_inflight_messages_set(c->mosq, kMaxInflight);
  Lib().mosquitto_int_option(c->mosq, MOSQ_OPT_TCP_NODELAY, 1);
  int rc = MOSQ_ERR_SUCCESS;
  if (!settings.user.empty())
    rc = Lib().mosquitto_username_pw_set(c->mosq, settings.user.c_str(),
                                         password.empty() ? nullptr : password.c_str());
  bool ca_unread = false;
  if (rc == MOSQ_ERR_SUCCESS && settings.tls) {
    rc = Lib().mosquitto_tls_set(c->mosq, settings.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
    ca_unread = rc == MOSQ_ERR_INVAL;  // it checks only that it can open the file here
  }
  if (rc == MOSQ_ERR_SUCCESS)
    rc = Lib().mosquitto_will_set(c->mosq, will.topic.c_str(), static_cast<int>(will.payload.size()),
                                  will.payload.data(), 1, true);
  if (rc != MOSQ_ERR_SUCCESS) {
    *why = ca_unread ? "NETCA file cannot be read" : LibError(rc);
    Lib().mosquitto_destroy(c->mosq);
    delete c;
    return false;
  }
  c->foreground = std::this_thread::get_id();
  {
    platform::PiLock guard(c->shared.lock);
    c->shared.events.link = Link::kConnecting;
  }
  // The loop first: a connection started on its thread is tried again
  // there until the broker answers, so a broker that is not there yet is no
  // failure.
  rc = Lib().mosquitto_loop_start(c->mosq);
  if (rc == MOSQ_ERR_SUCCESS) {
    rc = Lib().mosquitto_connect_async(c->mosq, settings.host.c_str(), settings.port, kKeepAliveSeconds);
    // A first try that failed on the way (no route, no name yet, a TLS
    // handshake cut short) is tried again on the loop's thread as well.
    if (rc == MOSQ_ERR_ERRNO || rc == MOSQ_ERR_EAI || rc == MOSQ_ERR_TLS) {
      platform::PiLock guard(c->shared.lock);
      Events& e = c->shared.events;
      if (e.link == Link::kConnecting) {
        e.link = Link::kDown;
        e.problem = rc == MOSQ_ERR_ERRNO ? "no connection" : LibError(rc);
      }
      rc = MOSQ_ERR_SUCCESS;
    }
  }
  if (rc != MOSQ_ERR_SUCCESS) {
    *why = LibError(rc);
    Lib().mosquitto_disconnect(c->mosq);
    Lib().mosquitto_loop_stop(c->mosq, true);
    Lib().mosquitto_destroy(c->mosq);
    delete c;
    return false;
  }
  c->supervisor = std::thread(Supervise, c);
  g_client = c;
  return true;
}

void Close() {
  Client* c = g_client;
  if (c == nullptr) return;
  g_client = nullptr;
  {
    platform::PiLock guard(c->shared.lock);
    c->shared.closing = true;
  }
  c->shared.changed.notify_all();
  c->supervisor.join();
  Lib().mosquitto_disconnect(c->mosq);
  Lib().mosquitto_loop_stop(c->mosq, false);
  Lib().mosquitto_destroy(c->mosq);
  delete c;
}

bool IsOpen() { return g_client != nullptr; }

int Publish(const std::string& topic, const std::string& payload, bool retained) {
  if (g_client == nullptr) return -1;
  int mid = 0;
  const int rc = Lib().mosquitto_publish(g_client->mosq, &mid, topic.c_str(),
                                         static_cast<int>(payload.size()), payload.data(), 1, retained);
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
