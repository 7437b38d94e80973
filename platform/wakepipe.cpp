// A thread's wake-up pipe; see wakepipe.h.
#include "platform/wakepipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace platform {

bool WakePipe::Open() {
  // Reopening would otherwise leak the two old descriptors.
  Close();
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) == 0) return true;
  // Both at -1 turn Close, Wake and Drain into no-ops.
  fds_[0] = fds_[1] = -1;
  return false;
}

void WakePipe::Close() {
  if (fds_[0] < 0) return;
  close(fds_[0]);
  close(fds_[1]);
  fds_[0] = fds_[1] = -1;
}

void WakePipe::Wake() {
  if (fds_[1] < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(fds_[1], &byte, 1);
}

void WakePipe::Drain() {
  char bytes[64];
  // On the emptied non-blocking pipe read fails instead of waiting, which ends the loop.
  while (fds_[0] >= 0 && read(fds_[0], bytes, sizeof bytes) > 0) {
  }
}

}  // namespace platform
