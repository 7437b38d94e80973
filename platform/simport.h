// Simulated ports: a register that records every write with its monotonic
// timestamp, for tests, benchmarks and machines without keying hardware.
//
// Record() runs where PortOut runs (the keyer thread with the keyer lock held,
// or the foreground); it takes only this port's short lock and never
// allocates: the ring of changes is allocated when the port is made. When the
// ring is full the oldest writes are overwritten.
//
// A port made with a file (`sim:FILE` in the port file) also appends each
// change of value to that file as a line "<monotonic ns> <register value>"
// (decimal). The lines are written by a small writer thread about ten times a
// second and by Flush() (the exit path, tests), never by Record().
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ports.h"

namespace simport {

class SimPort {
 public:
  static constexpr std::size_t kCapacity = 1 << 16;

  // file empty: no file. A file that cannot be opened gives *note and no file.
  SimPort(std::uint8_t initial_value, const std::string& file, std::string* note);
  ~SimPort();
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;

  void Record(std::int64_t monotonic_ns, std::uint8_t value) noexcept;
  std::vector<ports::Change> Recorded() const;
  void Clear();
  // Appends the changes not yet written to the file; returns false (and sets
  // *error once) when the file could not be written.
  bool Flush(std::string* error = nullptr);

 private:
  mutable std::mutex ring_lock_;
  std::vector<ports::Change> ring_;
  std::uint64_t next_seq_ = 0;  // sequence number of the next write

  std::mutex file_lock_;
  int fd_ = -1;
  std::string file_;
  std::uint64_t written_seq_ = 0;  // writes before this one were looked at (overwritten ones are skipped)
  int last_file_value_;
  bool failed_ = false;
};

// The writer thread that flushes the given ports' files; Stop flushes once more.
void StartFileWriter(std::vector<SimPort*> ports);
void StopFileWriter();

}  // namespace simport
