// The interrupt vectors, the port 40h latch, the keyer lock and the keyer
// thread that raises 08h on the tick grid (design in timer.h).
//
// Contexts: vectors, the latch, SetRealTime and Stop are foreground calls.
// The grid state (next tick, tick counters, idle sleep) is owned by the keyer
// lock: the thread raises ticks, the thread and the foreground's Lock() count
// quiet ones, only with the lock held. The thread sleeps on a futex word with an absolute
// CLOCK_MONOTONIC deadline (the same high-resolution timer clock_nanosleep
// with TIMER_ABSTIME uses) so that Kick() and Stop() can wake it early.
#include "platform/timer.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/memlock.h"
#include "platform/monotonic.h"
#include "platform/rtkit.h"
#include "platform/sysclock.h"

namespace timer {

platform::PiMutex keyer_lock;

namespace {

constexpr std::int64_t kPitHz = 1'193'182;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kMaxLateTicks = 3;  // due ticks raised in a row; beyond that they are missed
constexpr int kFifoPriority = 50;
// The keyer thread's stack: small, and written and locked in full before the
// first tick. The free part is written with a pattern, so that the deepest
// byte the thread changed shows afterwards how much of it was used.
constexpr std::size_t kStackBytes = 32 * 1024;
constexpr unsigned char kStackPaint = 0xA5;
constexpr std::size_t kPaintGap = 256;  // left below the painting frame for memset's own call
static_assert(kMaxLateTicks >= 1, "the latest due tick is always raised");

// ---- vectors -------------------------------------------------------------

std::array<std::atomic<Handler>, 256> g_vectors{};
void EmptyHandler() {}

// ---- port 40h (foreground only) -----------------------------------------

// The reload is apart from the latch: an atomic any thread may read.
std::atomic<std::uint16_t> g_reload{0};
struct Latch {
  bool high_byte_next = false;
  std::uint8_t low_byte = 0;
};
Latch g_latch;

bool IsNormalRate(std::uint16_t reload) { return reload == 0 || reload == 0xFFFF; }

// ---- grid state: only with the keyer lock held --------------------------

struct Grid {
  std::int64_t start_ns = 0;
  std::int64_t reload = 0;
};

struct GridState {
  Grid grid;
  std::int64_t next = 1;  // grid number of the next tick to raise
  std::int64_t tick_index = 0;
  std::int64_t tick_deadline = 0;
  std::uint64_t raised = 0;
  std::uint64_t missed = 0;
  std::int64_t (*quiet)() = nullptr;
  void (*skip)(std::int64_t) = nullptr;
  // While the thread sleeps past quiet ticks: the grid number it wakes for.
  bool idle_sleeping = false;
  std::int64_t wake_index = 0;
  bool force_wake = false;
};
GridState g_ticks GUARDED_BY(keyer_lock);

// ---- thread state (foreground, except the atomics) ----------------------

struct ThreadState {
  pthread_t thread{};
  bool running = false;
  bool realtime_mode = false;
  PriorityWays ways = PriorityWays::kAny;
  bool granted = false;
  std::string note;
};
ThreadState g_keyer;
// Shared with the running thread, so apart from its state: a reset stores
// their start values only once the thread is joined.
std::atomic<bool> g_stop{false};
std::atomic<std::uint32_t> g_wake_word{0};
std::atomic<int> g_tid{0};
std::atomic<std::uint64_t> g_wakeups{0};

// The running thread's stack: written by the thread before its first tick
// and at its end, read by the foreground only once the thread is joined.
struct Stack {
  unsigned char* low = nullptr;  // the lowest usable byte
  std::size_t size = 0;          // usable bytes, from low up
  std::size_t painted = 0;       // bytes from low up that hold the pattern at the start
};
Stack g_stack;
StackUse g_stack_use;  // the last ended thread's

// Grid point k, exact: start + floor(k * R * 1e9 / 1,193,182).
std::int64_t Deadline(std::int64_t k) REQUIRES(keyer_lock) {
  const __int128 ns = static_cast<__int128>(k) * g_ticks.grid.reload * kNsPerSecond / kPitHz;
  return g_ticks.grid.start_ns + static_cast<std::int64_t>(ns);
}

// The highest k whose grid point is at or before now (0: none yet).
std::int64_t DueIndex(std::int64_t now) REQUIRES(keyer_lock) {
  const std::int64_t elapsed = now - g_ticks.grid.start_ns;
  if (elapsed < 0) return 0;
  const __int128 step = static_cast<__int128>(g_ticks.grid.reload) * kNsPerSecond;
  return static_cast<std::int64_t>(((static_cast<__int128>(elapsed) + 1) * kPitHz - 1) / step);
}

void RaiseTick(std::int64_t index, std::int64_t deadline) REQUIRES(keyer_lock) {
  g_ticks.tick_index = index;
  g_ticks.tick_deadline = deadline;
  RaiseInterrupt(0x08);
  ++g_ticks.raised;
}

// At most a day of ticks ahead, so a grid deadline always fits.
constexpr std::int64_t kMaxQuietTicks = 24 * 3600 * 201;

std::int64_t QuietTicks() REQUIRES(keyer_lock) {
  return g_ticks.quiet && g_ticks.skip ? std::clamp<std::int64_t>(g_ticks.quiet(), 0, kMaxQuietTicks) : 0;
}

// Counts up to `limit` quiet ticks at once; how many it counted.
std::int64_t SkipQuiet(std::int64_t limit) REQUIRES(keyer_lock) {
  const std::int64_t n = std::min(QuietTicks(), limit);
  if (n <= 0) return 0;
  g_ticks.skip(n);
  g_ticks.raised += static_cast<std::uint64_t>(n);
  g_ticks.next += n;
  return n;
}

// Raises every tick due at now, in order, the quiet ones counted at once.
void RunDue(std::int64_t now) REQUIRES(keyer_lock) {
  const std::int64_t due = DueIndex(now);
  while (g_ticks.next <= due) {
    if (SkipQuiet(due - g_ticks.next + 1) > 0) continue;
    const std::int64_t pending = due - g_ticks.next + 1;
    if (pending > kMaxLateTicks) {
      g_ticks.missed += static_cast<std::uint64_t>(pending - 1);
      g_ticks.next = due;
    }
    RaiseTick(g_ticks.next, Deadline(g_ticks.next));
    ++g_ticks.next;
  }
}

// The foreground's catch-up during an idle sleep: the ticks whose grid points
// have passed, the quiet ones counted and the one the thread sleeps for
// raised, so a foreground section sees every tick before it. Work the thread
// did not plan for is left to the thread, which runs every tick again.
void CatchUp() REQUIRES(keyer_lock) {
  const std::int64_t due = DueIndex(monotonic::NowNs());
  while (g_ticks.next <= due) {
    if (SkipQuiet(due - g_ticks.next + 1) > 0) continue;
    if (g_ticks.next != g_ticks.wake_index) return;
    RaiseTick(g_ticks.next, Deadline(g_ticks.next));
    ++g_ticks.next;
  }
}

// The lock itself, without the idle catch-up of Lock().
void LockRaw() ACQUIRE(keyer_lock) { keyer_lock.lock(); }
void UnlockRaw() RELEASE(keyer_lock) { keyer_lock.unlock(); }

// ---- sleeping and waking --------------------------------------------------

long Futex(std::atomic<std::uint32_t>* word, int op, std::uint32_t value, const timespec* deadline) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, deadline, nullptr,
                 FUTEX_BITSET_MATCH_ANY);
}

