// The exclusive file lock; see filelock.h.
#include "platform/filelock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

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

// Whether the name still leads to the open file (a holder removes the file
// when it lets go, so a lock on a removed file locks nothing).
bool StillNamed(int dir, int fd, const std::string& name) {
  struct stat open_file {};
  struct stat named {};
  return fstat(fd, &open_file) == 0 && fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_file.st_ino == named.st_ino && open_file.st_dev == named.st_dev;
}

// The process the system's lock table names for an flock on the open file:
// lines "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END". 0 when none.
long LockTableHolder(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return 0;
  std::ifstream table("/proc/locks");
  std::string line;
  while (std::getline(table, line)) {
    char kind[16] = {}, type[16] = {};
    long pid = 0;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    if (std::sscanf(line.c_str() + colon + 1, " %15s %*s %15s %ld %x:%x:%llu", kind, type, &pid, &maj, &min,
                    &ino) != 6)
      continue;
    if (std::strcmp(kind, "FLOCK") == 0 && ino == st.st_ino && maj == major(st.st_dev) &&
        min == minor(st.st_dev) && pid > 0)
      return pid;
  }
  return 0;
}

// Never destroyed: a lock that is a static of another file may be released
// by its destructor after this file's statics are gone.
std::vector<FileLock*>& HeldLocks() {
  static auto* locks = new std::vector<FileLock*>;
  return *locks;
}

}  // namespace

void ReleaseFileLocks() {
  while (!HeldLocks().empty()) HeldLocks().back()->Release();
}

FileLock::Result FileLock::Take(std::string_view name, const std::string& folder) {
  Release();
  holder_ = 0;
  problem_.clear();
  const std::string path(name);
  if (path.empty() || path.find('/') != std::string::npos) {
    problem_ = "not a plain file name";
    return Result::kFailed;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int writer =
      dir < 0 ? -1 : openat(dir, path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  // The lock is held on a descriptor open for reading only: a file system
  // with no file open for writing can still be turned read-only (a stick
  // that fails), and the program then meets that at its next write.
  int fd = writer < 0 ? -1 : openat(dir, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  // Where an exclusive lock needs a descriptor open for writing (NFS), the writer holds it.
  if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EBADF) {
    close(fd);
    fd = dup(writer);
  } else if (fd >= 0) {
    flock(fd, LOCK_UN);
  }
  if (fd < 0) {
    problem_ = std::strerror(errno);
    if (writer >= 0) close(writer);
    if (dir >= 0) close(dir);
    return Result::kFailed;
  }
  int r;
  do {
    r = flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r == 0 && !StillNamed(dir, fd, path)) {
    // The holder removed the file between our open and our lock: try the name again.
    close(fd);
    close(writer);
    close(dir);
    return Take(name, folder);
  }
  if (r != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK)
      holder_ = ReadHolder(fd);
    else
      problem_ = std::strerror(err);
    close(fd);
    close(writer);
    close(dir);
    return err == EWOULDBLOCK ? Result::kHeld : Result::kFailed;
  }
  fd_ = fd;
  dir_fd_ = dir;
  path_ = path;
  own_file_ = true;
  HeldLocks().push_back(this);
  const std::string pid = std::to_string(getpid()) + "\n";
  // The number is only a courtesy for the message of a refused start; the lock works without it.
  if (ftruncate(writer, 0) == 0) [[maybe_unused]]
    ssize_t n = pwrite(writer, pid.data(), pid.size(), 0);
  close(writer);
  return Result::kTaken;
}

FileLock::Result FileLock::TakeOn(const std::string& path) {
  Release();
  holder_ = 0;
  problem_.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  struct stat st {};
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    problem_ = "not a regular file";
    return Result::kFailed;
  }
  int r = -1;
  if (fd >= 0) {
    do {
      r = flock(fd, LOCK_EX | LOCK_NB);
    } while (r != 0 && errno == EINTR);
  }
  if (fd >= 0 && r != 0 && errno == EBADF) {  // an exclusive lock needs a writer's descriptor (NFS)
    close(fd);
    fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
      do {
        r = flock(fd, LOCK_EX | LOCK_NB);
      } while (r != 0 && errno == EINTR);
    }
  }
  if (fd < 0 || r != 0) {
    const int err = errno;
    if (fd >= 0 && err == EWOULDBLOCK) holder_ = LockTableHolder(fd);
    if (err != EWOULDBLOCK) problem_ = std::strerror(err);
    if (fd >= 0) close(fd);
    return fd >= 0 && err == EWOULDBLOCK ? Result::kHeld : Result::kFailed;
  }
  fd_ = fd;
  own_file_ = false;
  HeldLocks().push_back(this);
  return Result::kTaken;
}

void FileLock::Release() {
  if (fd_ < 0) return;
  // Removed while still held, so the folder keeps no trace; a program that
  // opened it meanwhile finds its name gone and tries again.
  if (own_file_) unlinkat(dir_fd_, path_.c_str(), 0);  // in the folder where it was taken
  close(fd_);
  if (dir_fd_ >= 0) close(dir_fd_);
  fd_ = dir_fd_ = -1;
  auto& held = HeldLocks();
  held.erase(std::remove(held.begin(), held.end(), this), held.end());
}

}  // namespace platform
