#include "platform/video.h"

#include <atomic>

namespace video {

namespace {
std::atomic<std::uint8_t> g_bytes[kBytes];
std::atomic<std::uint32_t> g_generation{0};

void Touch() { g_generation.fetch_add(1, std::memory_order_release); }
}  // namespace

std::uint8_t Peek(int offset) {
  if (offset < 0 || offset >= kBytes) return 0;
  return g_bytes[offset].load(std::memory_order_relaxed);
}

void Poke(int offset, std::uint8_t value) {
  if (offset < 0 || offset >= kBytes) return;
  g_bytes[offset].store(value, std::memory_order_relaxed);
  Touch();
}

std::uint16_t Cell(int col, int row) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return 0;
  const int at = (row * kCols + col) * 2;
  return static_cast<std::uint16_t>(g_bytes[at].load(std::memory_order_relaxed) |
                                    g_bytes[at + 1].load(std::memory_order_relaxed) << 8);
}

void SetCell(int col, int row, std::uint16_t cell) {
  if (col < 0 || col >= kCols || row < 0 || row >= kRows) return;
  const int at = (row * kCols + col) * 2;
  g_bytes[at].store(static_cast<std::uint8_t>(cell & 0xFF), std::memory_order_relaxed);
  g_bytes[at + 1].store(static_cast<std::uint8_t>(cell >> 8), std::memory_order_relaxed);
  Touch();
}

std::uint32_t Generation() { return g_generation.load(std::memory_order_acquire); }

void Reset() {
  for (int i = 0; i < kBytes; i += 2) {
    g_bytes[i].store(' ', std::memory_order_relaxed);
    g_bytes[i + 1].store(0x07, std::memory_order_relaxed);
  }
  Touch();
}

}  // namespace video