// Sleeps until deadline_ns (absolute, monotonic) or until the wake word moves on from seen.
void SleepUntil(std::int64_t deadline_ns, std::uint32_t seen) {
  const timespec ts{static_cast<time_t>(deadline_ns / kNsPerSecond),
                    static_cast<long>(deadline_ns % kNsPerSecond)};
  while (g_wake_word.load(std::memory_order_acquire) == seen) {
    if (Futex(&g_wake_word, FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, seen, &ts) != 0 && errno != EINTR) return;
    if (monotonic::NowNs() >= deadline_ns) return;
  }
}

void WakeThread() {
  g_wake_word.fetch_add(1, std::memory_order_release);
  Futex(&g_wake_word, FUTEX_WAKE_PRIVATE, 1, nullptr);
}

// ---- the keyer thread -----------------------------------------------------

// Writes the pattern over the free stack below this frame and locks the whole
// stack, so every page of it is resident before the first tick.
[[gnu::noinline]] void PaintAndLockStack() {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &low, &size) == 0;
  pthread_attr_destroy(&attr);
  if (!known) return;
  g_stack = {static_cast<unsigned char*>(low), size, 0};
  if (!memlock::kSanitizerBuild) {
    unsigned char here = 0;
    const std::size_t free_bytes =
        reinterpret_cast<std::uintptr_t>(&here) - reinterpret_cast<std::uintptr_t>(low);
    if (free_bytes > kPaintGap) g_stack.painted = free_bytes - kPaintGap;
    std::memset(g_stack.low, kStackPaint, g_stack.painted);
    asm volatile("" : : "r"(g_stack.low) : "memory");  // keeps the writes
  }
  memlock::LockRange(g_stack.low, g_stack.size);
}

