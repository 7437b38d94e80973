// The writer of NAME.NET's appends: a thread of its own takes the lines of
// newly merged QSOs from the foreground and appends them, flushed to disk,
// so the foreground never waits for the disk while the operator types. A
// failed append keeps its lines for the next one and is reported once.
//
// Start, Add, TakeFailure and Stop are foreground calls; the thread only
// appends.
#pragma once

#include <string>
#include <thread>

#include "platform/pimutex.h"
#include "platform/threadsafety.h"
#include "platform/wakepipe.h"

namespace net {

class NetFileWriter {
 public:
  NetFileWriter() = default;
  ~NetFileWriter() { Stop(); }
  NetFileWriter(const NetFileWriter&) = delete;
  NetFileWriter& operator=(const NetFileWriter&) = delete;

  // Starts the thread for the file of that name in the current folder.
  bool Start(const std::string& name);
  // Lines to append (each with its line end).
  void Add(const std::string& lines) EXCLUDES(lock_);
  // Waits until everything added is written (or failed), then ends the thread.
  void Stop() EXCLUDES(lock_);
  // The first failure since the last call, as a note's text; empty when none.
  std::string TakeFailure() EXCLUDES(lock_);

 private:
  void Run() EXCLUDES(lock_);

  std::string name_;
  platform::PiMutex lock_;
  std::string pending_ GUARDED_BY(lock_);
  std::string failure_ GUARDED_BY(lock_);
  bool stopping_ GUARDED_BY(lock_) = false;
  platform::WakePipe pipe_;  // more lines, or the end
  std::thread thread_;
};

}  // namespace net
