// The serial line of a device that a test emulates (a keyer, a radio): a pty
// pair whose far end the program under test opens as the device, kept open
// from this side too so that the line does not hang up between the
// program's opens, and reached through a symbolic link (if given) so that a
// device that vanishes can come back on the same name. The emulator's own
// thread reads and writes master() from Open until Close, and ends its loop
// once stopping() is true.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>

namespace testtools {

class PtyDevice {
 public:
  PtyDevice() = default;
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;
  ~PtyDevice() { Close(); }

  // A new pty pair with serve running on its thread. The name last, as a
  // device node appears once the device is there: a program that finds it
  // finds a device that answers.
  bool Open(const std::string& link, std::function<void()> serve) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    device_ = ptsname(master_);
    link_ = link;
    hold_ = open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    stop_ = false;
    thread_ = std::thread(std::move(serve));
    if (!link.empty()) {
      unlink(link.c_str());
      if (symlink(device_.c_str(), link.c_str()) != 0) return false;
    }
    return hold_ >= 0;
  }
  // The device vanishes (a USB cable pulled): the thread ends, and the name
  // goes with the device, as /dev/ttyUSB0 does (the pty's number may soon be
  // another's).
  void Close() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    if (!link_.empty()) unlink(link_.c_str());
    close(hold_);
    close(master_);
    master_ = hold_ = -1;
  }

  int master() const { return master_; }
  const std::string& device() const { return device_; }
  bool stopping() const { return stop_; }

 private:
  int master_ = -1;
  int hold_ = -1;
  std::string device_;
  std::string link_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace testtools
