// A pipe that wakes a thread waiting in poll(): the thread polls fd() beside
// its other files, another thread calls Wake() (to hand it work, or to ask
// it to end). A full pipe still wakes the reader, so Wake() never blocks.
//
// Open and Close by the owner, while the woken thread does not run; Wake
// from any thread; fd and Drain from the woken thread.
#pragma once

namespace platform {

class WakePipe {
 public:
  WakePipe() = default;
  ~WakePipe() { Close(); }
  WakePipe(const WakePipe&) = delete;
  WakePipe& operator=(const WakePipe&) = delete;

  // A new pipe, non-blocking and closed on exec; false when there is none.
  bool Open();
  void Close();
  // The end to poll for POLLIN; -1 when not open.
  int fd() const { return fds_[0]; }
  void Wake();
  // Reads what the wake-ups wrote, so that the next poll waits again.
  void Drain();

 private:
  int fds_[2] = {-1, -1};
};

}  // namespace platform
