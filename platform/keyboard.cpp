// The keyboard buffer of DOS key codes; see keyboard.h. Foreground only.
#include "platform/keyboard.h"

#include <deque>

namespace keyboard {

namespace {
struct Buffer {
  std::deque<key::Code> queue;
  bool has_scan = false;  // the second half of an extended key is pending
  std::uint8_t scan = 0;
};
Buffer g_buffer;
}  // namespace

void Push(key::Code code) { g_buffer.queue.push_back(code); }
bool Empty() { return g_buffer.queue.empty(); }

key::Code Pop() {
  if (g_buffer.queue.empty()) return 0;
  const key::Code c = g_buffer.queue.front();
  g_buffer.queue.pop_front();
  return c;
}

void Clear() { g_buffer = {}; }

bool HasPendingScan() { return g_buffer.has_scan; }
void SetPendingScan(std::uint8_t scan) {
  g_buffer.has_scan = true;
  g_buffer.scan = scan;
}
std::uint8_t TakePendingScan() {
  g_buffer.has_scan = false;
  return g_buffer.scan;
}

}  // namespace keyboard
