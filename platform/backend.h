// The seam between the emulated PC and what stands for its screen and
// keyboard: the terminal backend (ncursesw, the user's terminal) or the
// headless backend (tests). Exactly one is current; both are driven from the
// foreground only.
#pragma once

namespace platform {

class Backend {
 public:
  virtual ~Backend() = default;
  // Shows what changed in video memory since the last call, and the cursor.
  virtual void Present() = 0;
  // Waits up to timeout_ms (0 = only look, -1 = until something arrives) for
  // keys and pushes them into the keyboard buffer. May return early without a
  // key (a signal, a resize, the clock's redraw).
  virtual void WaitInput(int timeout_ms) = 0;
  // Gives the terminal back as it was found. Called once by the exit path;
  // must be safe to call again.
  virtual void Restore() = 0;
};

void SetBackend(Backend* backend);  // nullptr: a backend that does nothing
Backend& CurrentBackend();

}  // namespace platform
