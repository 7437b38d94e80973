// Simulated ports: a register that records every write with its monotonic
// timestamp, for tests, benchmarks and machines without keying hardware.
//
// Record() runs where PortOut runs (the keyer thread with the keyer lock held,
// or the foreground), one call at a time (the port's slot lock orders them).
// It takes no lock and never allocates: the ring of changes is allocated when
// the port is made, and readers copy from it without stopping the writer.
// When the ring is full the oldest writes are overwritten; a reader drops
// what was overwritten while it copied.
//
// A port made with a file (`sim:FILE` in the port file) also appends each
// change of value to that file as a line "<monotonic ns> <register value>"
// (decimal). The lines are written by a small writer thread at most about ten
// times a second while changes come, and by Flush() (the exit path, tests),
// never by Record(). With nothing to write the writer sleeps until the next
// change wakes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pimutex.h"
#include "platform/ports.h"

namespace simport {

class SimPort {
 public:
  // file empty: no file. A file that cannot be opened gives *note and no file.
  // capacity: the writes the ring keeps (at least 1).
  SimPort(std::uint8_t initial_value, const std::string& file, std::string* note, std::size_t capacity);
  ~SimPort();
  SimPort(const SimPort&) = delete;
  SimPort& operator=(const SimPort&) = delete;

  void Record(std::int64_t monotonic_ns, std::uint8_t value) noexcept;
  std::vector<ports::Change> Recorded() const;
  // Forgets what was recorded (the records only; the file keeps its lines).
  void Clear();
  // Appends the changes not yet written to the file; returns false (and sets
  // *error once) when the file could not be written.
  bool Flush(std::string* error = nullptr);
  // Whether changes wait to be written to the file.
  bool HasUnwritten();

 private:
  struct Entry {
    std::atomic<std::int64_t> monotonic_ns{0};
    std::atomic<std::uint8_t> value{0};
  };
  // The writes numbered from..to-1 that are still in the ring after copying.
  std::vector<ports::Change> Copy(std::uint64_t from, std::uint64_t to) const;

  static Entry* NewRing(std::size_t capacity);
  struct RingDeleter {
    std::size_t capacity;
    void operator()(Entry* ring) const noexcept;
  };
  const std::size_t capacity_;
  std::unique_ptr<Entry[], RingDeleter> ring_;
  std::atomic<std::uint64_t> next_seq_{0};     // writes complete before this sequence number
  std::atomic<std::uint64_t> claimed_seq_{0};  // writes begun before this one (the entry may be torn)
  std::atomic<std::uint64_t> cleared_seq_{0};  // Recorded() starts here (foreground)

  platform::PiMutex file_lock_;  // Flush against Flush; never taken by Record()
  int fd_ = -1;                  // set at construction only, so Record() reads it without the lock
  std::string file_;
  // Writes before this one were looked at (overwritten ones are skipped).
  std::uint64_t written_seq_ GUARDED_BY(file_lock_) = 0;
  int last_file_value_ GUARDED_BY(file_lock_);
  bool failed_ GUARDED_BY(file_lock_) = false;
};

// The writer thread that flushes the given ports' files; Stop flushes once more.
void StartFileWriter(std::vector<SimPort*> ports);
void StopFileWriter();

}  // namespace simport
