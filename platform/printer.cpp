// Printers: collected jobs, raw devices, print queues, files (see printer.h).
#include "platform/printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/writeall.h"

// Collects printed bytes per printer and delivers them as whole jobs when the job is ended. Bytes
// arrive through the BIOS-style calls or through a PrinterDevice, and both add to the same pending
// string in the printer table, so they end up in one job. EndPrintJob empties that string and
// appends it to a file, writes it to a device or pipes it to the lp command. Queue status comes
// from lpstat; these commands go through a replaceable runner whose default spawns real processes.
// Configure fills the table and must come first; Release sends what is still pending and clears
// it.
extern char** environ;

namespace printer {

namespace {

struct Printer {
  bool configured = false;
  portfile::Kind kind = portfile::Kind::kFile;
  std::string path;     // device, queue name or file
  std::string pending;  // the job being collected
};
std::array<Printer, kMaxPrinters> g_printers;

constexpr int kLpstatTimeoutMs = 5'000;
constexpr int kLpTimeoutMs = 60'000;

// Takes a number counted from 0, so 0 is PRN1. An out-of-range number and an unconfigured slot
// both give null, which callers treat as "no printer".
Printer* Find(int printer) {
  if (printer < 0 || printer >= kMaxPrinters || !g_printers[printer].configured) return nullptr;
  return &g_printers[printer];
}

// --- the print service's commands, run without a shell -------------------

// The environment for the commands: C locale, so their texts can be read.
std::vector<std::string> CommandEnvironment() {
  // The inherited locale settings are dropped and LC_ALL=C is added, which overrides any LC_*
  // variable left in the list. QueueStatus depends on this, since it searches for English phrases.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("LC_ALL=") || v.starts_with("LANG=") || v.starts_with("LANGUAGE=")) continue;
    env.emplace_back(v);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

// Sets the descriptor to -1 after closing, so calling it again does nothing and poll ignores the
// entry.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Feeds input to the command's stdin and collects its stdout and stderr, all
// through one poll loop so neither side can block the other.
void Exchange(pid_t pid, int in, int out, int err, std::string_view input, int timeout_ms, CommandResult* r) {
  std::string* sinks[2] = {&r->out, &r->err};
  int readers[2] = {out, err};
  std::size_t sent = 0;
  // With nothing to send, the command gets end of input at once instead of waiting for it.
  if (input.empty()) CloseFd(in);
  const std::int64_t step_ms = 50;
  std::int64_t waited = 0;
  while ((in >= 0 || readers[0] >= 0 || readers[1] >= 0) && waited < timeout_ms) {
    pollfd fds[3] = {{in, POLLOUT, 0}, {readers[0], POLLIN, 0}, {readers[1], POLLIN, 0}};
    const int n = poll(fds, 3, static_cast<int>(step_ms));
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) {
      // Time is added only when a poll brings no event, so the limit counts idle time: 5000 ms is
      // 100 empty polls of 50 ms. An interrupted poll counts as a full step.
      waited += step_ms;
      continue;
    }
    if (in >= 0 && (fds[0].revents & (POLLOUT | POLLERR | POLLHUP))) {
      // MSG_NOSIGNAL turns a command that closed its input into an EPIPE error instead of a
      // SIGPIPE that would end this program. MSG_DONTWAIT keeps a full buffer from stalling the
      // reads below.
      const ssize_t w = send(in, input.data() + sent, input.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (w > 0) sent += static_cast<std::size_t>(w);
      // A hard error counts as everything sent: the input is closed, but the command's output and
      // exit code are still collected.
      if (w < 0 && errno != EAGAIN && errno != EINTR) sent = input.size();
      if (sent >= input.size()) {
        shutdown(in, SHUT_WR);
        CloseFd(in);
      }
    }
    for (int i = 0; i < 2; ++i) {
      if (readers[i] < 0 || !(fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      char buf[4096];
      const ssize_t got = read(readers[i], buf, sizeof buf);
      // Once a sink holds 1 MiB, further output is read and thrown away, so the command does not
      // block on a full pipe.
      if (got > 0 && sinks[i]->size() < (1 << 20)) sinks[i]->append(buf, static_cast<std::size_t>(got));
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) CloseFd(readers[i]);
    }
  }
  // A descriptor still open here means the limit ran out or poll failed. The command is then
  // killed before waitpid, which would otherwise wait for it to end by itself.
  const bool timed_out = in >= 0 || readers[0] >= 0 || readers[1] >= 0;
  CloseFd(in);
  CloseFd(readers[0]);
  CloseFd(readers[1]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A command killed by a signal counts as not run and gets exit code -1, so callers test ran
  // before trusting exit_code.
  r->ran = !timed_out && WIFEXITED(status);
  r->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CommandResult Spawn(const std::vector<std::string>& args, std::string_view input, int timeout_ms) {
  CommandResult r;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Stdin is a socket pair because send() with its flags works only on sockets. Close-on-exec
  // keeps the original descriptors out of the command; the copies made on 0, 1 and 2 do not
  // inherit that flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 || pipe2(out, O_CLOEXEC) != 0 ||
      pipe2(err, O_CLOEXEC) != 0) {
    r.err = std::strerror(errno);
    for (int* p : {in, out, err}) {
      CloseFd(p[0]);
      CloseFd(p[1]);
    }
    return r;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[1], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // argv and envp hold bare pointers into args and env, so both must stay alive and unchanged
  // until posix_spawnp returns.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env = CommandEnvironment();
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its copies of the command's ends; while it held the write ends, the reads
  // in Exchange would never see end of file.
  CloseFd(in[1]);
  CloseFd(out[1]);
  CloseFd(err[1]);
  if (rc != 0) {
    r.err = args[0] + ": " + std::strerror(rc);
    CloseFd(in[0]);
    CloseFd(out[0]);
    CloseFd(err[0]);
    return r;
  }
  Exchange(pid, in[0], out[0], err[0], input, timeout_ms, &r);
  return r;
}

class SpawningRunner final : public CommandRunner {
 public:
  CommandResult Run(const std::vector<std::string>& args, std::string_view input, int timeout_ms) override {
    return Spawn(args, input, timeout_ms);
  }
};
SpawningRunner g_system_commands;
CommandRunner* g_runner = &g_system_commands;

CommandResult RunCommand(const std::vector<std::string>& args, std::string_view input, int timeout_ms) {
  return g_runner->Run(args, input, timeout_ms);
}

// Without a newline, find gives npos and substr returns the whole text; empty text stays empty.
std::string FirstLine(const std::string& text) {
  const std::size_t end = text.find('\n');
  return text.substr(0, end);
}

// --- status ----------------------------------------------------------------

bool Contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// Runs two commands, each with its own 5 s idle limit, so a call can block for a noticeable time.
// If either fails, the result is plain kError with no paper information.
std::uint8_t QueueStatus(const std::string& name) {
  const CommandResult p = RunCommand({"lpstat", "-l", "-p", name}, {}, kLpstatTimeoutMs);
  const CommandResult a = RunCommand({"lpstat", "-a", name}, {}, kLpstatTimeoutMs);
  if (!p.ran || p.exit_code != 0 || !a.ran || a.exit_code != 0) return kError;
  // The space after the name keeps a longer name from matching: "printer lj " is not found in
  // "printer lj2 is idle".
  const bool enabled = Contains(p.out, "printer " + name + " ") && !Contains(p.out, "disabled");
  const bool accepting = Contains(a.out, name + " accepting requests");
  const bool no_paper = Contains(p.out, "media-empty") || Contains(p.out, "media-needed") ||
                        Contains(p.out, "out of paper") || Contains(p.out, "Out of paper");
  if (enabled && accepting && !no_paper) return kReady;
  return static_cast<std::uint8_t>(kError | (no_paper ? kNoPaper : 0));
}

bool IsUsbPrinter(const std::string& path) { return Contains(path, "/usb/"); }

std::uint8_t DeviceStatus(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return kError;
  int raw = 0;
  const bool read_ok = ioctl(fd, LPGETSTATUS, &raw) == 0;
  close(fd);
  if (!read_ok) return kError;
  // Bits 4 and 5 are kept, bit 3 is inverted and bit 7 is always set: raw 18h gives 90h.
  if (IsUsbPrinter(path)) return static_cast<std::uint8_t>(0x80 | (raw & 0x30) | ((raw & 0x08) ? 0 : 0x08));
  // Keeps the top five bits and inverts bits 6 and 3: raw DFh is masked to D8h and becomes 90h.
  return static_cast<std::uint8_t>((raw & 0xF8) ^ 0x48);
}

// --- sending a job ------------------------------------------------------------

bool SendToFile(const std::string& path, int flags, std::string_view job, std::string* error) {
  const int fd = open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) {
    *error = path + " cannot be opened: " + std::strerror(errno);
    return false;
  }
  const bool written = platform::WriteAll(fd, job);
  // Saved before close, which may overwrite errno. A failing close also fails the job, because
  // some write errors are reported only then.
  const int write_errno = errno;
  const bool closed = close(fd) == 0;
  if (written && closed) return true;
  *error = path + " cannot be written: " + std::strerror(written ? errno : write_errno);
  return false;
}

bool SendToQueue(const std::string& name, std::string_view job, std::string* error) {
  // "-o raw" has the queue pass the bytes on unfiltered, as a program's own printer codes need;
  // PrintDocument leaves it out so that the print service can convert the document.
  const CommandResult r = RunCommand({"lp", "-d", name, "-o", "raw"}, job, kLpTimeoutMs);
  if (r.ran && r.exit_code == 0) return true;
  std::string why = FirstLine(r.err);
  if (why.empty()) why = r.ran ? "ended with status " + std::to_string(r.exit_code) : "did not finish";
  *error = "print queue " + name + ": " + why;
  return false;
}

}  // namespace

std::string QueueName(int printer) {
  const Printer* p = Find(printer);
  return p != nullptr && p->kind == portfile::Kind::kQueue ? p->path : "";
}

bool PrintDocument(int printer, std::string_view document, std::string* error) {
  const std::string name = QueueName(printer);
  if (name.empty()) {
    *error = "no print queue";
    return false;
  }
  const CommandResult r = RunCommand({"lp", "-d", name}, document, kLpTimeoutMs);
  if (r.ran && r.exit_code == 0) return true;
  std::string why = FirstLine(r.err);
  if (why.empty()) why = r.ran ? "ended with status " + std::to_string(r.exit_code) : "did not finish";
  *error = "print queue " + name + ": " + why;
  return false;
}

void Configure(const std::vector<portfile::Entry>& entries, std::vector<std::string>* notes) {
  // Dropping the old table also discards jobs not yet sent; Release sends them first.
  g_printers = {};
  for (const portfile::Entry& e : entries) {
    if (e.family != portfile::Family::kPrn || e.number < 1 || e.number > kMaxPrinters) continue;
    Printer& p = g_printers[e.number - 1];
    p.configured = true;
    p.kind = e.kind;
    p.path = e.path;
    // A missing device only earns a note. The slot stays configured, and the device is opened
    // afresh for each status call or job, so it works once it appears.
    if (e.kind == portfile::Kind::kDevice && access(e.path.c_str(), F_OK) != 0 && notes)
      notes->push_back(portfile::PortName(e.family, e.number) + ": " + e.path + " is not there");
  }
}

// Sending comes before the table is cleared, and send errors are dropped because there is nobody
// to report them to. A queue job may hold this up while lp runs.
void Release() {
  for (int i = 0; i < kMaxPrinters; ++i) {
    std::string ignored;
    EndPrintJob(i, &ignored);
  }
  g_printers = {};
}

// Counts from 1 and ignores gaps: with PRN2 alone configured the result is 2.
int HighestConfigured() {
  for (int i = kMaxPrinters; i > 0; --i)
    if (g_printers[i - 1].configured) return i;
  return 0;
}

std::uint8_t BiosPrinterStatus(int printer) {
  const Printer* p = Find(printer);
  if (!p) return kError;
  switch (p->kind) {
    case portfile::Kind::kFile:
      return kReady;
    case portfile::Kind::kQueue:
      return QueueStatus(p->path);
    case portfile::Kind::kDevice:
      return DeviceStatus(p->path);
    default:
      return kError;
  }
}

void BiosPrintChar(int printer, std::uint8_t ch) {
  if (Printer* p = Find(printer)) p->pending.push_back(static_cast<char>(ch));
}

bool EndPrintJob(int printer, std::string* error) {
  Printer* p = Find(printer);
  if (!p || p->pending.empty()) return true;
  // The job leaves the table before it is sent, so a failed job is reported once and not repeated
  // with the next one. The clear is needed because a moved-from string has no guaranteed content.
  const std::string job = std::move(p->pending);
  p->pending.clear();
  switch (p->kind) {
    case portfile::Kind::kFile:
      return SendToFile(p->path, O_WRONLY | O_APPEND | O_CREAT, job, error);
    // No O_CREAT here, unlike the file case: a missing device must give an error, not an ordinary
    // file in its place.
    case portfile::Kind::kDevice:
      return SendToFile(p->path, O_WRONLY, job, error);
    case portfile::Kind::kQueue:
      return SendToQueue(p->path, job, error);
    default:
      *error = "no printer";
      return false;
  }
}

// Matches without regard to case, but the whole name must fit, so "lpt2" gives index 1 and "LPT2:"
// fails. It succeeds even when the slot has no printer; Close reports that if text was written.
bool PrinterDevice::Open(std::string_view name) {
  auto is = [&](std::string_view want) {
    if (name.size() != want.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if (std::toupper(static_cast<unsigned char>(name[i])) != want[i]) return false;
    return true;
  };
  printer_ = -1;
  if (is("LPT1") || is("PRN")) printer_ = 0;
  if (is("LPT2")) printer_ = 1;
  if (is("LPT3")) printer_ = 2;
  return printer_ >= 0;
}

void PrinterDevice::Write(std::string_view text) {
  if (printer_ < 0) return;
  if (Printer* p = Find(printer_)) {
    p->pending.append(text);
  } else {
    unconfigured_written_ = unconfigured_written_ || !text.empty();
  }
}

bool PrinterDevice::Close(std::string* error) {
  const int printer = printer_;
  // Reset first, so a second Close returns true without sending again.
  printer_ = -1;
  if (printer < 0) return true;
  if (unconfigured_written_) {
    unconfigured_written_ = false;
    *error = "LPT" + std::to_string(printer + 1) + ": no printer (PRN" + std::to_string(printer + 1) +
             "= in the port file)";
    return false;
  }
  return EndPrintJob(printer, error);
}

CommandRunner& SystemCommands() { return g_system_commands; }

// Returns the previous runner so the caller can put it back. The pointer is not owned: it must not
// be null and must outlive its use, since RunCommand calls through it directly.
CommandRunner* UseCommandRunner(CommandRunner* runner) { return std::exchange(g_runner, runner); }

}  // namespace printer
