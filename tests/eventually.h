// Waiting in a test for what another thread or process does: ends as soon
// as the condition holds, or fails at a deadline that covers a busy machine.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace testtools {

// Waits up to timeout for done() to become true.
inline bool Eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

}  // namespace testtools