// How much of the stack the thread used: from its top down to the deepest
// byte that no longer holds the pattern.
void MeasureStack() {
  const unsigned char* p = g_stack.low;
  const unsigned char* painted_end = g_stack.low + g_stack.painted;
  while (p < painted_end && *p == kStackPaint) ++p;
  g_stack_use = {g_stack.size,
                 g_stack.painted == 0 ? 0 : static_cast<std::size_t>(g_stack.low + g_stack.size - p)};
}

void* ThreadMain(void*) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  prctl(PR_SET_NAME, "morlik-keyer", 0UL, 0UL, 0UL);
  PaintAndLockStack();
  g_tid.store(static_cast<int>(gettid()), std::memory_order_release);
  g_tid.notify_all();
  while (!g_stop.load(std::memory_order_acquire)) {
    const std::uint32_t seen = g_wake_word.load(std::memory_order_acquire);
    LockRaw();
    g_ticks.wake_index = g_ticks.next + QuietTicks();
    g_ticks.idle_sleeping = g_ticks.wake_index > g_ticks.next;
    const std::int64_t wake_at = Deadline(g_ticks.wake_index);
    UnlockRaw();
    SleepUntil(wake_at, seen);
    g_wakeups.fetch_add(1, std::memory_order_relaxed);
    if (g_stop.load(std::memory_order_acquire)) break;
    LockRaw();
    g_ticks.idle_sleeping = false;
    RunDue(monotonic::NowNs());
    UnlockRaw();
  }
  LockRaw();
  g_ticks.idle_sleeping = false;
  UnlockRaw();
  MeasureStack();
  return nullptr;
}

std::string AskPriority(pthread_t thread, int tid) {
  g_keyer.granted = false;
  if (g_keyer.ways == PriorityWays::kNone) return "keyer timer: normal priority (real-time not asked for)";
  std::string refused;
  if (g_keyer.ways != PriorityWays::kRealtimeKit) {
    sched_param param{};
    param.sched_priority = kFifoPriority;
    const int rc = pthread_setschedparam(thread, SCHED_FIFO, &param);
    if (rc == 0) {
      g_keyer.granted = true;
      return "keyer timer: real-time priority (SCHED_FIFO " + std::to_string(kFifoPriority) + ")";
    }
    refused = std::string("real-time refused: ") + std::strerror(rc);
  }
  if (g_keyer.ways != PriorityWays::kDirect) {
    const rtkit::Result r = rtkit::MakeThreadRealtime(tid, kFifoPriority);
    if (r.granted) {
      g_keyer.granted = true;
      return "keyer timer: real-time priority from RealtimeKit (SCHED_FIFO " + std::to_string(r.priority) +
             ")";
    }
    refused += (refused.empty() ? "" : "; ") + std::string("RealtimeKit: ") + r.why;
  }
  return "keyer timer: normal priority (" + refused + ")";
}

void StartThread(std::uint16_t reload) {
  LockRaw();
  g_ticks.grid = {monotonic::NowNs(), reload};
  g_ticks.next = 1;
  g_ticks.idle_sleeping = false;
  g_ticks.force_wake = false;
  UnlockRaw();
  g_stop.store(false, std::memory_order_release);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (!memlock::kSanitizerBuild) pthread_attr_setstacksize(&attr, kStackBytes);
  g_keyer.running = pthread_create(&g_keyer.thread, &attr, ThreadMain, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!g_keyer.running) {
    g_keyer.note = "keyer timer: the keyer thread cannot be started";
    return;
  }
  g_tid.wait(0, std::memory_order_acquire);  // KeyerThreadId() is valid once the reload is written
  g_keyer.note = AskPriority(g_keyer.thread, g_tid.load(std::memory_order_acquire));
}

void ApplyReload() {
  Stop();
  const std::uint16_t reload = g_reload.load();
  if (g_keyer.realtime_mode && !IsNormalRate(reload)) return StartThread(reload);
  // Manual ticks keep a grid too, on the program's clock, for TicksBefore.
  LockRaw();
  g_ticks.grid = {sysclock::MonotonicNs(), IsNormalRate(reload) ? 0 : reload};
  g_ticks.next = 1;
  UnlockRaw();
}

}  // namespace

// ---- vectors ----------------------------------------------------------------

Handler GetVector(std::uint8_t n) { return g_vectors[n].load(std::memory_order_acquire); }
void SetVector(std::uint8_t n, Handler handler) { g_vectors[n].store(handler, std::memory_order_release); }

