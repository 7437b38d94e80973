// The WinKeyer's thread; see winkeyer.h.
#include "logger/keyer/winkeyer.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/serialline.h"
#include "platform/wakepipe.h"

namespace winkeyer {

namespace {

constexpr std::uint8_t kAdmin = 0x00;
constexpr std::uint8_t kHostOpen = 0x02;
constexpr std::uint8_t kHostClose = 0x03;
constexpr std::uint8_t kSetSpeed = 0x02;
constexpr std::uint8_t kClearBuffer = 0x0A;
constexpr std::uint8_t kSetMode = 0x0E;
constexpr std::uint8_t kSetRatio = 0x17;
constexpr std::uint8_t kBufferedSpeed = 0x1C;
constexpr std::uint8_t kCancelBufferedSpeed = 0x1E;
constexpr std::uint8_t kNop = 0x13;
constexpr std::uint8_t kModeSerialEcho = 0x04;  // iambic B, serial echo on
constexpr std::uint8_t kBusyBit = 0x04;
constexpr std::uint8_t kBreakinBit = 0x02;
constexpr int kCloseDrainMs = 200;
constexpr useconds_t kByeLineUs = 50'000;
constexpr int kFifoPriority = 45;
constexpr int kSettleMs = 50;
constexpr std::uint8_t kMinVersion = 10;
constexpr std::uint8_t kMaxVersion = 63;

using textkeyer::Device;

struct Runner {
  std::string device;
  platform::WakePipe stop;
  std::thread thread;
};
// The running link's owner and the version its thread found: a thread and an
// atomic it writes, so Stop ends the thread instead of a reset by value.
Runner* g_runner = nullptr;  // foreground only
std::atomic<int> g_version{0};

std::uint8_t Speed(std::uint8_t wpm) { return std::clamp<std::uint8_t>(wpm, 5, 99); }

// Waits for fd to become readable or writable (events), the stop pipe first:
// 1 ready, 0 timeout, -1 stopped.
int WaitFor(int fd, short events, int stop_fd, int ms) {
  struct pollfd fds[2] = {{stop_fd, POLLIN, 0}, {fd, events, 0}};
  for (;;) {
    const int r = poll(fds, fd >= 0 ? 2 : 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r > 0 && (fds[0].revents & POLLIN)) return -1;
    return r > 0 ? 1 : 0;
  }
}

// Writes all bytes, waiting (bounded) while the line's buffer is full.
bool WriteAll(int fd, int stop_fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(fd, POLLOUT, stop_fd, kAnswerMs) != 1) return false;
      continue;
    }
    return false;
  }
  return true;
}

// Opens the line and host mode; the fd, or -1 with *why, or -2 when stopped.
int Connect(const std::string& device, int stop_fd, std::string* why) {
  // The note line has room for little: the device's name first.
  if (access(device.c_str(), F_OK) != 0) {
    *why = device + " is not there";
    return -1;
  }
  const int fd = serialline::OpenData(device, kBaud, why);
  if (fd < 0) {
    *why = device + " " + *why;
    return -1;
  }
  // Three NOPs bring a keyer that was left in the middle of a command back
  // in step; what they may bring back is thrown away before host open.
  const std::string nops(3, static_cast<char>(kNop));
  const std::string open = {static_cast<char>(kAdmin), static_cast<char>(kHostOpen)};
  if (!WriteAll(fd, stop_fd, nops) || WaitFor(-1, 0, stop_fd, kSettleMs) == -1) {
    serialline::CloseData(fd, 0);
    *why = device + " takes no bytes";
    return -1;
  }
  tcflush(fd, TCIFLUSH);
  if (!WriteAll(fd, stop_fd, open)) {
    *why = device + " takes no bytes";
    serialline::CloseData(fd, 0);
    return -1;
  }
  const int w = WaitFor(fd, POLLIN, stop_fd, kAnswerMs);
  std::uint8_t version = 0;
  if (w == -1) {
    serialline::CloseData(fd, 0);
    return -2;
  }
  // A version byte of a WinKeyer (1.0 to 6.3): a line that only echoes is no keyer.
  if (w == 0 || read(fd, &version, 1) != 1 || version < kMinVersion || version > kMaxVersion) {
    *why = "no answer on " + device;
    serialline::CloseData(fd, 0);
    return -1;
  }
  g_version.store(version);
  const std::string mode = {static_cast<char>(kSetMode), static_cast<char>(kModeSerialEcho)};
  if (!WriteAll(fd, stop_fd, mode)) {
    *why = device + " takes no bytes";
    serialline::CloseData(fd, 0);
    return -1;
  }
  return fd;
}

