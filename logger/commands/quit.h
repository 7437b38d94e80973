// The quit dialog and the quit sequence, the regular end of the logger. The
// sequence, in order: the keyer stops sending and puts the key line up, the
// keyer's timer is removed, the screen is restored and cleared, then the
// parameter file and the log are written (atomically), the slots released,
// the call database rewritten when it changed, and the program ends with exit
// code 0 through the exit path.
//
// The same saving steps (parameter file, log, database) are registered with
// the exit path, so a terminating signal saves them too (after the terminal
// is restored). A step that fails does not stop the others; what failed is
// printed as the program ends, and QSOs that are still not on disk give exit
// code 1. With QSOs not on disk the quit question says so first.
//
// Callers: the entry loop (Alt-X, code 254) and the word QUIT (QuitDialog);
// the start-up (RegisterSaveSteps, once the contest is loaded). Foreground.
#pragma once

#include <string>

// The steps of the keyer and the call database that the sequence runs, in
// this order. The program's are KeyerQuitSteps(); a test gives its own to
// see the order against the files written.
class QuitSteps {
 public:
  virtual void AbortSending() = 0;             // key line up, tone off, buffer emptied
  virtual void ReleaseKeyLines() = 0;          // parallel, then serial lines released
  virtual void RemoveKeyer() = 0;              // the keyer's timer put back
  virtual std::string SaveCallDatabase() = 0;  // only when entries were added; "" or what failed

 protected:
  ~QuitSteps() = default;
};
QuitSteps& KeyerQuitSteps();

// Asks "Are you sure ?"; Y, y or Enter runs the quit sequence (no return);
// any other key returns with the call field of the entry line blanked.
void QuitDialog(QuitSteps& steps = KeyerQuitSteps());
[[noreturn]] void QuitSequence(QuitSteps& steps = KeyerQuitSteps());

// Registers the saving steps with the exit path. Until then a signal saves
// nothing (the contest is not loaded yet).
void RegisterSaveSteps();
