// The exclusive file lock; see filelock.h.
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {

namespace {

long ReadHolder(int fd) {
  char buf[32] = {};
  const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  if (n <= 0) return 0;
  long pid = 0;
  std::from_chars(buf, buf + n, pid);
  return pid;
}

}  // namespace

FileLock::Result FileLock::Take(std::string_view name) {
  Release();
  holder_ = 0;
  problem_.clear();
  const std::string path(name);
  if (path.empty() || path.find('/') != std::string::npos) {
    problem_ = "not a plain file name";
    return Result::kFailed;
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    problem_ = std::strerror(errno);
    return Result::kFailed;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK)
      holder_ = ReadHolder(fd);
    else
      problem_ = std::strerror(err);
    close(fd);
    return err == EWOULDBLOCK ? Result::kHeld : Result::kFailed;
  }
  fd_ = fd;
  const std::string pid = std::to_string(getpid()) + "\n";
  // The number is only a courtesy for the message of a refused start; the lock works without it.
  if (ftruncate(fd_, 0) == 0) [[maybe_unused]]
    ssize_t n = pwrite(fd_, pid.data(), pid.size(), 0);
  return Result::kTaken;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // The number goes first, so a later refused start never names a process that ended.
  [[maybe_unused]] int t = ftruncate(fd_, 0);
  close(fd_);
  fd_ = -1;
}

}  // namespace platform
