// Simulated ports and the writer of their change files (see simport.h).
#include "platform/simport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/writeall.h"

namespace simport {

namespace {

constexpr auto kWriterPeriod = std::chrono::milliseconds(100);

struct Writer {
  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::vector<SimPort*> ports;
  std::thread thread;
};
Writer g_writer;

void WriterLoop() {
  std::unique_lock<std::mutex> lock(g_writer.lock);
  while (!g_writer.stop) {
    g_writer.wake.wait_for(lock, kWriterPeriod);
    for (SimPort* p : g_writer.ports) p->Flush();
  }
}

}  // namespace

SimPort::SimPort(std::uint8_t initial_value, const std::string& file, std::string* note)
    : ring_(kCapacity), file_(file), last_file_value_(initial_value) {
  if (file.empty()) return;
  fd_ = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0 && note) *note = file + " cannot be opened for appending: " + std::strerror(errno);
}

SimPort::~SimPort() {
  Flush();
  if (fd_ >= 0) close(fd_);
}

void SimPort::Record(std::int64_t monotonic_ns, std::uint8_t value) noexcept {
  std::lock_guard<std::mutex> guard(ring_lock_);
  ring_[next_seq_ % kCapacity] = {monotonic_ns, value};
  ++next_seq_;
}

std::vector<ports::Change> SimPort::Recorded() const {
  std::lock_guard<std::mutex> guard(ring_lock_);
  const std::uint64_t first = next_seq_ > kCapacity ? next_seq_ - kCapacity : 0;
  std::vector<ports::Change> out;
  out.reserve(next_seq_ - first);
  for (std::uint64_t s = first; s < next_seq_; ++s) out.push_back(ring_[s % kCapacity]);
  return out;
}

void SimPort::Clear() {
  Flush();
  std::lock_guard<std::mutex> file_guard(file_lock_);
  std::lock_guard<std::mutex> guard(ring_lock_);
  next_seq_ = 0;
  written_seq_ = 0;
}

bool SimPort::Flush(std::string* error) {
  std::lock_guard<std::mutex> file_guard(file_lock_);
  if (fd_ < 0) return true;
  std::vector<ports::Change> pending;
  {
    std::lock_guard<std::mutex> guard(ring_lock_);
    const std::uint64_t first = next_seq_ > kCapacity ? next_seq_ - kCapacity : 0;
    if (written_seq_ < first) written_seq_ = first;
    pending.reserve(next_seq_ - written_seq_);
    for (std::uint64_t s = written_seq_; s < next_seq_; ++s) pending.push_back(ring_[s % kCapacity]);
    written_seq_ = next_seq_;
  }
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

void StartFileWriter(std::vector<SimPort*> ports) {
  StopFileWriter();
  if (ports.empty()) return;
  std::lock_guard<std::mutex> guard(g_writer.lock);
  g_writer.ports = std::move(ports);
  g_writer.stop = false;
  g_writer.thread = std::thread(WriterLoop);
}

void StopFileWriter() {
  {
    std::lock_guard<std::mutex> guard(g_writer.lock);
    if (!g_writer.thread.joinable()) return;
    g_writer.stop = true;
  }
  g_writer.wake.notify_all();
  g_writer.thread.join();
  std::lock_guard<std::mutex> guard(g_writer.lock);
  for (SimPort* p : g_writer.ports) p->Flush();
  g_writer.ports.clear();
}

}  // namespace simport
