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

#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "tests/ptydevice.h"

namespace civtest {

class Ic7300 {
 public:
  static constexpr std::uint8_t kCw = 0x03, kUsb = 0x01, kLsb = 0x00;

  ~Ic7300() { Close(); }

  bool Open(const std::string& link) {
    return pty_.Open(link, [this] { Run(); });
  }
  // The radio's cable pulled: the device goes away.
  void Close() { pty_.Close(); }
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
    [[maybe_unused]] const ssize_t n = write(pty_.master(), reply.data(), reply.size());
  }

  void Run() {
    std::string buffer;
    while (!pty_.stopping()) {
      struct pollfd fd = {pty_.master(), POLLIN, 0};
      if (poll(&fd, 1, 20) <= 0) continue;
      char bytes[128];
      const ssize_t n = read(pty_.master(), bytes, sizeof bytes);
      if (n <= 0) continue;
      buffer.append(bytes, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffer.find('\xFD')) != std::string::npos;) {
        Answer(buffer.substr(0, end + 1));
        buffer.erase(0, end + 1);
      }
    }
  }

  std::mutex mutex_;
  std::uint64_t hz_ = 14'025'000;  // guarded by mutex_
  std::uint8_t mode_ = kCw;        // guarded by mutex_
  testtools::PtyDevice pty_;       // last: its thread ends before the rest goes
};

}  // namespace civtest
