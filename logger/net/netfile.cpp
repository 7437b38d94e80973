// The appending thread of NAME.NET; see netfile.h.
#include "logger/net/netfile.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"

namespace net {

bool NetFileWriter::Start(const std::string& name) {
  Stop();
  name_ = name;
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  {
    platform::PiLock guard(lock_);
    stopping_ = false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void NetFileWriter::Add(const std::string& lines) {
  {
    platform::PiLock guard(lock_);
    pending_ += lines;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(pipe_[1], &byte, 1);
}

void NetFileWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    platform::PiLock guard(lock_);
    stopping_ = true;
  }
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(pipe_[1], &byte, 1);
  thread_.join();
  close(pipe_[0]);
  close(pipe_[1]);
  pipe_[0] = pipe_[1] = -1;
}

std::string NetFileWriter::TakeFailure() {
  platform::PiLock guard(lock_);
  std::string out;
  out.swap(failure_);
  return out;
}

void NetFileWriter::Run() {
  for (;;) {
    pollfd p{pipe_[0], POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    char drain[64];
    while (read(pipe_[0], drain, sizeof drain) > 0) {
    }
    std::string text;
    bool stopping = false;
    {
      platform::PiLock guard(lock_);
      text.swap(pending_);
      stopping = stopping_;
    }
    if (!text.empty()) {
      if (const auto failed = TryAppendDurably(name_, text)) {
        platform::PiLock guard(lock_);
        pending_.insert(0, text);  // kept for the next append
        if (failure_.empty())
          failure_ = name_ + ": " + failed->operation + " failed (" +
                     (failed->refusal.empty() ? std::strerror(failed->sys_errno) : failed->refusal) + ")";
      }
    }
    if (stopping) return;
  }
}

}  // namespace net
