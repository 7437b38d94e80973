// Placeholder until the ALSA sidetone lands: records only.
#include "platform/sidetone.h"

#include <mutex>

#include "platform/sysclock.h"

namespace sidetone {
namespace {
std::mutex g_mu;
std::vector<Change> g_changes;
int g_hz = 0;
void Set(int hz) {
  std::lock_guard<std::mutex> l(g_mu);
  if (hz == g_hz) return;
  g_hz = hz;
  g_changes.push_back({sysclock::MonotonicNs(), hz});
}
}  // namespace
void On(int hz) { Set(hz); }
void Off() { Set(0); }
void Shutdown() {}
void UseRecorder(bool) {}
std::vector<Change> Recorded() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_changes;
}
void ClearRecorded() {
  std::lock_guard<std::mutex> l(g_mu);
  g_changes.clear();
}
int CurrentHz() {
  std::lock_guard<std::mutex> l(g_mu);
  return g_hz;
}
}  // namespace sidetone
