// The PC's system timer and interrupt vectors, rebuilt as a keyer thread.
//
// Vector 08h is "raised" at the rate set through port 40h (reload value R:
// 1,193,182 / R Hz; 5957 gives 200.30 Hz) on absolute deadlines of the
// monotonic clock. The BIOS's own 08h handler (BiosTimerTick) raises 1Ch; the
// clock itself needs no counting here, since time of day comes from the system
// clock. A reload of 65535 (or 0) stops the thread: at the normal rate nothing
// of the programs' runs.
//
// Contexts: the handlers run on the keyer thread, one at a time, each with the
// keyer lock held ("timer interrupt held off"). Foreground code that changes
// state shared with the handlers takes the same lock for exactly that change,
// and does no waiting, allocation or file access while it holds it.
#pragma once

#include <cstdint>
#include <string>

namespace timer {

using Handler = void (*)();

// The 256 interrupt vectors as far as the programs read and set them. An empty
// vector (nullptr) stands for address 0000:0000.
Handler GetVector(std::uint8_t n);
void SetVector(std::uint8_t n, Handler handler);
void RaiseInterrupt(std::uint8_t n);  // runs the vector's handler, if any
void ResetVectors();                  // program start: 08h = BiosTimerTick, 1Ch = an empty handler

// What the BIOS's timer handler does: raise 1Ch.
void BiosTimerTick();

// Port 40h: the reload value, low byte then high byte.
void WriteReloadByte(std::uint8_t value);
std::uint16_t Reload();

// The keyer lock.
void Lock();
void Unlock();
class Guard {
 public:
  Guard() { Lock(); }
  ~Guard() { Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// While the test returns true (asked with the lock held), the keyer ticks
// have nothing to do, and the thread may sleep until the next tick that calls
// the BIOS handler; ticks stay on the same grid. Foreground writers call
// Kick() after a change that gives the ticks work again.
void SetIdleTest(bool (*idle)());
void Kick();

// How the ticks are driven: by the thread in real time (programs), or one by
// one from a test (FireTicks). Manual is the default until SetRealTime(true).
void SetRealTime(bool on);
void FireTicks(int count);  // manual mode: raise 08h count times, each under the lock

// Stops the thread (exit path); safe to call when it never ran.
void Stop();

// One line saying which scheduling the thread got ("real-time priority" or
// "normal priority (...)"); empty before the thread first ran.
std::string PriorityNote();

}  // namespace timer
