// The colour text video memory, cell by cell; see video.h.
#include "platform/video.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace video {

namespace {
// Atomics, since the keyer thread writes the clock into the cells; Reset
// stores their start values in place.
std::atomic<std::uint8_t> g_bytes[kBytes];
std::atomic<std::uint32_t> g_generation{0};
std::atomic<bool> g_armed{false};

// Created by the first call and kept; a failed eventfd leaves -1 for good, which the callers test.
int SignalFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

// The count goes up before g_armed is read, while a waiter arms before it reads the count. With
// both sequentially consistent, a change is either seen in the count or signalled; swapping the
// two steps could lose it. The exchange lets just one of several concurrent writers signal.
void Touch() {
  g_generation.fetch_add(1);
  if (g_armed.load() && g_armed.exchange(false) && SignalFd() >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(SignalFd(), &one, sizeof one);
  }
}
}  // namespace

int ChangeFd() { return SignalFd(); }
void ArmChangeSignal() { g_armed.store(true); }
void DisarmChangeSignal() {
  g_armed.store(false);
  std::uint64_t count = 0;
  // Reading sets the eventfd's counter back to 0; being non-blocking, it returns at once when no
  // change was signalled.
  if (SignalFd() >= 0) [[maybe_unused]]
    const ssize_t n = read(SignalFd(), &count, sizeof count);
}

std::uint8_t Peek(int offset) {
  if (offset < 0 || offset >= kBytes) return 0;
  return g_bytes[offset].load(std::memory_order_relaxed);
}

void Poke(int offset, std::uint8_t value) {
  if (offset < 0 || offset >= kBytes) return;
  if (g_bytes[offset].exchange(value, std::memory_order_relaxed) == value)
    return;  // the clock rewrites its digits
  Touch();
}

std::uint16_t Cell(int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return 0;
  // Cell (79, 24) gives (24 * 80 + 79) * 2 = 3998, so its attribute is the last byte, 3999.
  const int at = (row * kCols + col) * 2;
  return static_cast<std::uint16_t>(g_bytes[at].load(std::memory_order_relaxed) |
                                    g_bytes[at + 1].load(std::memory_order_relaxed) << 8);
}

void SetCell(int col, int row, std::uint16_t cell) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  const int at = (row * kCols + col) * 2;
  g_bytes[at].store(static_cast<std::uint8_t>(cell & 0xFF), std::memory_order_relaxed);
  g_bytes[at + 1].store(static_cast<std::uint8_t>(cell >> 8), std::memory_order_relaxed);
  // After both stores, so a reader that sees the new count also sees these bytes.
  Touch();
}

std::uint32_t Generation() { return g_generation.load(); }

void Reset() {
  for (int i = 0; i < kBytes; i += 2) {
    g_bytes[i].store(' ', std::memory_order_relaxed);
    g_bytes[i + 1].store(0x07, std::memory_order_relaxed);
  }
  Touch();
}

}  // namespace video
