// The appending thread of NAME.NET; see netfile.h.
#include "logger/net/netfile.h"

#include <poll.h>

#include <cerrno>
#include <cstring>

#include "platform/dosfile.h"

namespace net {

// Appends lines to a file on a thread of its own. Add queues text under the lock and wakes Run
// through the pipe; Run appends it with the lock released, so Add need not wait for the disk.
// Start first stops a running thread, so name_ changes only while none reads it. Stop joins before
// closing the pipe that Run polls.
bool NetFileWriter::Start(const std::string& name) {
  Stop();
  name_ = name;
  if (!pipe_.Open()) return false;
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
  pipe_.Wake();
}

void NetFileWriter::Stop() {
  if (!thread_.joinable()) return;
  {
    platform::PiLock guard(lock_);
    stopping_ = true;
  }
  pipe_.Wake();
  thread_.join();
  pipe_.Close();
}

std::string NetFileWriter::TakeFailure() {
  platform::PiLock guard(lock_);
  std::string out;
  out.swap(failure_);
  return out;
}

void NetFileWriter::Run() {
  for (;;) {
    pollfd p{pipe_.fd(), POLLIN, 0};
    if (poll(&p, 1, -1) < 0 && errno != EINTR) return;
    // Drained before the swap: a wake for lines added later then stays in the pipe.
    pipe_.Drain();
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
        // Put in front to keep the order; the retry waits for the next wake.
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
