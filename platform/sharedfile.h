// A side file that two programs may update at the same time (two label
// printers on one log): while it is open this process holds a lock on it
// (flock on the file itself, exclusive for writing, shared for reading), so
// one program's change is never lost to the other's. The lock waits a short
// while for the other holder, who only holds it for a write.
//
// Names are found and written as dosfile.h says (the current directory, case
// ignored, links followed, the write gate before anything is written).
// Changes are made in place and flushed to disk before they return: the tail
// of the file is replaced (an append is the tail after the last byte), and a
// change that fails part way (disk full, a file size limit, a device gone)
// puts the file back as it was. Nothing here ends the program.
//
// Foreground only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

namespace platform {

class SharedFile {
 public:
  // How long Open waits for another program's lock.
  static constexpr int kLockWaitMs = 10000;

  SharedFile() = default;
  ~SharedFile() { Close(); }
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;

  // For changes: the file is created when missing (through the write gate).
  std::optional<FileFailure> OpenForUpdate(std::string_view name, SourceLoc where = SourceLoc::current());
  // For reading an existing regular file (error 2 when there is none).
  std::optional<FileFailure> OpenForReading(std::string_view name, SourceLoc where = SourceLoc::current());

  std::uint64_t Size() const;
  // count bytes from offset (fewer at the end of the file), read in one go.
  std::optional<FileFailure> Read(std::uint64_t offset, std::size_t count, std::string& bytes);
  std::optional<FileFailure> ReadAll(std::string& bytes) { return Read(0, Size(), bytes); }
  // An existing file opened for reading, read whole and closed again.
  static std::optional<FileFailure> ReadWhole(std::string_view name, std::string& bytes,
                                              SourceLoc where = SourceLoc::current());
  // Replaces the bytes from offset (at most Size()) to the end by bytes and
  // flushes them to disk; on a failure the file is as it was before.
  std::optional<FileFailure> ReplaceTail(std::uint64_t offset, std::string_view bytes);
  std::optional<FileFailure> Append(std::string_view bytes) { return ReplaceTail(Size(), bytes); }

  // Gives the lock back.
  void Close();
  bool IsOpen() const { return read_fd_ >= 0 || handle_.is_open(); }

 private:
  std::optional<FileFailure> Lock(bool exclusive);
  int Fd() const { return read_fd_ >= 0 ? read_fd_ : handle_.fd(); }

  dosfile_detail::Handle handle_;  // for changes
  int read_fd_ = -1;               // for reading
};

}  // namespace platform
