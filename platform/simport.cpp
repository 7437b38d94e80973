// Simulated ports and the writer of their change files (see simport.h).
#include "platform/simport.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "platform/pimutex.h"
#include "platform/writeall.h"

namespace simport {

namespace {

constexpr auto kWriterPeriod = std::chrono::milliseconds(100);

// The file writer: a lock and the thread it guards, so not reset by value;
// StopFileWriter joins the thread and empties the list in place.
struct Writer {
  platform::PiMutex lock;
  std::condition_variable_any wake;
  bool stop GUARDED_BY(lock) = false;
  std::vector<SimPort*> ports GUARDED_BY(lock);
  std::thread thread GUARDED_BY(lock);  // moved out to be joined
};
Writer g_writer;

// The writer's sleep with nothing to write: a change (or the stop) moves the
// word on and wakes it.
std::atomic<bool> g_writer_parked{false};
std::atomic<std::uint32_t> g_writer_word{0};

void WakeParkedWriter() {
  g_writer_word.fetch_add(1);
  g_writer_word.notify_all();
}

void WriterLoop() {
  pthread_setname_np(pthread_self(), "morlik-simfile");
  platform::PiLock lock(g_writer.lock);
  while (!g_writer.stop) {
    bool active = false;
    for (SimPort* p : g_writer.ports) {
      active = p->HasUnwritten() || active;
      p->Flush();
    }
    if (active) {  // changes are coming: gather them for a while
      g_writer.wake.wait_for(g_writer.lock, kWriterPeriod);
      continue;
    }
    const std::uint32_t seen = g_writer_word.load();
    g_writer_parked.store(true);
    bool pending = g_writer.stop;
    for (SimPort* p : g_writer.ports) pending = p->HasUnwritten() || pending;
    if (!pending) {
      g_writer.lock.unlock();
      g_writer_word.wait(seen);
      g_writer.lock.lock();
    }
    g_writer_parked.store(false);
  }
}

}  // namespace

// The ring's pages are made at once (MAP_POPULATE: one call, not one page
// fault per page as it is zeroed) and are all there before the keyer thread
// writes into them.
SimPort::Entry* SimPort::NewRing(std::size_t capacity) {
  void* p = mmap(nullptr, capacity * sizeof(Entry), PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return new (p) Entry[capacity];
}

void SimPort::RingDeleter::operator()(Entry* ring) const noexcept {
  std::destroy_n(ring, capacity);
  munmap(ring, capacity * sizeof(Entry));
}

SimPort::SimPort(std::uint8_t initial_value, const std::string& file, std::string* note, std::size_t capacity)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      ring_(NewRing(capacity_), RingDeleter{capacity_}),
      file_(file),
      last_file_value_(initial_value) {
  if (file.empty()) return;
  fd_ = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 && note) *note = file + " cannot be opened for appending: " + std::strerror(errno);
}

SimPort::~SimPort() {
  Flush();
  if (fd_ >= 0) close(fd_);
}

void SimPort::Record(std::int64_t monotonic_ns, std::uint8_t value) noexcept {
  const std::uint64_t seq = next_seq_.load(std::memory_order_relaxed);
  claimed_seq_.store(seq + 1, std::memory_order_relaxed);
  // Release stores: a reader that sees any of this entry's new value also sees the claim.
  Entry& e = ring_[seq % capacity_];
  e.monotonic_ns.store(monotonic_ns, std::memory_order_release);
  e.value.store(value, std::memory_order_release);
  if (fd_ < 0) {
    next_seq_.store(seq + 1, std::memory_order_release);
    return;
  }
  // Against the writer's "parked, then look for changes" (both sequentially
  // consistent): one of the two sees the other.
  next_seq_.store(seq + 1);
  if (g_writer_parked.load() && g_writer_parked.exchange(false)) WakeParkedWriter();
}

std::vector<ports::Change> SimPort::Copy(std::uint64_t from, std::uint64_t to) const {
  if (to > capacity_ && from < to - capacity_) from = to - capacity_;
  std::vector<ports::Change> out;
  out.reserve(to > from ? to - from : 0);
  for (std::uint64_t s = from; s < to; ++s) {
    const Entry& e = ring_[s % capacity_];
    out.push_back({e.monotonic_ns.load(std::memory_order_acquire), e.value.load(std::memory_order_acquire)});
  }
  // Entries the writer has reached again (or is writing) since are not trusted.
  const std::uint64_t claimed = claimed_seq_.load(std::memory_order_relaxed);
  if (claimed > capacity_ + from) {
    const std::uint64_t lost = std::min<std::uint64_t>(claimed - capacity_ - from, out.size());
    out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(lost));
  }
  return out;
}

std::vector<ports::Change> SimPort::Recorded() const {
  return Copy(cleared_seq_.load(), next_seq_.load(std::memory_order_acquire));
}

void SimPort::Clear() {
  Flush();
  cleared_seq_.store(next_seq_.load(std::memory_order_acquire));
}

bool SimPort::Flush(std::string* error) {
  platform::PiLock file_guard(file_lock_);
  if (fd_ < 0) return true;
  const std::uint64_t end = next_seq_.load(std::memory_order_acquire);
  const std::vector<ports::Change> pending = Copy(written_seq_, end);
  written_seq_ = end;
  std::string text;
  for (const ports::Change& c : pending) {
    if (c.value == last_file_value_) continue;
    last_file_value_ = c.value;
    char line[40];
    const int n = std::snprintf(line, sizeof line, "%lld %u\n", static_cast<long long>(c.monotonic_ns),
                                static_cast<unsigned>(c.value));
    text.append(line, static_cast<std::size_t>(n));
  }
  if (text.empty() || platform::WriteAll(fd_, text)) return true;
  if (!failed_ && error) *error = file_ + " cannot be written: " + std::strerror(errno);
  failed_ = true;
  return false;
}

bool SimPort::HasUnwritten() {
  platform::PiLock file_guard(file_lock_);
  return fd_ >= 0 && next_seq_.load() > written_seq_;
}

void StartFileWriter(std::vector<SimPort*> ports) {
  StopFileWriter();
  if (ports.empty()) return;
  platform::PiLock guard(g_writer.lock);
  g_writer.ports = std::move(ports);
  g_writer.stop = false;
  g_writer.thread = std::thread(WriterLoop);
}

void StopFileWriter() {
  std::thread writer;
  {
    platform::PiLock guard(g_writer.lock);
    if (!g_writer.thread.joinable()) return;
    g_writer.stop = true;
    writer = std::move(g_writer.thread);
  }
  g_writer.wake.notify_all();
  WakeParkedWriter();
  writer.join();
  platform::PiLock guard(g_writer.lock);
  for (SimPort* p : g_writer.ports) p->Flush();
  g_writer.ports.clear();
}

}  // namespace simport
