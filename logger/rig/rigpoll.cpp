// The rig's poll thread; see rigpoll.h.
#include "logger/rig/rigpoll.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "logger/keyer/textkeyer.h"
#include "logger/rig/hamlibrig.h"
#include "logger/rig/rigclient.h"
#include "logger/rig/rigreply.h"
#include "platform/pimutex.h"
#include "platform/ports.h"
#include "platform/threadsafety.h"
#include "platform/wakepipe.h"
#include "platform/wakeup.h"
#include "toolkit/utility.h"

namespace rig {

namespace {

using radio::HamlibRig;
using radio::MorseStep;

constexpr std::string_view kRadioKeyerNeeds = "needs RIG=hamlib:MODEL:DEVICE:SPEED";

struct Tuning {
  std::uint64_t hz = 0;
  std::string mode;
};

// Created by StartRig and deleted by StopRig once the thread is joined, so the thread can use it
// for its whole life. The address and keys are filled in before the thread starts and stay
// unchanged, which is why they need no lock.
struct Poller {
  portfile::RigAddress address;
  platform::PiMutex tune_lock;
  std::optional<Tuning> tune GUARDED_BY(tune_lock);  // asked by the foreground, done by the thread
  bool keys = false;  // a serial port is keyed by the radio's own keyer (rigcw)
  platform::WakePipe stop;
  std::thread thread;
};

// The reading, shared with the poll thread under its lock, is reset by a fresh
// value under it; the poller owns that thread, which StopRig ends.
platform::PiMutex g_mutex;
RigReading g_reading GUARDED_BY(g_mutex);
Poller* g_poller = nullptr;  // foreground only

// Publishes a new reading when it differs from the last; wakes the foreground.
void Publish(Link link, std::uint64_t hz, const std::string& mode, const std::string& problem) {
  {
    platform::PiLock lock(g_mutex);
    // An unchanged reading leaves serial alone and does not wake the foreground, so steady polling
    // costs the entry line nothing.
    if (g_reading.link == link && g_reading.hz == hz && g_reading.mode == mode &&
        g_reading.problem == problem)
      return;
    // Only the step into kDown counts. From kWait a first failure makes downs 1; a retry that
    // fails for another reason changes problem and serial, but downs stays 1.
    if (link == Link::kDown && g_reading.link != Link::kDown) ++g_reading.downs;
    g_reading.link = link;
    g_reading.hz = hz;
    g_reading.mode = mode;
    g_reading.problem = problem;
    ++g_reading.serial;
  }
  // The lock is released by now, so a woken foreground can take the reading without waiting for
  // this thread.
  wakeup::Wake();
}

// Sleeps, unless the stop pipe becomes readable first; false when stopping.
bool Pause(int stop_fd, int ms) {
  struct pollfd fd = {stop_fd, POLLIN, 0};
  for (;;) {
    const int r = poll(&fd, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    // Only a timeout counts as a completed pause. An interrupted wait begins again with the full
    // ms.
    return r == 0;
  }
}

std::string Why(Outcome outcome) {
  switch (outcome) {
    case Outcome::kNoAnswer:
      return "no answer";
    case Outcome::kClosed:
      return "connection lost";
    case Outcome::kGarbage:
      return "answer not understood";
    case Outcome::kOk:
    case Outcome::kCancelled:
      break;
  }
  return "";
}

// One reading: frequency, then mode. Outcome kOk with both filled.
Outcome Poll(RigConnection& rig, std::uint64_t* hz, std::string* mode) {
  std::vector<std::string> lines;
  Outcome got = rig.Query("f", 1, kTimeoutMs, &lines);
  if (got != Outcome::kOk) return got;
  // An error report also arrives as one line; it does not parse as a frequency and so ends as
  // kGarbage.
  const std::optional<std::uint64_t> f = lines.empty() ? std::nullopt : ParseFrequency(lines[0]);
  if (!f) return Outcome::kGarbage;
  got = rig.Query("m", 2, kTimeoutMs, &lines);
  if (got != Outcome::kOk) return got;
  // Both lines must be fetched though only the mode name is used: a second line left unread would
  // be taken for the answer to the next "f". Fewer than two lines means the daemon sent an error
  // report instead.
  const std::optional<std::string> m = lines.size() == 2 ? ParseModeName(lines[0]) : std::nullopt;
  if (!m) return Outcome::kGarbage;
  *hz = *f;
  *mode = *m;
  return Outcome::kOk;
}

// The steady clock does not jump when the system time is set, so due times and poll times stay
// comparable.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for the stop pipe (-1), the radio keyer's queue (1) or ms (0).
int WaitStopOrCw(int stop_fd, int cw_fd, std::int64_t ms) {
  // poll skips a negative descriptor, so a cw_fd of -1 waits for the stop pipe and the time alone.
  struct pollfd fds[2] = {{stop_fd, POLLIN, 0}, {cw_fd, POLLIN, 0}};
  for (;;) {
    // A negative timeout would make poll wait without end, so a time already past becomes 0.
    const int r = poll(fds, 2, static_cast<int>(std::max<std::int64_t>(0, ms)));
    if (r < 0 && errno == EINTR) continue;
    // Stopping is looked at first and wins when both descriptors are readable.
    if (r > 0 && (fds[0].revents & POLLIN)) return -1;
    return r > 0 && (fds[1].revents & POLLIN) ? 1 : 0;
  }
}

// The radio's keyer between two polls: what the sequencer handed over is
// sent, and each character counts as sent when the radio will have sent it.
class RadioKeyer {
 public:
  void Feed(HamlibRig& rig) {
    const textkeyer::Batch batch = textkeyer::Take(textkeyer::Device::kRigCw);
    for (const MorseStep& step : radio::PlanMorse(batch, &base_wpm_)) {
      const std::int64_t now = NowMs();
      switch (step.kind) {
        case MorseStep::kStop:
          rig.StopMorse();
          // Characters cut off by the stop are never reported as sent, and the next text is timed
          // from now instead of from the end of the dropped one.
          due_.clear();
          last_due_ = now;
          break;
        case MorseStep::kSpeed:
          // The new speed times the characters that follow; due times already queued keep the old
          // one.
          wpm_ = step.speed;
          rig.SetKeySpeed(step.speed);
          break;
        case MorseStep::kText:
          rig.SendMorse(step.text);
          for (char c : step.text) {
            // Text queues behind what is still sounding. At now 1000 with last_due_ 900,
            // characters of 200 and 300 ms are due at 1200 and 1500; with last_due_ 1800 they
            // would be due at 2000 and 2300. A space takes its time but is not counted as a
            // character.
            last_due_ = std::max(now, last_due_) + radio::MorseMs(c, wpm_);
            if (c != ' ') due_.push_back(last_due_);
          }
          break;
      }
    }
  }
  // Reports the characters whose time has passed; the next one's time, or -1.
  std::int64_t CountSent() {
    const std::int64_t now = NowMs();
    int sent = 0;
    while (!due_.empty() && due_.front() <= now) {
      due_.pop_front();
      ++sent;
    }
    if (sent > 0) textkeyer::ReportSent(textkeyer::Device::kRigCw, sent);
    return due_.empty() ? -1 : due_.front();
  }
  void Forget() { due_.clear(); }

 private:
  int base_wpm_ = 0;
  int wpm_ = 22;
  std::int64_t last_due_ = 0;
  std::deque<std::int64_t> due_;
};

// The radio opened directly through hamlib.
void RunDirect(Poller* poller) {
  const int stop_fd = poller->stop.fd();
  const int cw_fd = textkeyer::WakeFd(textkeyer::Device::kRigCw);
  HamlibRig rig;
  RadioKeyer keyer;
  std::uint64_t last_hz = 0;
  std::string last_mode;
  std::int64_t last_move = 0;
  // Every failure of the direct link comes through here. It returns false when the stop pipe ended
  // the wait, and the caller must then leave the thread. The keyer's queue is left out of the
  // wait, so waiting text does not cut the retry interval short.
  const auto down = [&](const std::string& why) {
    rig.Close();
    keyer.Forget();
    Publish(Link::kDown, 0, "", why);
    if (poller->keys) textkeyer::ReportLink(textkeyer::Device::kRigCw, false, why);
    return WaitStopOrCw(stop_fd, -1, kRetryIntervalMs) != -1;
  };
  for (;;) {
    std::string why;
    if (!rig.IsOpen()) {
      if (!rig.Open(poller->address, kTimeoutMs, &why)) {
        if (!down(why)) return;
        continue;
      }
      // Reported once for each opening. A radio that cannot key Morse is still polled; only its
      // keyer link counts as down.
      if (poller->keys)
        textkeyer::ReportLink(textkeyer::Device::kRigCw, rig.CanSendMorse(),
                              "hamlib has no CW keying for this radio model");
    }
    // The swap takes the request and empties the slot, so it is carried out once and the lock is
    // not held during the slow hamlib calls.
    std::optional<Tuning> tune;
    {
      platform::PiLock lock(poller->tune_lock);
      tune.swap(poller->tune);
    }
    if (tune) rig.Tune(tune->hz, tune->mode);
    std::uint64_t hz = 0;
    std::string mode;
    if (!rig.Read(&hz, &mode, &why)) {
      if (!down(why)) return;
      continue;
    }
    Publish(Link::kUp, hz, mode, "");
    // A dial left alone is read less often (hamlib's calls cost more than a daemon's).
    if (hz != last_hz || mode != last_mode) {
      last_hz = hz;
      last_mode = mode;
      last_move = NowMs();
    }
    // With the last move at 10000, readings come every 250 ms until 12000 and every 500 ms from
    // then on.
    const bool still = NowMs() - last_move >= kStillAfterMs;
    const std::int64_t next_poll = NowMs() + (still ? kStillPollIntervalMs : kPollIntervalMs);
    for (;;) {
      const std::int64_t next_sent = keyer.CountSent();
      const std::int64_t now = NowMs();
      if (now >= next_poll) break;
      // Wakes for whichever comes first. With the poll 250 ms away and a character due in 60, it
      // waits 60, counts the character, then waits out the rest.
      const std::int64_t until = next_sent < 0 ? next_poll : std::min(next_poll, next_sent);
      const int woke = WaitStopOrCw(stop_fd, cw_fd, until - now);
      if (woke == -1) return;
      if (woke == 1) keyer.Feed(rig);
    }
  }
}

// Some serial port is keyed by the radio's own keyer.
bool RadioKeys() {
  for (int n = 1; n <= ComPortCount(); ++n) {
    const std::uint16_t base = ComPortBase(n);
    if (base != 0 && ports::KeyingAt(static_cast<std::uint16_t>(base + 4)) == ports::Keying::kRigCw)
      return true;
  }
  return false;
}

void Run(Poller* poller) {
  pthread_setname_np(pthread_self(), "morlik-rig");
  if (poller->address.Direct()) return RunDirect(poller);
  const int stop_fd = poller->stop.fd();
  // The stop pipe serves as the cancel descriptor, so StopRig also ends a query in progress.
  RigConnection rig(stop_fd);
  for (;;) {
    if (!rig.IsOpen()) {
      std::string why;
      if (!rig.Open(poller->address.host, poller->address.port, kTimeoutMs, &why)) {
        Publish(Link::kDown, 0, "", why);
        if (!Pause(stop_fd, kRetryIntervalMs)) return;
        continue;
      }
    }
    std::uint64_t hz = 0;
    std::string mode;
    const Outcome got = Poll(rig, &hz, &mode);
    if (got == Outcome::kCancelled) return;
    if (got != Outcome::kOk) {
      // A late answer on the old connection could be read as the reply to the next command, so
      // each failure starts with a new one.
      rig.Close();
      Publish(Link::kDown, 0, "", Why(got));
      if (!Pause(stop_fd, kRetryIntervalMs)) return;
      continue;
    }
    Publish(Link::kUp, hz, mode, "");
    if (!Pause(stop_fd, kPollIntervalMs)) return;
  }
}

}  // namespace

void StartRig(const portfile::RigAddress& address) {
  StopRig();
  auto* poller = new Poller;
  poller->address = address;
  poller->keys = RadioKeys();
  if (poller->keys && !address.Direct())
    textkeyer::ReportLink(textkeyer::Device::kRigCw, false, kRadioKeyerNeeds);
  if (!poller->stop.Open()) {
    delete poller;
    platform::PiLock lock(g_mutex);
    // No thread runs and g_poller stays null; raising downs makes FollowRig show the reason as a
    // note.
    g_reading = RigReading{Link::kDown,        0, "", "no pipe for the poll thread", g_reading.serial + 1,
                           g_reading.downs + 1};
    return;
  }
  {
    platform::PiLock lock(g_mutex);
    // Set before the thread starts, or it could overwrite the thread's first reading.
    g_reading = RigReading{Link::kWait, 0, "", "", g_reading.serial + 1, 0};
  }
  g_poller = poller;
  poller->thread = std::thread(Run, poller);
}

void StopRig() {
  Poller* poller = g_poller;
  if (poller == nullptr) return;
  g_poller = nullptr;
  // The order matters: wake the thread, join it, then delete what it uses. The reading is set to
  // kOff only after the join, so no late Publish can replace it.
  poller->stop.Wake();
  poller->thread.join();
  delete poller;
  platform::PiLock lock(g_mutex);
  g_reading = RigReading{Link::kOff, 0, "", "", g_reading.serial + 1, g_reading.downs};
}

void ResetRig() {
  StopRig();
  platform::PiLock lock(g_mutex);
  g_reading = RigReading{};
}

bool RigStarted() { return g_poller != nullptr; }

void NoteRadioKeyerWithoutRig() {
  if (RadioKeys()) textkeyer::ReportLink(textkeyer::Device::kRigCw, false, kRadioKeyerNeeds);
}

// A second request before the thread takes the first replaces it. The thread is not woken, so on a
// quiet dial the radio may follow up to kStillPollIntervalMs later.
void TuneRig(std::uint64_t hz, const std::string& mode) {
  if (g_poller == nullptr || !g_poller->address.Direct()) return;
  platform::PiLock lock(g_poller->tune_lock);
  g_poller->tune = Tuning{hz, mode};
}

void WaitForFirstReading(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Any first Publish, good or bad, leaves kWait; with no poll started it returns at once.
  while (CurrentRigReading().link == Link::kWait && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

RigReading CurrentRigReading() {
  platform::PiLock lock(g_mutex);
  return g_reading;
}

std::string RigAddressText() {
  if (g_poller == nullptr) return "";
  const portfile::RigAddress& a = g_poller->address;
  if (a.Direct())
    return "hamlib model " + std::to_string(a.model) + (a.device.empty() ? "" : " on " + a.device) +
           (a.speed > 0 ? " at " + std::to_string(a.speed) + " Bd" : "");
  // A host with a colon is bracketed to keep the port apart: "::1" and 4532 give "[::1]:4532".
  const bool v6 = a.host.find(':') != std::string::npos;
  return (v6 ? "[" + a.host + "]" : a.host) + ":" + std::to_string(a.port);
}

}  // namespace rig
