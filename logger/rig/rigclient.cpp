// The connection to the rig control daemon; see rigclient.h.
#include "logger/rig/rigclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "logger/rig/rigreply.h"

namespace rig {

namespace {

// Holds one TCP connection to the rig control daemon and exchanges text lines with it. Open
// connects, Query sends a command and collects its answer through ReadLine, and Close drops the
// connection along with any bytes left over. The socket is non-blocking, so the waiting on it goes
// through WaitFor, which also watches the cancel descriptor. Received bytes gather in buffer_
// until a line is complete, and Query depends on that buffer being empty when it starts. kMaxLine
// limits the characters in front of the line feed.
constexpr std::size_t kMaxLine = 80;

std::int64_t NowMs() {
  // The steady clock does not jump when the computer's time is set, so the deadlines stay right.
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits for events on fd or the cancel descriptor; 0 timeout, -1 cancelled,
// 1 ready (revents filled), -2 poll failed.
int WaitFor(int fd, short events, int cancel_fd, int timeout_ms, short* revents) {
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    struct pollfd fds[2] = {{fd, events, 0}, {cancel_fd, POLLIN, 0}};
    // Worked out anew in each round, so a wait interrupted by a signal goes on with the time left
    // and not the full time. It never goes below 0, since a negative value would make poll wait
    // for ever.
    const int left = static_cast<int>(std::max<std::int64_t>(0, deadline - NowMs()));
    const int r = poll(fds, cancel_fd >= 0 ? 2 : 1, left);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -2;
    // Tested before the result for fd, so a cancel wins when both are ready. The descriptor is not
    // read here and stays readable for later waits until somebody empties it.
    if (cancel_fd >= 0 && (fds[1].revents & POLLIN)) return -1;
    if (r == 0) return 0;
    *revents = fds[0].revents;
    // Also reached when poll reports an error or hang-up on fd; the caller's next socket call then
    // brings out the actual error.
    return 1;
  }
}

}  // namespace

bool RigConnection::Open(const std::string& host, int port, int timeout_ms, std::string* why) {
  // Leaves fd_ at -1, so the result at the end is true only if one of the addresses below
  // connected.
  Close();
  struct addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  struct addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int gai = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (gai != 0) {
    *why = gai_strerror(gai);
    return false;
  }
  *why = "no address";
  // The addresses are tried in turn until one connects, each with its own full timeout: two silent
  // ones at 1000 ms can take 2000 ms. After a failure, why holds the reason of the last one tried.
  for (struct addrinfo* a = found; a != nullptr; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) {
      *why = std::strerror(errno);
      continue;
    }
    int err = 0;
    if (connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      // Usual for a non-blocking socket: the connection is still being set up, and the socket
      // becomes writable when the attempt has ended.
      if (err == EINPROGRESS) {
        short revents = 0;
        const int w = WaitFor(fd, POLLOUT, cancel_fd_, timeout_ms, &revents);
        if (w == 1) {
          socklen_t len = sizeof err;
          // Writable does not yet mean connected. SO_ERROR gives the outcome, with 0 for success.
          if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        } else {
          err = w == 0 ? ETIMEDOUT : ECANCELED;
        }
      }
    }
    if (err != 0) {
      *why = std::strerror(err);
      close(fd);
      continue;
    }
    const int one = 1;
    // Sends short commands at once instead of holding them back to be joined with later data. If
    // this fails, the connection still works, so the result is not tested.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    break;
  }
  freeaddrinfo(found);
  buffer_.clear();
  return fd_ >= 0;
}

void RigConnection::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  buffer_.clear();
}

Outcome RigConnection::WaitReadable(int timeout_ms) {
  short revents = 0;
  const int w = WaitFor(fd_, POLLIN, cancel_fd_, timeout_ms, &revents);
  if (w == -1) return Outcome::kCancelled;
  if (w == 0) return Outcome::kNoAnswer;
  if (w < 0) return Outcome::kClosed;
  return Outcome::kOk;
}

Outcome RigConnection::ReadLine(int timeout_ms, std::string* line) {
  // One deadline covers the whole line, so a sender that trickles single bytes cannot stretch the
  // wait.
  const std::int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      // Returns with the line still in buffer_, so further queries are refused until Close or Open
      // clears it.
      if (end > kMaxLine) return Outcome::kGarbage;
      *line = buffer_.substr(0, end);
      // The line feed goes too. Anything behind it stays for the next call, as one recv may bring
      // several lines.
      buffer_.erase(0, end + 1);
      if (!line->empty() && line->back() == '\r') line->pop_back();
      for (char c : *line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
          return Outcome::kGarbage;
      return Outcome::kOk;
    }
    // More than 80 bytes without a line feed can no longer become a valid line, so the buffer does
    // not grow without end.
    if (buffer_.size() > kMaxLine) return Outcome::kGarbage;
    const int left = static_cast<int>(std::max<std::int64_t>(0, deadline - NowMs()));
    const Outcome waited = WaitReadable(left);
    if (waited != Outcome::kOk) return waited;
    char chunk[256];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    // Readiness may prove false or a signal may interrupt; the loop then waits again within the
    // same deadline.
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // 0 means that the other end closed the connection.
    if (n <= 0) return Outcome::kClosed;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

Outcome RigConnection::Query(std::string_view command, int max_lines, int timeout_ms,
                             std::vector<std::string>* lines) {
  lines->clear();
  if (fd_ < 0) return Outcome::kClosed;
  // Leftover bytes would be taken for the answer to this command and shift the answers that
  // follow.
  if (!buffer_.empty()) return Outcome::kGarbage;  // something nobody asked for
  std::string out(command);
  out.push_back('\n');
  std::size_t sent = 0;
  while (sent < out.size()) {
    // send may take only part of the text, hence the count in sent. MSG_NOSIGNAL makes a closed
    // connection come back as an error instead of a signal that would end the program.
    const ssize_t n = send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      short revents = 0;
      const int w = WaitFor(fd_, POLLOUT, cancel_fd_, timeout_ms, &revents);
      if (w == -1) return Outcome::kCancelled;
      if (w != 1) return w == 0 ? Outcome::kNoAnswer : Outcome::kClosed;
      continue;
    }
    if (n <= 0) return Outcome::kClosed;
    sent += static_cast<std::size_t>(n);
  }
  for (int i = 0; i < max_lines; ++i) {
    std::string line;
    // The timeout starts afresh for each line, so three lines at 500 ms may take up to 1500 ms.
    // Lines read before a failure stay in the caller's list.
    const Outcome got = ReadLine(timeout_ms, &line);
    if (got != Outcome::kOk) return got;
    lines->push_back(line);
    // An error report ends the answer early; waiting for the remaining lines would only run into
    // the timeout.
    if (IsErrorReport(line)) break;
  }
  return Outcome::kOk;
}

}  // namespace rig
