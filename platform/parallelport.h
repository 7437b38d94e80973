// A parallel port used for its control register (the keying interface),
// through the kernel's ppdev driver (/dev/parportN).
//
// The value written is the PC's control register as the programs know it:
// bit 0 strobe, bit 1 auto-feed, bit 2 init, bit 3 select-in. The port's
// hardware inverts bits 0, 1 and 3 on their way to the connector, so with
// bit 3 set pin 17 (select-in) is low: key up; with bit 3 clear pin 17 is
// high: key down. ppdev passes the register value through unchanged; bits
// above 3 are not control lines and are dropped by the kernel.
//
// Open() and Close() run in the foreground; WriteControl() where PortOut
// runs; WriteControl() is also used from a signal handler (one ioctl).
#pragma once

#include <cstdint>
#include <string>

namespace parallelport {

constexpr std::uint8_t kKeyUpBit = 0x08;  // select-in
constexpr std::uint8_t kStrobeBit = 0x01;

// Opens and claims the port, reads its control register into *control and
// sets bit 3 there (key up) before anything else happens. Returns the fd, or
// -1 with a one-line *why.
int Open(const std::string& path, std::uint8_t* control, std::string* why);

// Returns 0 or the errno of the failed request.
int WriteControl(int fd, std::uint8_t value);

// Key up (bit 3, then bit 0 set), release the claim, close.
void Close(int fd, std::uint8_t control);

}  // namespace parallelport
