// Test-only LD_PRELOAD shim that turns a pseudo-terminal into a serial line
// with modem-control lines, and records every request on them from outside
// the logger (used by keyer_serial.sh; never built into the programs).
//
// The device is named by MODEMSHIM_DEVICE (a path, matched against the fd's
// /proc/self/fd link); TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC on it are
// answered here from a kept DTR/RTS state, every other request goes to the
// real ioctl. A pty has no modem lines of its own, so this is the device.
// When the logger first touches the device, DTR and RTS are taken as up, as
// most drivers raise them on open: the logger must clear them itself.
//
// MODEMSHIM_LOG receives one line per request on the device:
//   "<CLOCK_MONOTONIC ns> <DTR 0/1> <RTS 0/1> <OPEN|GET|SET|BIS|BIC>"
// (the state after the request), and one line for each read() of the
// terminal (fd 0) that returns a lone Esc byte: "<ns> - - ESC".
//
// ioctl runs on the logger's keyer thread and in its foreground: the state
// is kept under a mutex, and lines go out with one write() to an fd opened
// at load (O_APPEND), no stdio.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

static int (*real_ioctl)(int, unsigned long, ...);
static ssize_t (*real_read)(int, void*, size_t);
static int log_fd = -1;
static char device[512];
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static int lines;           // TIOCM_DTR | TIOCM_RTS as they stand
static int opened_fd = -1;  // the fd the device was first seen on

__attribute__((constructor)) static void shim_init(void) {
  real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  real_read = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  const char* dev = getenv("MODEMSHIM_DEVICE");
  const char* log = getenv("MODEMSHIM_LOG");
  if (dev) snprintf(device, sizeof device, "%s", dev);
  if (log) log_fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void log_line(long long ns, const char* dtr, const char* rts, const char* what) {
  if (log_fd < 0) return;
  char buf[96];
  const int n = snprintf(buf, sizeof buf, "%lld %s %s %s\n", ns, dtr, rts, what);
  if (n > 0) (void)!write(log_fd, buf, (size_t)n);
}

static void log_state(long long ns, const char* what) {
  log_line(ns, (lines & TIOCM_DTR) ? "1" : "0", (lines & TIOCM_RTS) ? "1" : "0", what);
}

static int is_device(int fd) {
  if (!device[0]) return 0;
  char link[64], target[512];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  return strcmp(target, device) == 0;
}

static int modem_request(int fd, unsigned long request, int* arg) {
  const long long ns = now_ns();
  pthread_mutex_lock(&lock);
  if (fd != opened_fd) {
    opened_fd = fd;
    lines = TIOCM_DTR | TIOCM_RTS;
    log_state(ns, "OPEN");
  }
  const int mask = TIOCM_DTR | TIOCM_RTS;
  const char* what = "GET";
  switch (request) {
    case TIOCMGET:
      *arg = lines | TIOCM_CTS | TIOCM_DSR;
      break;
    case TIOCMSET:
      lines = *arg & mask;
      what = "SET";
      break;
    case TIOCMBIS:
      lines |= *arg & mask;
      what = "BIS";
      break;
    default:
      lines &= ~(*arg & mask);
      what = "BIC";
      break;
  }
  log_state(ns, what);
  pthread_mutex_unlock(&lock);
  return 0;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list ap;
  va_start(ap, request);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  const int modem = request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (modem && arg && is_device(fd)) return modem_request(fd, request, (int*)arg);
  return real_ioctl(fd, request, arg);
}

ssize_t read(int fd, void* buf, size_t count) {
  const ssize_t n = real_read(fd, buf, count);
  if (fd == 0 && n == 1 && ((const unsigned char*)buf)[0] == 0x1b) log_line(now_ns(), "-", "-", "ESC");
  return n;
}
