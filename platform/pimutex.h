// A priority-inheriting mutex: while a real-time thread waits for it, the
// holder runs at that thread's priority, so a foreground holder preempted by
// busy threads cannot keep a keyer tick waiting for a time slice. Where the
// system has no priority inheritance it is a plain mutex. Not recursive.
#pragma once

#include <pthread.h>

#include "platform/threadsafety.h"

namespace platform {

class CAPABILITY("mutex") PiMutex {
 public:
  PiMutex();
  ~PiMutex();
  PiMutex(const PiMutex&) = delete;
  PiMutex& operator=(const PiMutex&) = delete;

  void lock() ACQUIRE() { pthread_mutex_lock(&mutex_); }
  void unlock() RELEASE() { pthread_mutex_unlock(&mutex_); }
  bool try_lock() TRY_ACQUIRE(true) { return pthread_mutex_trylock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_;
};

// Holds a PiMutex for one scope.
class SCOPED_CAPABILITY PiLock {
 public:
  explicit PiLock(PiMutex& m) ACQUIRE(m) : m_(m) { m_.lock(); }
  ~PiLock() RELEASE() { m_.unlock(); }
  PiLock(const PiLock&) = delete;
  PiLock& operator=(const PiLock&) = delete;

 private:
  PiMutex& m_;
};

}  // namespace platform
