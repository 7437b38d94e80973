// An exclusive lock on a file of the current directory, held by this process
// until it releases it or ends: the kernel drops the lock with the process
// however it ends (kill -9 too), so a lock left by a dead program never
// blocks. The lock file is created when missing and holds the number of the
// process that holds it, so a refused program can say who has it; it is
// removed when the lock is released (the exit path releases every lock after
// the program's saving steps), so only a killed program leaves it behind.
//
// The lock is an flock() on the file's own open description: a second
// FileLock on the same file is refused even inside one process.
//
// Foreground only.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class FileLock {
 public:
  enum class Result {
    kTaken,   // this process holds the lock now
    kHeld,    // another program holds it; Holder() says which process
    kFailed,  // the lock file cannot be made or opened; Problem() says why
  };

  FileLock() = default;
  ~FileLock() { Release(); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Never blocks. A plain name in the current directory, or in folder (a
  // path) when one is given; a symbolic link is not followed (kFailed).
  Result Take(std::string_view name, const std::string& folder = ".");
  // The lock on an existing file itself (a path, links followed), so every
  // name that leads to it, hard links too, meets the same lock. The file is
  // opened for reading only and never created, written or removed; Holder()
  // is the holder the system's lock table names. kFailed where it is missing
  // or the file system keeps no such locks.
  Result TakeOn(const std::string& path);
  void Release();

  bool Held() const { return fd_ >= 0; }
  // The process that holds the lock (kHeld), 0 when it has not written its number yet.
  long Holder() const { return holder_; }
  const std::string& Problem() const { return problem_; }

 private:
  int fd_ = -1;
  int dir_fd_ = -1;  // the folder of the lock file
  std::string path_;
  bool own_file_ = false;  // TakeOn: the file is not the lock's to remove
  long holder_ = 0;
  std::string problem_;
};

// Releases every lock this process holds (the exit path, as its last step).
void ReleaseFileLocks();

}  // namespace platform
