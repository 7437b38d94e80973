// The keyboard buffer of DOS key codes; see keyboard.h. Foreground only.
#include "platform/keyboard.h"

#include <deque>

namespace keyboard {

namespace {
std::deque<key::Code> g_queue;
bool g_has_scan = false;
std::uint8_t g_scan = 0;
}  // namespace

void Push(key::Code code) { g_queue.push_back(code); }
bool Empty() { return g_queue.empty(); }

key::Code Pop() {
  if (g_queue.empty()) return 0;
  const key::Code c = g_queue.front();
  g_queue.pop_front();
  return c;
}

void Clear() {
  g_queue.clear();
  g_has_scan = false;
}

bool HasPendingScan() { return g_has_scan; }
void SetPendingScan(std::uint8_t scan) {
  g_has_scan = true;
  g_scan = scan;
}
std::uint8_t TakePendingScan() {
  g_has_scan = false;
  return g_scan;
}

}  // namespace keyboard