// The keyer's bytes: status, speed pot, echo. False when the line is gone.
bool ReadIncoming(int fd) {
  std::uint8_t bytes[64];
  const ssize_t n = read(fd, bytes, sizeof bytes);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return false;
  int sent = 0;
  for (ssize_t i = 0; i < n; ++i) {
    switch (Classify(bytes[i])) {
      case Incoming::kStatus:
        if (sent > 0) textkeyer::ReportSent(Device::kWinkeyer, sent);
        sent = 0;
        textkeyer::ReportStatus(Device::kWinkeyer, (bytes[i] & kBusyBit) != 0, (bytes[i] & kBreakinBit) != 0);
        break;
      case Incoming::kSpeedPot:
        break;
      case Incoming::kEcho:
        if (bytes[i] != ' ') ++sent;
        break;
    }
  }
  if (sent > 0) textkeyer::ReportSent(Device::kWinkeyer, sent);
  return true;
}

void Goodbye(int fd, int stop_fd) {
  const std::string bye = {static_cast<char>(kClearBuffer), static_cast<char>(kAdmin),
                           static_cast<char>(kHostClose)};
  // The stop pipe is readable by now: write without waiting.
  [[maybe_unused]] const bool ok = WriteAll(fd, stop_fd, bye);
  // The three bytes' time on the line (about 28 ms at 1200 baud), where the
  // driver cannot tell what is still queued (a pty), before the rest is flushed.
  usleep(kByeLineUs);
  serialline::CloseData(fd, kCloseDrainMs);
}

void Run(Runner* r) {
  // Esc reaches the keyer as fast as a key line change would: the thread
  // asks for real-time priority just below the keyer thread's (it sleeps in
  // poll all the time it has nothing to pass on). Without it, normal priority.
  const struct sched_param priority = {kFifoPriority};
  pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority);
  pthread_setname_np(pthread_self(), "morlik-winkey");
  const int stop_fd = r->stop.fd();
  const int wake_fd = textkeyer::WakeFd(Device::kWinkeyer);
  int fd = -1;
  for (;;) {
    if (fd < 0) {
      std::string why;
      fd = Connect(r->device, stop_fd, &why);
      if (fd == -2) return;
      if (fd < 0) {
        textkeyer::ReportLink(Device::kWinkeyer, false, why);
        if (WaitFor(-1, 0, stop_fd, kRetryMs) == -1) return;
        continue;
      }
      textkeyer::ReportLink(Device::kWinkeyer, true, "");
    }
    struct pollfd fds[3] = {{stop_fd, POLLIN, 0}, {fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    const int got = poll(fds, 3, -1);
    if (got < 0 && errno == EINTR) continue;
    if (fds[0].revents & POLLIN) {
      Goodbye(fd, stop_fd);
      textkeyer::ReportLink(Device::kWinkeyer, false, "closed");
      return;
    }
    bool lost = (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (fds[1].revents & POLLIN) == 0;
    if (!lost && (fds[1].revents & POLLIN)) lost = !ReadIncoming(fd);
    if (!lost && (fds[2].revents & POLLIN)) {
      const textkeyer::Batch batch = textkeyer::Take(Device::kWinkeyer);
      const std::string bytes = Encode(batch);
      if (!bytes.empty()) lost = !WriteAll(fd, stop_fd, bytes);
    }
    if (lost) {
      serialline::CloseData(fd, 0);
      fd = -1;
      textkeyer::ReportLink(Device::kWinkeyer, false, "connection lost on " + r->device);
      if (WaitFor(-1, 0, stop_fd, kRetryMs) == -1) return;
    }
  }
}

}  // namespace

std::string Encode(const textkeyer::Batch& batch) {
  std::string out;
  if (batch.clear) out.push_back(static_cast<char>(kClearBuffer));
  for (std::size_t i = 0; i < batch.count; ++i) {
    const textkeyer::Item& item = batch.items[i];
    switch (item.op) {
      case textkeyer::Op::kChar:
        out.push_back(static_cast<char>(item.value));
        break;
      case textkeyer::Op::kSpeed:
        out += {static_cast<char>(kSetSpeed), static_cast<char>(Speed(item.value))};
        break;
      case textkeyer::Op::kBufferedSpeed:
        out += {static_cast<char>(kBufferedSpeed), static_cast<char>(Speed(item.value))};
        break;
      case textkeyer::Op::kEndBufferedSpeed:
        out.push_back(static_cast<char>(kCancelBufferedSpeed));
        break;
      case textkeyer::Op::kRatio:
        out += {static_cast<char>(kSetRatio), static_cast<char>(item.value)};
        break;
    }
  }
  return out;
}

Incoming Classify(std::uint8_t byte) {
  if ((byte & 0xC0) == 0xC0) return Incoming::kStatus;
  if ((byte & 0xC0) == 0x80) return Incoming::kSpeedPot;
  return Incoming::kEcho;
}

void Start(const std::string& device) {
  Stop();
  auto* r = new Runner;
  r->device = device;
  if (!r->stop.Open()) {
    delete r;
    textkeyer::ReportLink(Device::kWinkeyer, false, "no pipe for its thread");
    return;
  }
  g_runner = r;
  r->thread = std::thread(Run, r);
}

void Stop() {
  Runner* r = g_runner;
  if (r == nullptr) return;
  g_runner = nullptr;
  r->stop.Wake();
  r->thread.join();
  delete r;
}

bool Running() { return g_runner != nullptr; }
int Version() { return g_version.load(); }

}  // namespace winkeyer
