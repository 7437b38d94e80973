// Side files shared by two programs; see sharedfile.h. Foreground only.
#include "platform/sharedfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/runerror.h"

namespace platform {

namespace {

constexpr int kLockStepMs = 10;

// A refusal brings its own error number and text; otherwise the number is derived from errno and
// the kind of operation.
FileFailure FailureOf(const dosfile_detail::StepFailure& f) {
  if (!f.refusal.empty())
    return FileFailure{f.refusal_error, std::string(f.operation), f.sys_errno, f.refusal};
  return FileFailure{DosErrorFor(f.sys_errno, f.kind), std::string(f.operation), f.sys_errno, {}};
}

// Reads errno, so it must run before any other call can change it.
FileFailure FailureNow(std::string_view operation, IoKind kind) {
  return FileFailure{DosErrorFor(errno, kind), std::string(operation), errno, {}};
}

// Continues after short writes and interruptions, and leaves the descriptor's file position alone.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A zero return sets no errno, so one is supplied for the FailureNow call that follows.
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

}  // namespace

std::optional<FileFailure> SharedFile::OpenForUpdate(std::string_view name, SourceLoc where) {
  // One object holds one file and one lock, so an earlier file is given up first, even if this
  // open then fails.
  Close();
  if (const auto failed = handle_.TryOpenOrCreate(name, where)) return FailureOf(*failed);
  return Lock(true);
}

std::optional<FileFailure> SharedFile::OpenForReading(std::string_view name, SourceLoc where) {
  Close();
  const std::optional<WritePlace> place = FileExists(name, where) ? WritePlaceOf(name, where) : std::nullopt;
  if (!place) return FileFailure{dos_error::kFileNotFound, "open", ENOENT, {}};
  const std::string path = place->folder + "/" + place->entry;
  // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the regular-file check below
  // then refuses it.
  read_fd_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (read_fd_ < 0) return FailureNow("open", IoKind::kOpen);
  struct stat st {};
  if (fstat(read_fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return FileFailure{dos_error::kAccessDenied, "open", 0, "it is no regular file"};
  }
  return Lock(false);
}

// The local object's destructor gives the lock back on every return. The contents of bytes count
// only when no failure is returned.
std::optional<FileFailure> SharedFile::ReadWhole(std::string_view name, std::string& bytes, SourceLoc where) {
  SharedFile file;
  std::optional<FileFailure> failed = file.OpenForReading(name, where);
  if (!failed) failed = file.ReadAll(bytes);
  return failed;
}

std::optional<FileFailure> SharedFile::Lock(bool exclusive) {
  // flock is polled without blocking because it has no timeout of its own. The count adds up
  // sleeps, not clock time: 10000 ms in steps of 10 makes up to 1000 sleeps, with a last try after
  // them.
  for (int waited = 0;; waited += kLockStepMs) {
    if (flock(Fd(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return std::nullopt;
    if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= kLockWaitMs) {
      // Saved first, because giving up the descriptors may change errno. A failed lock leaves the
      // object closed.
      const int error = errno;
      handle_.Abandon();
      if (read_fd_ >= 0) close(read_fd_);
      read_fd_ = -1;
      return FileFailure{dos_error::kAccessDenied, "lock", error,
                         error == EWOULDBLOCK ? "another program keeps it locked" : ""};
    }
    const timespec step{0, kLockStepMs * 1'000'000L};
    nanosleep(&step, nullptr);
  }
}

// Returns 0 for a closed file and a failed fstat as well as for an empty file.
std::uint64_t SharedFile::Size() const {
  struct stat st {};
  if (!IsOpen() || fstat(Fd(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

std::optional<FileFailure> SharedFile::Read(std::uint64_t offset, std::size_t count, std::string& bytes) {
  // The buffer is sized for the full request and cut to what came: asking for 100 bytes with 30
  // left gives 30, which is no failure.
  bytes.assign(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = pread(Fd(), bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailureNow("read", IoKind::kRead);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return std::nullopt;
}

// Needs OpenForUpdate, since it writes through handle_. The old tail is kept in memory for the way
// back. With size 100 and offset 80, 5 new bytes are written at 80 and the file is cut to 85; 30
// new bytes grow it to 110 without a cut.
std::optional<FileFailure> SharedFile::ReplaceTail(std::uint64_t offset, std::string_view bytes) {
  const std::uint64_t size = Size();
  // An offset past the end becomes an append, so no gap of zeros arises.
  if (offset > size) offset = size;
  std::string old_tail;
  if (auto failed = Read(offset, static_cast<std::size_t>(size - offset), old_tail)) return failed;
  const int fd = handle_.fd();
  const auto put_back = [&](std::string_view operation) {
    // The failure is recorded before the repair, whose own calls may change errno.
    FileFailure failure = FailureNow(operation, IoKind::kWrite);
    // Neither step needs room the file did not have.
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) WriteAllAt(fd, old_tail, static_cast<off_t>(offset));
    fdatasync(fd);
    return failure;
  };
  if (!WriteAllAt(fd, bytes, static_cast<off_t>(offset))) return put_back("write");
  if (offset + bytes.size() < size && ftruncate(fd, static_cast<off_t>(offset + bytes.size())) != 0)
    return put_back("write");
  // A failed flush counts as a failed change, so the old tail is restored here too.
  if (fdatasync(fd) != 0) return put_back("flush");
  return std::nullopt;
}

void SharedFile::Close() {
  if (read_fd_ >= 0) close(read_fd_);
  read_fd_ = -1;
  // A file opened for reading ends here: closing its descriptor has already dropped the shared
  // lock.
  if (!handle_.is_open()) return;
  // In place: nothing to rename; a new file's entry is flushed to disk. Closing drops the lock.
  const auto ignored = handle_.TryCommit();  // a failed directory flush: the bytes are on disk
  (void)ignored;
}

}  // namespace platform
