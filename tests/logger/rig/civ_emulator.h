// An Icom IC-7300 on a pty pair for the tests, from the public CI-V frame
// format: FE FE <to> <from> <command> [data] FD. It answers "read the
// operating frequency" (03h: five BCD bytes, lowest digits first) and "read
// the selected VFO's mode" (26h 00h: mode, data mode, filter), and refuses
// every other command (FAh), which hamlib takes in its stride. No echo of
// the host's frames (a USB CI-V port). Its address is 94h, the host's E0h.
//
// hamlib opens the pty's other end through a symbolic link, so that a radio
// whose USB cable was pulled can come back on the same name. The answering
// thread runs from Open to Close.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace civtest {

class Ic7300 {
 public:
  static constexpr std::uint8_t kCw = 0x03, kUsb = 0x01, kLsb = 0x00;

  ~Ic7300() { Close(); }

  bool Open(const std::string& link) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return false;
    const std::string device = ptsname(master_);
    link_ = link;
    unlink(link.c_str());
    if (symlink(device.c_str(), link.c_str()) != 0) return false;
    hold_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);  // no hang-up between hamlib's opens
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
    return hold_ >= 0;
  }
  // The radio's cable pulled: the device goes away.
  void Close() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    // The name goes with the device, as /dev/ttyUSB0 does (the pty's number may soon be another's).
    if (!link_.empty()) unlink(link_.c_str());
    close(hold_);
    close(master_);
    master_ = hold_ = -1;
  }
  void Set(std::uint64_t hz, std::uint8_t mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    hz_ = hz;
    mode_ = mode;
  }

 private:
  void Answer(const std::string& frame) {
    if (frame.size() < 6 || frame.compare(0, 2, "\xFE\xFE") != 0) return;
    const char to = frame[2], from = frame[3];
    const auto command = static_cast<std::uint8_t>(frame[4]);
    std::string reply = {'\xFE', '\xFE', from, to};
    std::lock_guard<std::mutex> lock(mutex_);
    if (command == 0x03) {
      reply.push_back('\x03');
      std::uint64_t f = hz_;
      for (int i = 0; i < 5; ++i) {
        const int lo = static_cast<int>(f % 10);
        f /= 10;
        const int hi = static_cast<int>(f % 10);
        f /= 10;
        reply.push_back(static_cast<char>(hi << 4 | lo));
      }
    } else if (command == 0x26) {
      reply += {'\x26', '\x00', static_cast<char>(mode_), '\x00', '\x01'};
    } else {
      reply.push_back('\xFA');
    }
    reply.push_back('\xFD');
    [[maybe_unused]] const ssize_t n = write(master_, reply.data(), reply.size());
  }

  void Run() {
    std::string buffer;
    while (!stop_) {
      struct pollfd fd = {master_, POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char bytes[128];
      const ssize_t n = read(master_, bytes, sizeof bytes);
      if (n <= 0) continue;
      buffer.append(bytes, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffer.find('\xFD')) != std::string::npos;) {
        Answer(buffer.substr(0, end + 1));
        buffer.erase(0, end + 1);
      }
    }
  }

  int master_ = -1;
  int hold_ = -1;
  std::string link_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::uint64_t hz_ = 14'025'000;  // guarded by mutex_
  std::uint8_t mode_ = kCw;        // guarded by mutex_
};

}  // namespace civtest
