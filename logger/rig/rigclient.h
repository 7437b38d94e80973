// A TCP connection to the rig control daemon (hamlib's rigctld), speaking
// its plain command protocol: one command line out ("f\n", "m\n"), reply
// lines back. Every wait is bounded by a timeout and can be cut short from
// another thread through a cancel descriptor, so the thread that polls the
// rig never hangs and stops at once when asked.
//
// Used by the rig's poll thread only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rig {

enum class Outcome {
  kOk,
  kNoAnswer,   // nothing within the timeout
  kClosed,     // the daemon closed the connection (or the socket failed)
  kGarbage,    // a line too long, or bytes that are no text
  kCancelled,  // the cancel descriptor became readable
};

class RigConnection {
 public:
  explicit RigConnection(int cancel_fd) : cancel_fd_(cancel_fd) {}
  ~RigConnection() { Close(); }
  RigConnection(const RigConnection&) = delete;
  RigConnection& operator=(const RigConnection&) = delete;

  // Connects to host:port; false with the reason (for the note) on failure.
  bool Open(const std::string& host, int port, int timeout_ms, std::string* why);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  // Sends command (a newline is added) and reads up to max_lines reply
  // lines, stopping early after a line that is an error report.
  Outcome Query(std::string_view command, int max_lines, int timeout_ms, std::vector<std::string>* lines);

 private:
  Outcome WaitReadable(int timeout_ms);
  Outcome ReadLine(int timeout_ms, std::string* line);

  int cancel_fd_;
  int fd_ = -1;
  std::string buffer_;  // bytes read beyond the last whole line
};

}  // namespace rig
