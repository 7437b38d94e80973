// A serial line used only for its DTR and RTS outputs (the keying interface).
//
// Open() is called from the foreground at program start; SetLines() where
// PortOut runs (the keyer thread with the keyer lock held, or the
// foreground); LinesDown() from a signal handler (async-signal-safe: one ioctl).
#pragma once

#include <cstdint>
#include <string>

namespace serialline {

// Opens a tty for its modem-control lines and clears DTR and RTS at once (the
// open itself raises DTR on most drivers). HUPCL is set, so the kernel drops
// both lines when the process ends in any way. Returns the fd, or -1 with a
// one-line *why ("cannot be opened: Permission denied (add yourself to the
// dialout group)", "does not answer the modem-control request").
int Open(const std::string& path, std::string* why, int* error = nullptr);  // *error: the errno

// Brings DTR (bit 0) and RTS (bit 1) of a modem control register value to
// the line. `applied` is what the line has now; only changed lines are sent.
// Returns 0 or the errno of the failed request.
int SetLines(int fd, std::uint8_t applied, std::uint8_t wanted);

void LinesDown(int fd);  // async-signal-safe
void Close(int fd);

// A serial line for data (a keyer that takes text): raw bytes, 8 data bits,
// no parity, two stop bits, no flow control, at baud (1200, 9600, ...);
// non-blocking. Returns the fd, or -1 with a one-line *why. Close it with
// CloseData, which gives the output at most wait_ms to drain.
int OpenData(const std::string& path, int baud, std::string* why);
void CloseData(int fd, int wait_ms);

}  // namespace serialline
