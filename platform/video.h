// The colour text video memory: 80 x 25 cells of two bytes (character, then
// attribute), laid out as at segment B800h, so cell (col, row) — both 0-based —
// is at byte offset (row * 80 + col) * 2.
//
// Written by the foreground (console and toolkit) and by the keyer thread (the
// clock, which writes character bytes only). Every byte is atomic, so the two
// never tear a byte; the renderer reads it whenever it draws.
#pragma once

#include <cstdint>

namespace video {

constexpr int kCols = 80;
constexpr int kRows = 25;
constexpr int kBytes = kCols * kRows * 2;

std::uint8_t Peek(int offset);              // offset 0..3999; outside gives 0
void Poke(int offset, std::uint8_t value);  // outside is ignored

// One cell as character | attribute << 8, 0-based coordinates.
std::uint16_t Cell(int col, int row);
void SetCell(int col, int row, std::uint16_t cell);
inline std::uint8_t CharAt(int col, int row) { return static_cast<std::uint8_t>(Cell(col, row) & 0xFF); }
inline std::uint8_t AttrAt(int col, int row) { return static_cast<std::uint8_t>(Cell(col, row) >> 8); }

// Bumped by every write that changes a byte; the renderer redraws when it changed.
std::uint32_t Generation();

// A wait for a key that a write from another thread (the keyer's clock) must
// end: Arm before looking at Generation() and waiting on ChangeFd() (readable
// after the next change), Disarm after the wait. Only the first change after
// Arm costs a system call.
int ChangeFd();
void ArmChangeSignal();
void DisarmChangeSignal();

// Blank screen in light grey on black (program start, tests).
void Reset();

}  // namespace video
