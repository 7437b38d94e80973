// The foreground's wake-up; see wakeup.h.
#include "platform/wakeup.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>

namespace wakeup {

namespace {

std::atomic<bool> g_woken{false};

struct Pipe {
  int fds[2] = {-1, -1};
  Pipe() {
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) fds[0] = fds[1] = -1;
  }
};

Pipe& ThePipe() {
  static Pipe pipe;
  return pipe;
}

}  // namespace

void Wake() {
  if (g_woken.exchange(true)) return;  // the earlier wake-up is still to be taken
  const int fd = ThePipe().fds[1];
  if (fd < 0) return;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);  // a full pipe wakes the reader anyway
}

bool Take() {
  Drain();
  return g_woken.exchange(false);
}

int Fd() { return ThePipe().fds[0]; }

void Drain() {
  const int fd = ThePipe().fds[0];
  if (fd < 0) return;
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

}  // namespace wakeup
