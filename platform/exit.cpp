// The one exit path: the machine released in order, the saving steps of a
// signal, the signal and crash handlers; see exit.h.
#include "platform/exit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/backend.h"
#include "platform/filelock.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/simport.h"
#include "platform/timer.h"

namespace platform {

namespace {
ExitStep g_save_steps = nullptr;
ExitStep g_emergency_restore = nullptr;
ProcessEnd g_end = SystemEnd;
bool g_exiting = false;
volatile sig_atomic_t g_signal = 0;
int g_wake_pipe[2] = {-1, -1};

void OpenWakePipe() {
  if (g_wake_pipe[0] >= 0) return;
  if (pipe2(g_wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wake_pipe[0] = g_wake_pipe[1] = -1;
}

void OnTerminate(int signo) {
  ports::EmergencyKeyUp();
  g_signal = signo;
  if (g_wake_pipe[1] >= 0) {
    const char b = 1;
    [[maybe_unused]] ssize_t n = write(g_wake_pipe[1], &b, 1);
  }
}

void OnCrash(int signo) {
  ports::EmergencyKeyUp();
  if (g_emergency_restore) g_emergency_restore();
  // With the default action back, the raised signal ends the process as an ordinary crash;
  // otherwise this handler would run again.
  signal(signo, SIG_DFL);
  raise(signo);
}

// The steps every end shares, in their order.
void ReleaseMachine() {
  ports::AllKeyLinesUp();
  sidetone::Off();
  timer::Stop();
  simport::StopFileWriter();  // the last key-line changes reach the sim files
  sidetone::Shutdown();
  CurrentBackend().Restore();
}
}  // namespace

std::string FitToColumns(std::string_view text, std::size_t width) {
  std::string out;
  if (width == 0) return std::string(text);
  for (;;) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (line.size() > width) {
      std::size_t cut = line.rfind(' ', width);
      std::size_t next = cut + 1;
      if (cut == std::string_view::npos || cut == 0) {
        cut = width;  // one word longer than the line
        next = width;
      }
      out.append(line.substr(0, cut));
      out += '\n';
      line.remove_prefix(next);
    }
    out.append(line);
    if (end == std::string_view::npos) return out;
    out += '\n';
    text.remove_prefix(end + 1);
  }
}

void SetSaveSteps(ExitStep steps) { g_save_steps = steps; }
void SetEmergencyRestore(ExitStep restore) { g_emergency_restore = restore; }

void SystemEnd(int code, std::string_view message) {
  if (!message.empty()) {
    // A long line would wrap in the middle of a word on an 80-column terminal.
    const std::string lines = FitToColumns(message);
    std::fprintf(stderr, "%s\n", lines.c_str());
  }
  std::fflush(nullptr);
  std::exit(code);
}

ProcessEnd UseProcessEnd(ProcessEnd end) { return std::exchange(g_end, end); }

void ExitProgram(int code, std::string_view message) {
  if (!g_exiting) {
    g_exiting = true;
    ReleaseMachine();
    g_exiting = false;
  }
  ReleaseFileLocks();
  g_end(code, message);
  SystemEnd(code, {});
}

void InstallSignalHandlers() {
  OpenWakePipe();
  struct sigaction sa {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() returns at once
  for (int s : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) sigaction(s, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTSTP, SIG_IGN);
  struct sigaction crash {};
  crash.sa_handler = OnCrash;
  sigemptyset(&crash.sa_mask);
  for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(s, &crash, nullptr);
}

void CheckSignals() {
  const int signo = g_signal;
  if (signo == 0) return;
  g_signal = 0;
  if (g_wake_pipe[0] >= 0) {
    char buf[16];
    while (read(g_wake_pipe[0], buf, sizeof buf) > 0) {
    }
  }
  ReleaseMachine();
  g_exiting = true;  // the machine is released; ExitProgram need not do it again
  if (g_save_steps) g_save_steps();
  g_exiting = false;
  ReleaseFileLocks();
  g_end(128 + signo, {});
  SystemEnd(128 + signo, {});
}

int SignalWakeFd() {
  OpenWakePipe();
  return g_wake_pipe[0];
}

void RequestTermination(int signo) {
  OpenWakePipe();
  OnTerminate(signo);
}

}  // namespace platform
