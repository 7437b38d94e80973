// The headless backend: scripted keys, a readable screen, the fake clock
// advanced by waits; see headless.h.
#include "platform/headless.h"

#include <atomic>
#include <deque>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/sidetone.h"
#include "platform/sysclock.h"
#include "platform/video.h"

namespace headless {

namespace {

// The fake clock; waits advance it instead of sleeping.
std::atomic<std::int64_t> g_mono{1'000'000'000};
// Set apart from g_mono, so a test can change the date without moving the due time of a scripted
// key.
std::atomic<std::int64_t> g_utc{0};
std::int64_t FakeMonotonicNs() { return g_mono.load(); }
std::int64_t FakeUtcNs() { return g_utc.load(); }
constexpr sysclock::Clock kFakeClock{FakeMonotonicNs, FakeUtcNs, AdvanceClockNs};

// The end of a run: control goes back to the test (Run).
void ThrowEnd(int code, std::string_view message) {
  // Reached from ExitProgram after the machine and the file locks are released. The message is
  // copied because the view may point into a frame that the throw unwinds.
  throw platform::ProgramEnded{code, std::string(message)};
}

struct ScriptKey {
  key::Code code;
  std::int64_t after_ns;  // < 0: handed out when the program waits
};

class HeadlessBackend final : public platform::Backend {
 public:
  void Present() override {}

  // Delivers at most one scripted key per call, and none while the buffer still holds one. A
  // timeout of 0 is a poll, a negative one waits without limit.
  void WaitInput(int timeout_ms) override {
    if (!keyboard::Empty()) return;
    if (script_.empty()) {
      if (timeout_ms == 0) return;
      if (timeout_ms > 0) {
        sysclock::SleepNs(static_cast<std::int64_t>(timeout_ms) * 1'000'000);
        return;
      }
      // Does not return, so front() below never meets an empty script.
      platform::ExitProgram(kScriptEnded, "key script ran out");
    }
    ScriptKey& next = script_.front();
    if (next.after_ns >= 0) {
      // The delay counts from when the key became the next one to come.
      if (due_ns_ < 0) due_ns_ = sysclock::MonotonicNs() + next.after_ns;
      const std::int64_t now = sysclock::MonotonicNs();
      if (now < due_ns_) {
        // The key stays in the script with its due time kept, so polling does not restart the
        // delay: a 50 ms key arrives at the first poll made 50 ms or more after the one that set
        // due_ns_.
        if (timeout_ms == 0) return;
        AdvanceClockNs(due_ns_ - now);
      }
    } else if (timeout_ms == 0) {
      return;
    }
    keyboard::Push(next.code);
    script_.pop_front();
    // Makes the next delayed key count from its own first wait, not from this key's due time.
    due_ns_ = -1;
  }

  void Restore() override {}

  std::deque<ScriptKey> script_;
  std::int64_t due_ns_ = -1;
};

HeadlessBackend g_backend;

}  // namespace

void Start(std::int64_t utc_ns) {
  sysclock::UseClock(&kFakeClock);
  SetClockUtcNs(utc_ns);
  platform::UseProcessEnd(ThrowEnd);
  platform::ResetMachine();
  sidetone::PlayInto(nullptr);
  sidetone::ClearRecorded();
  // The backend object outlives a run, so keys left by an earlier scenario would otherwise be
  // played into this one.
  g_backend.script_.clear();
  g_backend.due_ns_ = -1;
  platform::SetBackend(&g_backend);
}

void Stop() {
  platform::SetBackend(nullptr);
  sysclock::UseClock(sysclock::SystemClock());
  platform::UseProcessEnd(platform::SystemEnd);
}

void SetClockUtcNs(std::int64_t utc_ns) { g_utc = utc_ns; }

// Moves both clocks by the same step, so elapsed time and the date stay in agreement.
void AdvanceClockNs(std::int64_t ns) {
  g_mono += ns;
  g_utc += ns;
}

void PressKeys(std::initializer_list<key::Code> keys) {
  for (key::Code k : keys) g_backend.script_.push_back({k, -1});
}

// The cast through unsigned char keeps bytes above 127 ordinary keys: 0xE1 becomes 0x00E1, where a
// signed char would give 0xFFE1.
void Type(std::string_view text) {
  for (char c : text)
    g_backend.script_.push_back({static_cast<key::Code>(static_cast<unsigned char>(c)), -1});
}

void PressKeyAfterMs(int ms, key::Code code) {
  g_backend.script_.push_back({code, static_cast<std::int64_t>(ms) * 1'000'000});
}

std::size_t KeysLeft() { return g_backend.script_.size(); }

std::string Row(int row) { return Text(1, row, video::kCols); }

std::string Text(int col, int row, int length) {
  std::string out;
  // Stops at the right edge instead of running on: column 78 with length 10 gives 3 characters.
  for (int i = 0; i < length && col + i <= video::kCols; ++i)
    out.push_back(static_cast<char>(video::CharAt(col - 1 + i, row - 1)));
  return out;
}

std::uint8_t Char(int col, int row) { return video::CharAt(col - 1, row - 1); }
std::uint8_t Attr(int col, int row) { return video::AttrAt(col - 1, row - 1); }

std::string Dump() {
  std::string out;
  for (int r = 1; r <= video::kRows; ++r) {
    out += Row(r);
    out += '\n';
  }
  return out;
}

// Needs Start first, since its ThrowEnd is what turns the program's end into an exception.
// Exceptions of other types pass through to the caller.
platform::ProgramEnded Run(const std::function<void()>& body) {
  try {
    body();
  } catch (const platform::ProgramEnded& ended) {
    return ended;
  }
  return {0, "returned"};
}

}  // namespace headless
