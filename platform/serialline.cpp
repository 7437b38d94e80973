// Serial lines through the tty modem-control ioctls (see serialline.h).
#include "platform/serialline.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace serialline {

namespace {

constexpr std::uint8_t kDtrBit = 0x01;
constexpr std::uint8_t kRtsBit = 0x02;

// "Permission denied (add yourself to the dialout group)".
std::string OpenError(const std::string& path, int err) {
  // The group hint needs both a permission error and a path that stat can read; in other cases the
  // plain system text is returned. A device owned by group 0 gets no hint, so nobody is told to
  // join root's group.
  std::string text = std::string("cannot be opened: ") + std::strerror(err);
  struct stat st {};
  if (err != EACCES || stat(path.c_str(), &st) != 0) return text;
  char buf[1024];
  group grp{};
  group* found = nullptr;
  if (getgrgid_r(st.st_gid, &grp, buf, sizeof buf, &found) == 0 && found && st.st_gid != 0)
    text += std::string(" (add yourself to the ") + found->gr_name + " group)";
  return text;
}

// Register bits other than 0 and 1 are dropped: 0x0B gives the same lines as 0x03.
int ModemBits(std::uint8_t mcr) {
  return ((mcr & kDtrBit) ? TIOCM_DTR : 0) | ((mcr & kRtsBit) ? TIOCM_RTS : 0);
}

}  // namespace

int Open(const std::string& path, std::string* why, int* error) {
  // O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the tty from becoming
  // the controlling terminal.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    *why = OpenError(path, errno);
    return -1;
  }
  int lines = TIOCM_DTR | TIOCM_RTS;
  int status = 0;
  // Both lines go down before anything else is tried. The answers also show that the path has
  // modem lines; a regular file fails here.
  if (ioctl(fd, TIOCMBIC, &lines) != 0 || ioctl(fd, TIOCMGET, &status) != 0) {
    if (error) *error = errno;
    *why = std::string("does not answer the modem-control request: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    tio.c_cflag |= HUPCL | CLOCAL;
    tcsetattr(fd, TCSANOW, &tio);
  }
  return fd;
}

int SetLines(int fd, std::uint8_t applied, std::uint8_t wanted) {
  // With applied 0x01 and wanted 0x02, down is DTR and up is RTS. Equal values send no request. If
  // raising fails, the lowering has already taken effect.
  const int have = ModemBits(applied);
  const int want = ModemBits(wanted);
  // Lines going down first: a key is never down longer than asked.
  int down = have & ~want;
  int up = want & ~have;
  if (down && ioctl(fd, TIOCMBIC, &down) != 0) return errno;
  if (up && ioctl(fd, TIOCMBIS, &up) != 0) return errno;
  return 0;
}

void LinesDown(int fd) {
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &lines);
}

void Close(int fd) {
  if (fd < 0) return;
  // HUPCL acts at the last close of the tty, so the lines are lowered here even if another
  // descriptor stays open.
  LinesDown(fd);
  close(fd);
}

int OpenData(const std::string& path, int baud, std::string* why) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = OpenError(path, errno);
    return -1;
  }
  termios tio{};
  // Any baud other than 4800, 9600 and 19200 selects B1200.
  const speed_t speed = baud == 9600 ? B9600 : baud == 19200 ? B19200 : baud == 4800 ? B4800 : B1200;
  if (!isatty(fd) || tcgetattr(fd, &tio) != 0) {
    *why = "is not a serial line";
    close(fd);
    return -1;
  }
  // This gives 8 data bits and must come before the flags below, which build on it.
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD | CSTOPB | HUPCL;
  tio.c_cflag &= ~(PARENB | CRTSCTS);
  // With both at 0, a read returns at once with whatever has arrived.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    *why = std::string("refuses the line settings: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  tcflush(fd, TCIOFLUSH);
  return fd;
}

void CloseData(int fd, int wait_ms) {
  if (fd < 0) return;
  // A device that stopped taking bytes would hold close() for the driver's closing wait.
  for (int waited = 0; waited < wait_ms; waited += 5) {
    // The wait goes in 5 ms steps: a wait_ms of 12 allows three sleeps. An empty queue or a failed
    // query ends it early.
    int queued = 0;
    if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued == 0) break;
    usleep(5000);
  }
  tcflush(fd, TCOFLUSH);
  close(fd);
}

}  // namespace serialline
