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
// and does no waiting, allocation or file access while it holds it. A handler
// never takes the lock itself, and the foreground never calls Stop(),
// SetRealTime() or WriteReloadByte() while it holds the lock.
//
// The grid: tick k (k = 1, 2, ...) is due at start + k * R / 1,193,182 s,
// computed exactly in integers, so the rate never drifts. Each tick is raised
// once, in order, never before its grid point and never while another runs.
// When the thread wakes more than three ticks late (suspended, starved), it
// raises only the latest one and counts the others as missed: the keyer is
// never played back in a burst.
//
// Idle sleeping: the handlers say, through the quiet hook (lock held), how
// many of the next ticks have nothing to do but be counted; the thread sleeps
// past those to the first tick with work and counts the skipped ones in one
// step through the skip hook, which must do what that many raised ticks would
// (move the handlers' dividers and counters). The tick with work is raised on
// its grid point as ever, so the grid and its phase are unchanged. When the
// foreground takes the lock during such a sleep, Lock() first counts the
// skipped ticks whose grid points have passed (they happened before the
// foreground's change); Unlock() wakes the thread when the change leaves
// fewer quiet ticks than it sleeps past, so it plans again. Kick() wakes it in
// any case, for a change the quiet hook cannot see.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/pimutex.h"
#include "platform/threadsafety.h"

namespace timer {

extern platform::PiMutex keyer_lock;  // the keyer lock; see Lock() below

using Handler = void (*)();

// The 256 interrupt vectors as far as the programs read and set them. An empty
// vector (nullptr) stands for address 0000:0000.
Handler GetVector(std::uint8_t n);
void SetVector(std::uint8_t n, Handler handler);
void RaiseInterrupt(std::uint8_t n);  // runs the vector's handler, if any
void ResetVectors();                  // program start: 08h = BiosTimerTick, 1Ch = an empty handler

// What the BIOS's timer handler does: raise 1Ch.
void BiosTimerTick() REQUIRES(keyer_lock);

// Port 40h: the reload value, low byte then high byte.
void WriteReloadByte(std::uint8_t value);
std::uint16_t Reload();

// The keyer lock (priority-inheriting, so a foreground holder is not starved
// while the real-time thread waits for it). Data it guards is marked
// GUARDED_BY(timer::keyer_lock), functions that need it REQUIRES(timer::keyer_lock);
// the 08h handlers run with it held. Take it through Lock()/Guard only.
void Lock() ACQUIRE(keyer_lock);
void Unlock() RELEASE(keyer_lock);
bool TryLock() TRY_ACQUIRE(true, keyer_lock);  // true when taken (then Unlock() as usual)
class SCOPED_CAPABILITY Guard {
 public:
  Guard() ACQUIRE(keyer_lock) { Lock(); }
  ~Guard() RELEASE() { Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

// The idle hooks (see above): quiet() returns how many ticks from the next
// one on need not be raised (0: raise the next); skip(n) counts n of them, n
// never above what quiet() just returned. Both run with the lock held, on the
// keyer thread or in the foreground's Lock(). Without hooks every tick is raised.
void SetIdleHooks(std::int64_t (*quiet)(), void (*skip)(std::int64_t n)) EXCLUDES(keyer_lock);
void Kick() EXCLUDES(keyer_lock);

// For a quiet hook: how many ticks from the next one on lie before the
// monotonic time ns (sysclock's view), on the grid. Manual ticks have a grid
// too: it starts where the reload is written, on sysclock's clock, and tick k
// of it is the k-th FireTicks tick.
std::int64_t TicksBefore(std::int64_t ns) REQUIRES(keyer_lock);

// How the ticks are driven: by the thread in real time (programs), or one by
// one from a test (FireTicks). Manual is the default until SetRealTime(true).
void SetRealTime(bool on);
void FireTicks(int count);  // manual mode: raise 08h count times, each under the lock;
                            // nothing while the thread runs (a tick never runs twice)
// Manual mode: counts up to `limit` quiet ticks from the next one on at once,
// through the skip hook, as the idle thread sleeps past them; returns how many
// (0 while the thread runs).
std::int64_t FireQuietTicks(std::int64_t limit);

// Stops the thread (exit path); safe to call when it never ran.
void Stop();
// The timer as the machine boots it (tests): the thread stopped, the grid,
// the latch, the priority asked for and its note at their start values, the
// vectors reset.
void Reset();

// How the thread asks for real-time scheduling (SCHED_FIFO 50) when it
// starts: by itself (pthread_setschedparam, which needs CAP_SYS_NICE or an
// rtprio limit), then, when that is refused, from RealtimeKit over the system
// D-Bus. Benchmarks and tests pick one way, or none, to compare.
enum class PriorityWays { kAny, kDirect, kRealtimeKit, kNone };
void AskRealTimePriority(PriorityWays ways);
// Whether the running (or last) thread got real-time priority.
bool RealTimeGranted();

// Inside an 08h handler: the grid number of the tick being raised and its
// grid deadline on the monotonic clock (0 for manual ticks).
std::int64_t TickIndex() REQUIRES(keyer_lock);
std::int64_t TickDeadlineNs() REQUIRES(keyer_lock);

// Counters since the program started: ticks raised, grid points given up as
// missed (thread far behind), and wake-ups of the thread.
struct TickStats {
  std::uint64_t raised = 0;
  std::uint64_t missed = 0;
  std::uint64_t wakeups = 0;
};
TickStats Stats();

// The stack of the last keyer thread that ended: its usable bytes and the
// most of them it used, from the top down to the deepest byte it wrote (its
// thread-local data and its start at the top count as used). Zeros before a
// thread ended; used is 0 in sanitizer builds, whose default stack is not
// measured.
struct StackUse {
  std::size_t size = 0;
  std::size_t used = 0;
};
StackUse LastStackUse();

// Linux thread id of the running keyer thread; 0 when none runs.
int KeyerThreadId();

// One line saying which scheduling the thread got ("real-time priority" or
// "normal priority (...)"), such as "keyer timer: real-time priority
// (SCHED_FIFO 50)"; empty before the thread first ran.
std::string PriorityNote();

}  // namespace timer
