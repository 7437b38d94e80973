// Placeholder until the keyer thread lands: manual ticks only.
#include "platform/timer.h"

#include <mutex>

namespace timer {
namespace {
Handler g_vectors[256] = {};
std::mutex g_lock;
std::uint16_t g_reload = 0;
void EmptyHandler() {}
}  // namespace

Handler GetVector(std::uint8_t n) { return g_vectors[n]; }
void SetVector(std::uint8_t n, Handler handler) { g_vectors[n] = handler; }
void RaiseInterrupt(std::uint8_t n) {
  if (g_vectors[n]) g_vectors[n]();
}
void ResetVectors() {
  for (auto& v : g_vectors) v = nullptr;
  g_vectors[0x08] = BiosTimerTick;
  g_vectors[0x1C] = EmptyHandler;
}
void BiosTimerTick() { RaiseInterrupt(0x1C); }
void WriteReloadByte(std::uint8_t value) { g_reload = static_cast<std::uint16_t>((g_reload >> 8) | value << 8); }
std::uint16_t Reload() { return g_reload; }
void Lock() { g_lock.lock(); }
void Unlock() { g_lock.unlock(); }
void SetIdleTest(bool (*)()) {}
void Kick() {}
void SetRealTime(bool) {}
void FireTicks(int count) {
  for (int i = 0; i < count; ++i) {
    Guard guard;
    RaiseInterrupt(0x08);
  }
}
void Stop() {}
std::string PriorityNote() { return {}; }
}  // namespace timer
