// Parallel ports through ppdev (see parallelport.h).
#include "platform/parallelport.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace parallelport {

// On failure *control stays untouched and no descriptor is left open.
int Open(const std::string& path, std::uint8_t* control, std::string* why) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    *why = std::string("cannot be opened: ") + std::strerror(errno) +
           (errno == EACCES ? " (add yourself to the lp group)" : "");
    return -1;
  }
  if (ioctl(fd, PPCLAIM) != 0) {
    *why = std::string("cannot be claimed: ") + std::strerror(errno);
    // *why is built before this call, which can change errno.
    close(fd);
    return -1;
  }
  unsigned char reg = 0;
  // If the register cannot be read, start with select-in and init set, strobe and auto-feed clear.
  if (ioctl(fd, PPRCONTROL, &reg) != 0) reg = 0x0C;
  // Drops bits above 3 and forces key up: a read of 0xC4 becomes 0x0C.
  reg = static_cast<unsigned char>((reg & 0x0F) | kKeyUpBit);
  if (WriteControl(fd, reg) != 0) {
    *why = std::string("does not take control-register writes: ") + std::strerror(errno);
    ioctl(fd, PPRELEASE);
    close(fd);
    return -1;
  }
  *control = reg;
  return fd;
}

int WriteControl(int fd, std::uint8_t value) {
  unsigned char reg = value;
  return ioctl(fd, PPWCONTROL, &reg) == 0 ? 0 : errno;
}

void Close(int fd, std::uint8_t control) {
  if (fd < 0) return;
  control = static_cast<std::uint8_t>(control | kKeyUpBit);
  // Key up goes out alone first, so strobe changes only once the key is already up.
  WriteControl(fd, control);
  WriteControl(fd, static_cast<std::uint8_t>(control | kStrobeBit));
  ioctl(fd, PPRELEASE);
  close(fd);
}

}  // namespace parallelport
