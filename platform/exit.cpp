// The one exit path: the machine released in order, the saving steps of a
// signal, the signal and crash handlers; see exit.h.
#include "platform/exit.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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
bool g_throws = false;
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

void SetSaveSteps(ExitStep steps) { g_save_steps = steps; }
void SetEmergencyRestore(ExitStep restore) { g_emergency_restore = restore; }
void SetExitThrows(bool on) { g_throws = on; }

void ExitProgram(int code, std::string_view message) {
  if (!g_exiting) {
    g_exiting = true;
    ReleaseMachine();
    g_exiting = false;
  }
  ReleaseFileLocks();
  if (g_throws) throw ProgramEnded{code, std::string(message)};
  if (!message.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(nullptr);
  std::exit(code);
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
  if (g_throws) throw ProgramEnded{128 + signo, "ended by signal"};
  std::fflush(nullptr);
  std::exit(128 + signo);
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
