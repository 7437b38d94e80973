// A WinKeyer on a pty pair for the tests, written from the keyer's public
// host-mode protocol: it answers host open (00h 02h) with its version byte,
// takes the speed (02h n), the mode (0Eh n, bit 2 serial echo), the buffered
// speed change (1Ch n) and its end (1Eh), clear buffer (0Ah) and text, skips
// the arguments of the other commands, and "sends" its buffer at the speed
// in force, time_scale times faster than real Morse. It records every
// character it sends with its start time and speed, reports busy and idle
// with status bytes (C4h / C0h), echoes each character when it has been
// sent, and can play a paddle break-in (status C6h, buffer cleared).
//
// The logger opens the pty's other end as its serial line (through a
// symbolic link, so that a device that vanishes can come back on the same
// name). Its thread runs from Open to Close.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "logger/keyer/keyer.h"
#include "tests/ptydevice.h"

namespace wktest {

inline std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class WinkeyerEmulator {
 public:
  static constexpr std::uint8_t kVersion = 23;

  struct Sent {
    std::int64_t ms;
    char c;
    int wpm;
  };

  explicit WinkeyerEmulator(int time_scale = 10) : scale_(time_scale) {}
  ~WinkeyerEmulator() { Close(); }

  // A new pty pair; the symbolic link (if given) points at its device.
  bool Open(const std::string& link = "") {
    return pty_.Open(link, [this] { Run(); });
  }
  // The device vanishes (a USB keyer unplugged).
  void Close() { pty_.Close(); }
  const std::string& device() const { return pty_.device(); }

  std::vector<Sent> SentChars() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }
  std::string SentText() {
    std::string text;
    for (const Sent& s : SentChars()) text.push_back(s.c);
    return text;
  }
  // Every byte the host wrote, in order.
  std::string Received() {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  bool HostOpen() {
    std::lock_guard<std::mutex> lock(mutex_);
    return host_open_;
  }
  int Speed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
  }
  int Clears() {
    std::lock_guard<std::mutex> lock(mutex_);
    return clears_;
  }
  // When the keyer last went idle (status C0h sent after sending).
  std::vector<std::int64_t> IdleTimes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return idle_ms_;
  }
  void PaddleBreakIn() {
    std::lock_guard<std::mutex> lock(mutex_);
    breakin_ = true;
  }

 private:
  struct Item {
    char c;     // 0: a speed change
    int speed;  // for a speed change: the speed, 0 back to the host speed
  };

  void Reply(std::uint8_t b) { [[maybe_unused]] const ssize_t n = write(pty_.master(), &b, 1); }

  static int Arguments(std::uint8_t command) {
    switch (command) {
      case 0x04:
      case 0x1B:
        return 2;
      case 0x05:
        return 3;
      case 0x0F:
        return 15;
      case 0x07:
      case 0x08:
      case 0x0A:
      case 0x13:
      case 0x15:
      case 0x1E:
      case 0x1F:
        return 0;
      default:
        return 1;
    }
  }

  // Lock held.
  void Take(std::uint8_t b) {
    received_.push_back(static_cast<char>(b));
    if (admin_) {
      admin_ = false;
      if (b == 0x02) {
        host_open_ = true;
        Reply(kVersion);
      } else if (b == 0x03) {
        host_open_ = false;
      } else if (b == 0x04) {
        skip_ = 1;
      }
      return;
    }
    if (arg_for_ != 0) {
      const std::uint8_t command = arg_for_;
      arg_for_ = 0;
      if (command == 0x02) speed_ = b;
      if (command == 0x0E) echo_ = (b & 0x04) != 0;
      if (command == 0x1C) buffer_.push_back({0, b});
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (b >= 0x20 && b < 0x80) {
      buffer_.push_back({static_cast<char>(b), 0});
      return;
    }
    switch (b) {
      case 0x00:
        admin_ = true;
        return;
      case 0x0A:
        ++clears_;
        StopSending();
        return;
      case 0x1E:
        buffer_.push_back({0, 0});
        return;
      case 0x15:
        Reply(busy_ ? 0xC4 : 0xC0);
        return;
      default:
        break;
    }
    if (b == 0x02 || b == 0x0E || b == 0x1C) {
      arg_for_ = b;
      return;
    }
    skip_ = Arguments(b);
  }

  void StopSending() {
    buffer_.clear();
    buffered_speed_ = 0;
    char_end_ = 0;
    if (busy_) {
      busy_ = false;
      Reply(0xC0);
      idle_ms_.push_back(NowMs());
    }
  }

  int Wpm() const { return buffered_speed_ > 0 ? buffered_speed_ : speed_; }

  // Lock held: the character being sent ends, the next one starts.
  void Send(std::int64_t now) {
    if (char_end_ != 0 && now < char_end_) return;
    if (char_end_ != 0) {
      if (echo_) Reply(static_cast<std::uint8_t>(current_));
      char_end_ = 0;
    }
    while (!buffer_.empty() && buffer_.front().c == 0) {
      buffered_speed_ = buffer_.front().speed;
      buffer_.pop_front();
    }
    if (buffer_.empty()) {
      if (busy_) {
        busy_ = false;
        Reply(0xC0);
        idle_ms_.push_back(now);
      }
      return;
    }
    if (!busy_) {
      busy_ = true;
      Reply(0xC4);
    }
    current_ = buffer_.front().c;
    buffer_.pop_front();
    sent_.push_back({now, current_, Wpm()});
    const int dot_ms = 1200 / std::max(1, Wpm());
    const std::string_view pattern = MorsePattern(current_);
    int units = 3 + (current_ == ' ' ? 4 : 0);
    for (std::size_t i = 0; i < pattern.size(); ++i) units += (pattern[i] == '-' ? 3 : 1) + (i > 0 ? 1 : 0);
    char_end_ = now + std::max<std::int64_t>(1, units * dot_ms / scale_);
  }

  void Run() {
    while (!pty_.stopping()) {
      struct pollfd fd = {pty_.master(), POLLIN, 0};
      poll(&fd, 1, 1);
      std::uint8_t bytes[64];
      const ssize_t n = read(pty_.master(), bytes, sizeof bytes);
      std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) Take(bytes[i]);
      if (breakin_) {
        breakin_ = false;
        Reply(0xC6);
        busy_ = false;
        buffer_.clear();
        char_end_ = 0;
        Reply(0xC0);
      }
      if (host_open_) Send(NowMs());
    }
  }

  int scale_;
  std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<Sent> sent_;
  std::string received_;
  std::deque<Item> buffer_;
  std::vector<std::int64_t> idle_ms_;
  bool host_open_ = false, admin_ = false, echo_ = false, busy_ = false, breakin_ = false;
  std::uint8_t arg_for_ = 0;
  int skip_ = 0, speed_ = 0, buffered_speed_ = 0, clears_ = 0;
  char current_ = 0;
  std::int64_t char_end_ = 0;
  testtools::PtyDevice pty_;  // last: its thread ends before the rest goes
};

}  // namespace wktest