void RaiseInterrupt(std::uint8_t n) {
  if (Handler h = GetVector(n)) h();
}

void Reset() {
  Stop();
  LockRaw();
  g_ticks = {};
  UnlockRaw();
  g_latch = {};
  g_reload.store(0);
  g_keyer = {};
  g_wakeups.store(0, std::memory_order_relaxed);
  g_stack = {};
  g_stack_use = {};
  ResetVectors();
}

void ResetVectors() {
  for (auto& v : g_vectors) v.store(nullptr, std::memory_order_release);
  SetVector(0x08, BiosTimerTick);
  SetVector(0x1C, EmptyHandler);
}

namespace {
// The table starts as the machine boots it: the BIOS's timer handler on 08h.
const bool g_vectors_booted = (ResetVectors(), true);
}  // namespace

void BiosTimerTick() { RaiseInterrupt(0x1C); }

// ---- port 40h -------------------------------------------------------------

void WriteReloadByte(std::uint8_t value) {
  if (!g_latch.high_byte_next) {
    g_latch.low_byte = value;
    g_latch.high_byte_next = true;
    return;
  }
  g_latch.high_byte_next = false;
  g_reload.store(static_cast<std::uint16_t>(g_latch.low_byte | value << 8));
  ApplyReload();
}

std::uint16_t Reload() { return g_reload.load(); }

// ---- the keyer lock -------------------------------------------------------

void Lock() {
  LockRaw();
  if (g_ticks.idle_sleeping) CatchUp();
}

bool TryLock() {
  if (!keyer_lock.try_lock()) return false;
  if (g_ticks.idle_sleeping) CatchUp();
  return true;
}

void Unlock() {
  bool wake = false;
  if (g_ticks.idle_sleeping && (g_ticks.force_wake || g_ticks.next + QuietTicks() < g_ticks.wake_index)) {
    g_ticks.idle_sleeping = false;  // the thread plans again from the next grid point
    wake = true;
  }
  g_ticks.force_wake = false;
  UnlockRaw();
  if (wake) WakeThread();
}

void SetIdleHooks(std::int64_t (*quiet)(), void (*skip)(std::int64_t n)) {
  Lock();
  g_ticks.quiet = quiet;
  g_ticks.skip = skip;
  g_ticks.force_wake = true;
  Unlock();
}

std::int64_t TicksBefore(std::int64_t ns) {
  if (g_ticks.grid.reload == 0) return 0;
  return std::max<std::int64_t>(DueIndex(ns - 1) - g_ticks.next + 1, 0);
}

void Kick() {
  Lock();
  g_ticks.force_wake = true;
  Unlock();
}

// ---- driving the ticks ----------------------------------------------------

void SetRealTime(bool on) {
  g_keyer.realtime_mode = on;
  if (on && !g_keyer.running && !IsNormalRate(g_reload.load())) StartThread(g_reload.load());
  if (!on) Stop();
}

void FireTicks(int count) {
  if (g_keyer.running) return;  // the thread owns the grid: a tick never runs twice
  for (int i = 0; i < count; ++i) {
    LockRaw();
    RaiseTick(g_ticks.next++, 0);
    UnlockRaw();
  }
}

std::int64_t FireQuietTicks(std::int64_t limit) {
  if (g_keyer.running) return 0;
  LockRaw();
  const std::int64_t n = SkipQuiet(limit);
  UnlockRaw();
  return n;
}

void Stop() {
  if (!g_keyer.running) return;
  Lock();  // raises the idle ticks already due, as any foreground section would
  g_ticks.idle_sleeping = false;
  g_stop.store(true, std::memory_order_release);
  UnlockRaw();
  WakeThread();
  pthread_join(g_keyer.thread, nullptr);
  g_keyer.running = false;
  g_stop.store(false, std::memory_order_release);
  g_tid.store(0, std::memory_order_release);
}

void AskRealTimePriority(PriorityWays ways) { g_keyer.ways = ways; }
bool RealTimeGranted() { return g_keyer.granted; }

std::int64_t TickIndex() { return g_ticks.tick_index; }
std::int64_t TickDeadlineNs() { return g_ticks.tick_deadline; }

TickStats Stats() {
  LockRaw();
  TickStats s{g_ticks.raised, g_ticks.missed, g_wakeups.load(std::memory_order_relaxed)};
  UnlockRaw();
  return s;
}

StackUse LastStackUse() { return g_stack_use; }

int KeyerThreadId() { return g_tid.load(std::memory_order_acquire); }

std::string PriorityNote() { return g_keyer.note; }

}  // namespace timer
