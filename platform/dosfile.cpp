// Files with DOS semantics in the current directory (see dosfile.h).
#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "platform/ascii.h"

using platform::DosErrorFor;
using platform::IoKind;
using platform::RunTimeError;
using platform::RunTimeErrorBecause;
using platform::SourceLoc;
namespace dos_error = platform::dos_error;

namespace {

// Gives files DOS behaviour on a POSIX system: names in the current directory match regardless of
// case, new files get upper-case names, and failures carry DOS error codes. Handle does the
// descriptor work beneath TextFile, RecordFile and the free functions. A rewrite fills a temporary
// file beside the target and the commit renames it into place, while abandoning deletes it and
// leaves the old file as it was. Appends and record updates change the file itself. Try methods
// hand a failed step back to the caller; the others pass it to RunTimeError, and the code after
// such calls relies on them not returning.
constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kTempPrefix = ".~";
constexpr std::size_t kReadChunk = 4096;
// TextFile collects output in memory until this many bytes wait, then writes them together; the
// whole-file readers and the copy use it as their buffer size.
constexpr std::size_t kWriteChunk = 8192;

std::string UpperName(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = ascii::Upper(c);
  return s;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii::Upper(a[i]) != ascii::Upper(b[i])) return false;
  return true;
}

// Orders by the upper-cased names first and by exact spelling only on a tie, so two different
// names never compare as equal. "README" and "readme" fold alike, and "README" comes first because
// 'R' is less than 'r'.
bool NameLess(const std::string& a, const std::string& b) {
  const auto folded = [](const std::string& s) { return UpperName(s); };
  const std::string fa = folded(a), fb = folded(b);
  return fa != fb ? fa < fb : a < b;
}

// The last guard against paths: a name must stay in the current directory.
void CheckPlainName(std::string_view name, std::string_view operation, const SourceLoc& where) {
  // A NUL inside the name is refused because the system calls take c_str(): "A\0B" would silently
  // open "A".
  const bool bad = name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
                   name.find('\0') != std::string_view::npos;
  if (bad) RunTimeErrorBecause(dos_error::kPathNotFound, operation, name, "not a plain file name", where);
}

// The caller owns the returned descriptor and must close it. Later calls work relative to it, so
// they stay in the same folder even if the process changes its directory.
int OpenCurrentDirectory(std::string_view name, const SourceLoc& where) {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) RunTimeError(dos_error::kPathNotFound, "directory open", name, errno, where);
  return fd;
}

bool IsRegularAt(int dir_fd, const std::string& name) {
  struct stat st {};
  // Flags of 0 follow symbolic links, so a link to a regular file counts as one.
  return fstatat(dir_fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

bool ExistsAt(int dir_fd, const std::string& name) {
  struct stat st {};
  // A link is not followed here, so a link counts as present even when its target is missing.
  return fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Every entry of the directory except "." and "..", or nullopt when it cannot be read.
std::optional<std::vector<std::string>> ListDirectory(int dir_fd) {
  // closedir also closes the descriptor given to fdopendir, so the listing runs on a duplicate and
  // the caller's dir_fd stays open.
  const int copy = dup(dir_fd);
  if (copy < 0) return std::nullopt;
  DIR* dir = fdopendir(copy);
  if (dir == nullptr) {
    close(copy);
    return std::nullopt;
  }
  // A duplicate shares its read position with the original. Without the rewind, a second listing
  // through the same dir_fd would start at the end and find nothing.
  rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  closedir(dir);
  return names;
}

// The directory's spelling of a name: the exact name, else the first
// case-insensitive match in name order.
std::optional<std::string> FindEntry(int dir_fd, std::string_view name, bool regular_only,
                                     const SourceLoc& where) {
  const std::string exact(name);
  // An exact match wins at once, without a listing. With both "data.txt" and "DATA.TXT" on disk,
  // each spelling reaches its own file.
  if (regular_only ? IsRegularAt(dir_fd, exact) : ExistsAt(dir_fd, exact)) return exact;
  const auto names = ListDirectory(dir_fd);
  if (!names) RunTimeError(dos_error::kPathNotFound, "directory search", name, errno, where);
  std::optional<std::string> best;
  for (const std::string& n : *names) {
    if (!SameIgnoringCase(n, name)) continue;
    if (regular_only && !IsRegularAt(dir_fd, n)) continue;
    // readdir gives names in no fixed order; keeping the smallest by NameLess makes the choice the
    // same on each call.
    if (!best || NameLess(n, *best)) best = n;
  }
  return best;
}

// A temporary name beside the final one that no other run picks at the same time.
std::string TempName(const std::string& final_name) {
  static unsigned counter = 0;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Clock, process id and a call counter are mixed so that names made close together differ. A
  // clash is still possible, and the O_EXCL open of the callers is what detects it.
  unsigned long v = static_cast<unsigned long>(ts.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20) ^
                    (++counter * 2654435761u);
  constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix;
  // Writes v as six base-36 digits, lowest first. For v = 38, 38 % 36 = 2 gives 'C', then 1 gives
  // 'B', and the rest are 'A': "CBAAAA".
  for (int i = 0; i < 6; ++i, v /= digits.size()) suffix += digits[v % digits.size()];
  // For DATA.TXT and that suffix the result is ".~DATA.TXT.CBAAAA". IsRewriteOf and
  // RemoveStaleRewrites take this form apart again, so a change here must be made there too.
  return std::string(kTempPrefix) + final_name + "." + suffix;
}

// Full reads and writes at an offset, retried on interruption. They return
// the bytes moved, or -1 with errno set.
ssize_t ReadFullAt(int fd, void* buf, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    // pread leaves the descriptor's own position alone, so these reads do not disturb a later read
    // or write on it.
    const ssize_t r = pread(fd, static_cast<char*>(buf) + done, n - done, offset + static_cast<off_t>(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file stops the loop early. A result below n is how callers notice the end, so it is
    // no error here.
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// With at_offset false the offset is ignored and the bytes go to the current position, or to the
// end if the descriptor was opened with O_APPEND. On -1 some bytes may already be in the file;
// undoing them is up to the caller.
ssize_t WriteFull(int fd, const void* buf, std::size_t n, off_t offset, bool at_offset) {
  std::size_t done = 0;
  while (done < n) {
    const char* p = static_cast<const char*>(buf) + done;
    const ssize_t r =
        at_offset ? pwrite(fd, p, n - done, offset + static_cast<off_t>(done)) : write(fd, p, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

// A failure a write can survive needs the file size signal off: the write
// then fails with EFBIG like any full disk. Once per process.
void IgnoreFileSizeSignal() {
  // The initialiser of a function-local static runs once, so repeated calls cost nothing and do
  // not set the signal again.
  static const bool ignored = [] {
    signal(SIGXFSZ, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

// Meant for a mode already known not to be a regular file; whatever is not a folder, FIFO or
// socket is called a device.
std::string NotRegularReason(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder";
  if (S_ISFIFO(mode)) return "it is no regular file (a FIFO)";
  if (S_ISSOCK(mode)) return "it is no regular file (a socket)";
  return "it is no regular file (a device)";
}

constexpr int kMaxLinkHops = 40;

// Where an entry of a folder leads for writing, following symbolic links:
// the folder that holds the final entry (its own descriptor), the entry's name
// there and whether it exists; or the write gate's refusal.
struct WriteTarget {
  // On success the caller owns this descriptor and must close it. After a refusal it is -1 and
  // there is nothing to close.
  int dir_fd = -1;
  std::string entry;
  // False without a refusal means that the folder is there and the entry may be created in it.
  bool exists = false;
  mode_t mode = 0;
  std::string refusal;
  // A DOS error code, meaningful only when refusal is not empty.
  int refusal_error = 0;
};

// Follows links one at a time by hand, so that it ends with the folder and name of the real file.
// A rewrite then puts its temporary file in that folder and replaces the target, not the link. If
// DATA.TXT links to ../store/X.TXT, the result is a descriptor for ../store and the entry "X.TXT".
WriteTarget ResolveForWrite(int dir_fd, const std::string& first) {
  WriteTarget t;
  // The callers' arguments read errno before this body runs, so the close cannot change the error
  // that is reported.
  const auto refuse = [&t](int dos, std::string why) {
    if (t.dir_fd >= 0) close(t.dir_fd);
    t.dir_fd = -1;
    t.refusal = std::move(why);
    t.refusal_error = dos;
    return t;
  };
  // Works on a duplicate because the loop closes and replaces its folder at each hop; the caller's
  // dir_fd stays open.
  t.dir_fd = fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
  if (t.dir_fd < 0) return refuse(DosErrorFor(errno, IoKind::kOpen), std::strerror(errno));
  t.entry = first;
  for (int hop = 0;; ++hop) {
    struct stat st {};
    if (fstatat(t.dir_fd, t.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Also reached after a hop: a link to a missing file in an existing folder resolves to that
      // missing file, which a write then creates.
      if (errno == ENOENT) return t;  // absent, in a folder that is there
      return refuse(DosErrorFor(errno, IoKind::kOpen), std::strerror(errno));
    }
    if (!S_ISLNK(st.st_mode)) {
      t.exists = true;
      t.mode = st.st_mode;
      if (!S_ISREG(st.st_mode)) return refuse(dos_error::kAccessDenied, NotRegularReason(st.st_mode));
      return t;
    }
    // Links at hops 0 to 39 are followed; an entry that is still a link at hop 40 is refused,
    // which ends a cycle such as A to B to A.
    if (hop == kMaxLinkHops) return refuse(dos_error::kPathNotFound, "it is a loop of links");
    // st_size is the length of the link text, but some file systems report 0, so 255 stands in for
    // it.
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = readlinkat(t.dir_fd, t.entry.c_str(), target.data(), target.size());
    if (n < 0) return refuse(DosErrorFor(errno, IoKind::kOpen), std::strerror(errno));
    // readlinkat adds no terminator; its count is the true length of the text.
    target.resize(static_cast<std::size_t>(n));
    const std::size_t slash = target.rfind('/');
    // "X.TXT" gives folder ".", "/X.TXT" gives "/", and "a/b/X.TXT" gives "a/b".
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The next round then sees a directory under "." and refuses it as a folder.
    if (name.empty()) name = ".";  // "folder/": the folder itself
    // A relative link counts from the folder that holds it, so the old folder must stay open until
    // the next one is opened. openat ignores the old folder for an absolute path.
    const int next = openat(t.dir_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (next < 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        return refuse(dos_error::kPathNotFound, "it is a link to a file that does not exist");
      return refuse(DosErrorFor(errno, IoKind::kOpen),
                    std::string("its folder cannot be opened (") + std::strerror(errno) + ")");
    }
    close(t.dir_fd);
    t.dir_fd = next;
    t.entry = name;
  }
}

// A refusal has no system error, so it keeps its own DOS code and sys_errno is 0; otherwise the
// DOS code is derived from errno and the kind of step.
FileFailure ToFailure(const dosfile_detail::StepFailure& f) {
  if (!f.refusal.empty()) return FileFailure{f.refusal_error, std::string(f.operation), 0, f.refusal};
  return FileFailure{DosErrorFor(f.sys_errno, f.kind), std::string(f.operation), f.sys_errno, {}};
}

}  // namespace

// ---------------------------------------------------------------- Handle

namespace dosfile_detail {

void Handle::OpenDirectory(std::string_view name, const SourceLoc& where) {
  // Checked before Abandon, so a bad name is reported while the file that is still open remains
  // untouched.
  CheckPlainName(name, "open", where);
  Abandon();
  name_ = std::string(name);
  dir_fd_ = OpenCurrentDirectory(name, where);
}

// Only a failure to open the folder is returned; a name that is not plain is still raised by
// CheckPlainName.
std::optional<StepFailure> Handle::TryOpenDirectory(std::string_view name, const SourceLoc& where) {
  CheckPlainName(name, "open", where);
  Abandon();
  name_ = std::string(name);
  dir_fd_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd_ < 0) return StepFailure{"directory open", errno, IoKind::kOpen};
  return std::nullopt;
}

// openat can open a folder for reading, so folders are turned away here. Devices and FIFOs may be
// read, but write access needs a regular file.
void Handle::CheckRegular(const SourceLoc& where) {
  struct stat st {};
  if (fstat(fd_, &st) != 0) Fail(DosErrorFor(errno, IoKind::kOpen), "open", errno, where);
  if (S_ISDIR(st.st_mode)) Fail(dos_error::kAccessDenied, "open", EISDIR, where);
  if (access_ != Access::kRead && !S_ISREG(st.st_mode))
    FailBecause(dos_error::kAccessDenied, "open", NotRegularReason(st.st_mode), where);
}

// The write gate on an open descriptor: only a regular file is written.
std::optional<StepFailure> Handle::CheckWritable() {
  // Examines the open descriptor and not the name, so the file that was checked is the one that
  // gets written, even if the name is changed meanwhile.
  struct stat st {};
  if (fstat(fd_, &st) != 0) return StepFailure{"open", errno, IoKind::kOpen};
  if (!S_ISREG(st.st_mode))
    return StepFailure{"open", 0, IoKind::kOpen, NotRegularReason(st.st_mode), dos_error::kAccessDenied};
  // Opened without blocking (a FIFO would wait for a reader); a file writes as usual.
  const int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  return std::nullopt;
}

void Handle::FailStep(const StepFailure& failed, const SourceLoc& where) {
  if (!failed.refusal.empty()) FailBecause(failed.refusal_error, failed.operation, failed.refusal, where);
  // The code for a missing folder is chosen by the text of the operation, so this string must stay
  // equal to the one in TryOpenDirectory.
  const bool no_directory = failed.operation == "directory open";
  Fail(no_directory ? dos_error::kPathNotFound : DosErrorFor(failed.sys_errno, failed.kind), failed.operation,
       failed.sys_errno, where);
}

void Handle::OpenExisting(std::string_view name, Access access, bool append, const SourceLoc& where) {
  OpenDirectory(name, where);
  // Asks for entries of any type, so a folder of that name is reported as access denied by
  // CheckRegular and not as a missing file.
  const auto found = FindEntry(dir_fd_, name, false, where);
  if (!found) Fail(dos_error::kFileNotFound, "open", ENOENT, where);
  final_name_ = *found;
  int flags = O_CLOEXEC;
  if (access == Access::kRead) flags |= O_RDONLY;
  // Appending opens for reading too, because TextFile::Append reads the last byte through the same
  // descriptor.
  if (access == Access::kWrite) flags |= append ? (O_RDWR | O_APPEND) : O_WRONLY;
  if (access == Access::kReadWrite) flags |= O_RDWR;
  if (access != Access::kRead) {
    IgnoreFileSizeSignal();
    // O_NONBLOCK keeps the open from waiting on a FIFO until the type check can refuse it;
    // O_NOCTTY keeps a terminal from becoming the controlling one. CheckWritable clears the first
    // again.
    flags |= O_NONBLOCK | O_NOCTTY;
  }
  fd_ = openat(dir_fd_, final_name_.c_str(), flags);
  if (fd_ < 0) Fail(DosErrorFor(errno, IoKind::kOpen), "open", errno, where);
  // Must be set before CheckRegular, which reads access_ to decide whether a non-regular file is
  // acceptable.
  access_ = access;
  CheckRegular(where);
  if (access != Access::kRead)
    if (const auto failed = CheckWritable()) FailStep(*failed, where);
}

// Unlike TryOpenOrCreate it never makes a file: a missing name, or a link whose target is missing,
// comes back as ENOENT. On each failure the handle ends up closed.
std::optional<StepFailure> Handle::TryOpenForAppend(std::string_view name, const SourceLoc& where) {
  if (auto failed = TryOpenDirectory(name, where)) return failed;
  const auto found = FindEntry(dir_fd_, name, false, where);
  // The failure is built, with errno in it, before this runs, so the system calls in Abandon
  // cannot overwrite it.
  const auto fail = [this](StepFailure failed) {
    Abandon();
    return failed;
  };
  if (!found) return fail(StepFailure{"open", ENOENT, IoKind::kOpen});
  if (const auto failed = Resolve(*found, where)) return fail(*failed);
  if (!exists_) return fail(StepFailure{"open", ENOENT, IoKind::kOpen});
  fd_ = openat(dir_fd_, final_name_.c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) return fail(StepFailure{"open", errno, IoKind::kOpen});
  if (const auto failed = CheckWritable()) return fail(*failed);
  access_ = Access::kWrite;
  return std::nullopt;
}

// Follows the name through its links to the entry that is written (the
// write gate); the handle's folder becomes that entry's folder.
std::optional<StepFailure> Handle::Resolve(std::string_view name, const SourceLoc& where) {
  IgnoreFileSizeSignal();
  const auto found = FindEntry(dir_fd_, name, false, where);
  // An existing file keeps its spelling on disk, while a new one is made in upper case: "log.txt"
  // finds "Log.txt" if present and otherwise names "LOG.TXT".
  WriteTarget target = ResolveForWrite(dir_fd_, found ? *found : UpperName(name));
  if (!target.refusal.empty())
    return StepFailure{"create", 0, IoKind::kOpen, target.refusal, target.refusal_error};
  // The target brought its own folder descriptor, so the first one is closed and replaced. On a
  // refusal above, the handle still holds the first folder and the caller has to abandon it.
  close(dir_fd_);
  dir_fd_ = target.dir_fd;
  final_name_ = target.entry;
  exists_ = target.exists;
  return std::nullopt;
}

void Handle::Rewrite(std::string_view name, Access access, const SourceLoc& where) {
  if (const auto failed = TryRewrite(name, access, where)) {
    name_ = std::string(name);
    FailStep(*failed, where);
  }
}

// Nothing touches the old file here. The handle's descriptor belongs to a temporary file in the
// target's folder, which the later rename requires, since it cannot cross file systems. TryCommit
// or TryCommitNew then gives that file its final name.
std::optional<StepFailure> Handle::TryRewrite(std::string_view name, Access access, const SourceLoc& where) {
  std::optional<StepFailure> failed = TryOpenDirectory(name, where);
  if (failed) return failed;
  failed = Resolve(name, where);
  std::optional<mode_t> old_mode;
  if (!failed && exists_) {
    struct stat st {};
    // Keeps the permission, set-id and sticky bits and drops the file type. If this lookup fails,
    // the new file simply keeps its default permissions.
    if (fstatat(dir_fd_, final_name_.c_str(), &st, 0) == 0) old_mode = st.st_mode & 07777;
  }
  // A clash of names leads to another try with a fresh name; any other error ends the loop at
  // once, as does a clash when attempt has reached 101.
  for (int attempt = 0; !failed && fd_ < 0; ++attempt) {
    const std::string temp = TempName(final_name_);
    fd_ = openat(dir_fd_, temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      // Recorded only once the file has been made by this handle. Set any earlier, Abandon could
      // delete a file that belongs to another rewrite.
      temp_name_ = temp;
    } else if (errno != EEXIST || attempt > 100) {
      failed = StepFailure{"create", errno, IoKind::kOpen};
    }
  }
  // The new file takes the old one's permissions, as a truncated file would keep them.
  if (!failed && old_mode && fchmod(fd_, *old_mode) != 0)
    failed = StepFailure{"create", errno, IoKind::kOpen};
  if (failed) {
    Abandon();
    return failed;
  }
  access_ = access;
  return std::nullopt;
}

void Handle::OpenOrCreate(std::string_view name, const SourceLoc& where) {
  if (const auto failed = TryOpenOrCreate(name, where)) {
    name_ = std::string(name);
    FailStep(*failed, where);
  }
}

// Opens the file itself for reading and writing, with no temporary copy, so changes are visible at
// once and undoing a failed write is left to WriteInPlace.
std::optional<StepFailure> Handle::TryOpenOrCreate(std::string_view name, const SourceLoc& where) {
  if (auto failed = TryOpenDirectory(name, where)) return failed;
  const auto fail = [this](StepFailure failed) {
    Abandon();
    return failed;
  };
  if (const auto failed = Resolve(name, where)) return fail(*failed);
  const int flags = O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (exists_ ? 0 : O_CREAT);
  fd_ = openat(dir_fd_, final_name_.c_str(), flags, 0666);
  if (fd_ < 0) return fail(StepFailure{exists_ ? "open" : "create", errno, IoKind::kOpen});
  // Tells TryCommit to flush the folder as well, since a new name is stored there and not in the
  // file.
  created_ = !exists_;
  access_ = Access::kReadWrite;
  if (const auto failed = CheckWritable()) return fail(*failed);
  return std::nullopt;
}

void Handle::Commit(const SourceLoc& where) {
  const std::string name = name_;
  if (const auto failed = TryCommit())
    RunTimeError(DosErrorFor(failed->sys_errno, failed->kind), failed->operation, name, failed->sys_errno,
                 where);
}

// A rewrite goes through flush, close, type check, rename and folder flush, in that order. A file
// changed in place has no temporary name and is only closed, with a folder flush if it was new.
// The handle ends up closed either way.
std::optional<StepFailure> Handle::TryCommit() {
  const bool writable = access_ == Access::kWrite || access_ == Access::kReadWrite;
  const auto fail = [this](std::string_view operation) {
    // Takes errno before Abandon, whose close and unlink calls could change it.
    StepFailure failed{operation, errno, IoKind::kWrite};
    Abandon();
    return failed;
  };
  if (!temp_name_.empty()) {
    // The data must be on disk before the rename. Otherwise a crash could leave the final name on
    // a file whose contents never arrived, with the old contents gone.
    if (fsync(fd_) != 0) return fail("flush");
    const int fd = fd_;
    // Forgotten before the close because the number is free afterwards even if close reports an
    // error; Abandon would otherwise close it a second time and might hit a newly opened file.
    fd_ = -1;
    if (close(fd) != 0) return fail("close");
    // The gate again: nothing but a file (or nothing) may have come in its place meanwhile.
    struct stat st {};
    if (fstatat(dir_fd_, final_name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
      StepFailure refused{"rename", 0, IoKind::kWrite, NotRegularReason(st.st_mode),
                          dos_error::kAccessDenied};
      if (S_ISLNK(st.st_mode)) refused.refusal = "it became a link while it was written";
      Abandon();
      return refused;
    }
    // The rename swaps the files in one step, so other programs see either the old contents or the
    // new ones and never a mixture.
    if (renameat(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str()) != 0) return fail("rename");
    // The temporary name no longer exists, so Abandon must not try to delete it.
    temp_name_.clear();
    created_ = true;
  } else {
    const int fd = fd_;
    fd_ = -1;
    // An error on close can mean lost data for a written file, but it does not matter for one that
    // was only read.
    if (close(fd) != 0 && writable) return fail("close");
  }
  // A new directory entry (a rename or a new file) must reach the disk too.
  if (created_ && fsync(dir_fd_) != 0) return fail("directory flush");
  Abandon();
  return std::nullopt;
}

bool Handle::CommitNew(const SourceLoc& where) {
  // Works only on a pending rewrite, because without a temporary file there is nothing to move
  // into place.
  if (temp_name_.empty()) RunTimeErrorBecause(dos_error::kFileNotOpen, "close", name_, "", where);
  const std::string name = name_;
  bool made = false;
  if (const auto failed = TryCommitNew(made))
    RunTimeError(DosErrorFor(failed->sys_errno, failed->kind), failed->operation, name, failed->sys_errno,
                 where);
  return made;
}

// Like TryCommit, but it never replaces an existing file. No failure with made false means that
// the name was taken meanwhile, and the temporary file has been deleted.
std::optional<StepFailure> Handle::TryCommitNew(bool& made) {
  made = false;
  const auto fail = [this](std::string_view operation) {
    StepFailure failed{operation, errno, IoKind::kWrite};
    Abandon();
    return failed;
  };
  if (fsync(fd_) != 0) return fail("flush");
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return fail("close");
  // The test for an existing name and the move are one step in the kernel. A separate check
  // beforehand would leave a gap in which another program could create the file and lose it.
  int moved = renameat2(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str(), RENAME_NOREPLACE);
  if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {  // a file system without it
    // linkat also fails with EEXIST when the name is taken, so it gives the same promise. For a
    // moment the file has both names, and then the temporary one is removed.
    moved = linkat(dir_fd_, temp_name_.c_str(), dir_fd_, final_name_.c_str(), 0);
    if (moved == 0) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  }
  if (moved != 0 && errno == EEXIST) {
    Abandon();
    return std::nullopt;
  }
  if (moved != 0) return fail("rename");
  temp_name_.clear();
  // Set before the folder flush, so a failed flush returns an error while made still says that the
  // file is in place.
  made = true;
  if (fsync(dir_fd_) != 0) return fail("directory flush");
  Abandon();
  return std::nullopt;
}

// Drops whatever the handle holds and deletes an unfinished rewrite. A second call does nothing,
// so error paths may call it freely. name_ is kept for later messages.
void Handle::Abandon() {
  if (fd_ >= 0) close(fd_);
  // Must come before dir_fd_ is closed, because the temporary name is relative to that folder.
  if (!temp_name_.empty() && dir_fd_ >= 0) unlinkat(dir_fd_, temp_name_.c_str(), 0);
  if (dir_fd_ >= 0) close(dir_fd_);
  fd_ = dir_fd_ = -1;
  access_ = Access::kClosed;
  created_ = false;
  exists_ = false;
  temp_name_.clear();
}

// Cleans up before raising the error, so the temporary file is gone by the time it is reported.
// sys_errno arrives as a value and is not affected by the calls in Abandon.
void Handle::Fail(int dos_error, std::string_view operation, int sys_errno, const SourceLoc& where) {
  const std::string name = name_;
  Abandon();
  RunTimeError(dos_error, operation, name, sys_errno, where);
}

void Handle::FailBecause(int dos_error, std::string_view operation, std::string_view reason,
                         const SourceLoc& where) {
  const std::string name = name_;
  Abandon();
  RunTimeErrorBecause(dos_error, operation, name, reason, where);
}

void Handle::RequireRead(const SourceLoc& where) {
  if (access_ == Access::kClosed) RunTimeErrorBecause(dos_error::kFileNotOpen, "read", name_, "", where);
  // Reading from a file opened only for writing also abandons it, so a pending rewrite is dropped
  // and the old file stays.
  if (access_ == Access::kWrite) FailBecause(dos_error::kNotOpenForInput, "read", "", where);
}

void Handle::RequireWrite(const SourceLoc& where) {
  if (access_ == Access::kClosed) RunTimeErrorBecause(dos_error::kFileNotOpen, "write", name_, "", where);
  if (access_ == Access::kRead) FailBecause(dos_error::kNotOpenForOutput, "write", "", where);
}

}  // namespace dosfile_detail

using dosfile_detail::Access;

// ---------------------------------------------------------------- TextFile

void TextFile::Reset() {
  // Clears only the buffers and the error state. The handle is not touched, so the callers close
  // or abandon it themselves.
  in_.clear();
  in_pos_ = 0;
  out_.clear();
  soft_ = false;
  failure_.reset();
  append_from_ = -1;
}

void TextFile::Create(std::string_view name, Loc where) {
  // Closing writes out and commits the previous file before the new one is started.
  if (IsOpen()) Close(where);
  Reset();
  handle_.Rewrite(name, Access::kWrite, where);
}

void TextFile::OpenRead(std::string_view name, Loc where) {
  if (IsOpen()) Close(where);
  Reset();
  handle_.OpenExisting(name, Access::kRead, false, where);
}

std::optional<FileFailure> TextFile::TryCreate(std::string_view name, Loc where) {
  // In contrast to Create, a file still open here is dropped uncommitted: a pending rewrite is
  // deleted along with its buffered text.
  if (IsOpen()) handle_.Abandon();
  Reset();
  // From here on a failed write is remembered in failure_ and not raised, and TryClose delivers
  // it.
  soft_ = true;
  if (const auto failed = handle_.TryRewrite(name, Access::kWrite, where)) failure_ = ToFailure(*failed);
  return failure_;
}

std::optional<FileFailure> TextFile::TryAppend(std::string_view name, Loc where) {
  if (IsOpen()) handle_.Abandon();
  Reset();
  soft_ = true;
  const auto failed = handle_.TryOpenForAppend(name, where);
  struct stat st {};
  if (failed) {
    failure_ = ToFailure(*failed);
  } else if (fstat(handle_.fd(), &st) != 0) {
    failure_ = FileFailure{DosErrorFor(errno, IoKind::kOpen), "open", errno, {}};
  } else {
    // The length to cut back to if the append fails. For a 100-byte file ending in the Ctrl-Z
    // mark, the mark is cut off and this becomes 99; if that cut fails, it stays 100.
    append_from_ = st.st_size;
    // A DOS editor's end-of-text mark would hide what is appended behind it.
    char last = 0;
    if (st.st_size > 0 && ReadFullAt(handle_.fd(), &last, 1, st.st_size - 1) == 1 && last == kCtrlZ)
      append_from_ = ftruncate(handle_.fd(), st.st_size - 1) == 0 ? st.st_size - 1 : st.st_size;
  }
  if (failure_) handle_.Abandon();
  return failure_;
}

// Delivers the first error since TryCreate or TryAppend. Only a file opened by one of those two
// can be closed this way; after an earlier failure nothing more is written or committed.
std::optional<FileFailure> TextFile::TryClose() {
  if (!soft_) {
    failure_ = FileFailure{dos_error::kFileNotOpen, "close", 0, {}};
    return failure_;
  }
  if (!failure_ && IsOpen()) {
    Flush(Loc::current());
    // An append has no temporary file, so its data is forced to disk here, while it can still be
    // cut back to the old length.
    if (!failure_ && append_from_ >= 0 && fdatasync(handle_.fd()) != 0)
      failure_ = FileFailure{DosErrorFor(errno, IoKind::kWrite), "flush", errno, {}};
    if (failure_ && append_from_ >= 0 && ftruncate(handle_.fd(), append_from_) == 0) fdatasync(handle_.fd());
    if (!failure_)
      if (const auto failed = handle_.TryCommit()) failure_ = ToFailure(*failed);
  }
  handle_.Abandon();
  // Copied first because Reset clears failure_.
  std::optional<FileFailure> result = failure_;
  Reset();
  return result;
}

void TextFile::Append(std::string_view name, Loc where) {
  if (IsOpen()) Close(where);
  Reset();
  handle_.OpenExisting(name, Access::kWrite, true, where);
  // A DOS editor's end-of-text mark would hide what is appended behind it.
  struct stat st {};
  if (fstat(handle_.fd(), &st) != 0) handle_.Fail(DosErrorFor(errno, IoKind::kOpen), "open", errno, where);
  // An empty file has no last byte to look at; the read below would use offset -1.
  if (st.st_size == 0) return;
  char last = 0;
  if (ReadFullAt(handle_.fd(), &last, 1, st.st_size - 1) != 1)
    handle_.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
  if (last == kCtrlZ && ftruncate(handle_.fd(), st.st_size - 1) != 0)
    handle_.Fail(DosErrorFor(errno, IoKind::kWrite), "write", errno, where);
}

// Adds one chunk to the input buffer and returns false at the end of the file. Text already
// consumed is dropped first, so the buffer does not grow with the file.
bool TextFile::Fill(const Loc& where) {
  if (in_pos_ >= in_.size()) {
    in_.clear();
    in_pos_ = 0;
  }
  char buf[kReadChunk];
  for (;;) {
    const ssize_t n = read(handle_.fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) handle_.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
    in_.append(buf, static_cast<std::size_t>(n));
    return n > 0;
  }
}

int TextFile::Peek(const Loc& where) {
  if (in_pos_ >= in_.size() && !Fill(where)) return -1;
  const char c = in_[in_pos_];
  // Ctrl-Z ends the text as in DOS. It is not consumed, so later calls meet it again and what lies
  // behind it stays unread. The cast keeps byte 0xFF at 255, distinct from the -1 for the end.
  return c == kCtrlZ ? -1 : static_cast<unsigned char>(c);
}

// Accepts "\n", "\r" and "\r\n" as line ends and returns the line without them. At the end of the
// text it returns an empty string, just as for an empty line, so callers need Eof to tell the two
// apart.
std::string TextFile::ReadLine(Loc where) {
  handle_.RequireRead(where);
  std::string line;
  for (int c = Peek(where); c >= 0; c = Peek(where)) {
    ++in_pos_;
    if (c == '\n') break;
    if (c == '\r') {
      // Peek may load the next chunk here, so a "\r\n" split between two chunks still counts as
      // one line end.
      if (Peek(where) == '\n') ++in_pos_;
      break;
    }
    line += static_cast<char>(c);
  }
  return line;
}

// Uses up a whole line and takes the number at its start; text after a following blank is ignored.
// "  +42 apples" gives 42, while "42x", a blank line and a value too large for long are errors.
long TextFile::ReadNumber(Loc where) {
  handle_.RequireRead(where);
  if (Peek(where) < 0)
    handle_.FailBecause(dos_error::kDiskRead, "read", "no number before the end of the file", where);
  const std::string line = ReadLine(where);
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) i = line.size();
  // from_chars accepts a leading minus but no plus, so the plus is skipped by hand.
  if (i < line.size() && line[i] == '+') ++i;
  long value = 0;
  const char* first = line.data() + i;
  const char* last = line.data() + line.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  const bool ends_well = end == last || *end == ' ' || *end == '\t';
  // The last test refuses "+-5", which from_chars would read as -5 once the plus has been skipped.
  if (ec != std::errc() || !ends_well || (i > 0 && line[i - 1] == '+' && *first == '-')) {
    const std::string shown = line.size() > 20 ? line.substr(0, 20) + "..." : line;
    handle_.FailBecause(dos_error::kInvalidNumber, "read", "\"" + shown + "\" is not a number", where);
  }
  return value;
}

bool TextFile::Eof(Loc where) {
  handle_.RequireRead(where);
  return Peek(where) < 0;
}

void TextFile::Write(std::string_view text, Loc where) {
  // After a remembered failure further text is discarded quietly, so the caller can write on and
  // check once in TryClose.
  if (soft_ && (failure_ || !IsOpen())) return;
  handle_.RequireWrite(where);
  out_ += text;
  if (out_.size() >= kWriteChunk) Flush(where);
}

void TextFile::WriteLine(std::string_view text, Loc where) {
  Write(text, where);
  Write("\r\n", where);
}

void TextFile::Flush(const Loc& where) {
  if (out_.empty()) return;
  // Writes at the descriptor's own position, so successive flushes follow one another; a file
  // opened for appending gets them at its end.
  if (WriteFull(handle_.fd(), out_.data(), out_.size(), 0, false) < 0) {
    if (!soft_) handle_.Fail(DosErrorFor(errno, IoKind::kWrite), "write", errno, where);
    failure_ = FileFailure{DosErrorFor(errno, IoKind::kWrite), "write", errno, {}};
    // An append is cut back at once, so the file never keeps half of it.
    if (append_from_ >= 0 && ftruncate(handle_.fd(), append_from_) == 0) fdatasync(handle_.fd());
    // For a rewrite this deletes the temporary file, so the old contents survive. Later writes see
    // failure_ and do nothing.
    handle_.Abandon();
  }
  out_.clear();
}

void TextFile::Close(Loc where) {
  if (!IsOpen()) RunTimeErrorBecause(dos_error::kFileNotOpen, "close", handle_.name(), "", where);
  // The buffer must go out before Commit, which closes the descriptor. For a file opened for
  // reading the buffer is empty and this does nothing.
  Flush(where);
  handle_.Commit(where);
  in_.clear();
  in_pos_ = 0;
}

// ---------------------------------------------------------------- RecordFile

void RecordFile::Open(std::string_view name, Access access, const Loc& where) {
  if (IsOpen()) Close(where);
  handle_.OpenExisting(name, access, false, where);
  position_ = 0;
}

void RecordFile::Create(std::string_view name, Loc where) {
  if (IsOpen()) Close(where);
  // Records go to the temporary file and replace the old file only on Close. Access for both
  // directions lets the new records be read back before that.
  handle_.Rewrite(name, Access::kReadWrite, where);
  position_ = 0;
}

void RecordFile::OpenRead(std::string_view name, Loc where) { Open(name, Access::kRead, where); }
void RecordFile::OpenUpdate(std::string_view name, Loc where) { Open(name, Access::kReadWrite, where); }

void RecordFile::Seek(std::uint32_t record, Loc where) {
  if (!IsOpen()) RunTimeErrorBecause(dos_error::kFileNotOpen, "seek", handle_.name(), "", where);
  // Records count from 0, and the position is not checked against the size. Reading past the end
  // fails later, whereas writing there extends the file and leaves zero bytes in the gap.
  position_ = record;
}

void RecordFile::Read(void* record, Loc where) { ReadMany(record, 1, where); }
void RecordFile::Write(const void* record, Loc where) { WriteMany(record, 1, where); }

void RecordFile::ReadMany(void* records, std::uint32_t count, Loc where) {
  handle_.RequireRead(where);
  // Both factors are widened before the multiplication, so it is carried out in off_t. Record 3 of
  // 100-byte records starts at byte 300.
  const off_t offset = static_cast<off_t>(position_) * static_cast<off_t>(record_size_);
  const std::size_t bytes = std::size_t{count} * record_size_;
  const ssize_t n = ReadFullAt(handle_.fd(), records, bytes, offset);
  if (n < 0) handle_.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
  if (static_cast<std::size_t>(n) < bytes) {
    // Names the first record that is not complete. Reading 4 records of 100 bytes from record 3 in
    // a 550-byte file yields 250 bytes, so 3 + 250 / 100 = 5 is reported.
    const std::uint64_t first_missing = position_ + static_cast<std::uint64_t>(n) / record_size_;
    handle_.FailBecause(dos_error::kDiskRead, "read",
                        "record " + std::to_string(first_missing) + " is past the end of the file", where);
  }
  position_ += count;
}

void RecordFile::WriteMany(const void* records, std::uint32_t count, Loc where) {
  handle_.RequireWrite(where);
  const off_t offset = static_cast<off_t>(position_) * static_cast<off_t>(record_size_);
  if (WriteFull(handle_.fd(), records, std::size_t{count} * record_size_, offset, true) < 0)
    handle_.Fail(DosErrorFor(errno, IoKind::kWrite), "write", errno, where);
  position_ += count;
}

std::uint32_t RecordFile::Size(Loc where) {
  if (!IsOpen()) RunTimeErrorBecause(dos_error::kFileNotOpen, "size", handle_.name(), "", where);
  struct stat st {};
  if (fstat(handle_.fd(), &st) != 0) handle_.Fail(DosErrorFor(errno, IoKind::kRead), "size", errno, where);
  // Counts whole records only: 550 bytes of 100-byte records give 5, and the rest is ignored.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) / record_size_);
}

void RecordFile::Close(Loc where) {
  if (!IsOpen()) RunTimeErrorBecause(dos_error::kFileNotOpen, "close", handle_.name(), "", where);
  handle_.Commit(where);
}

namespace {

// Writes bytes at offset of an open file and flushes them; on a failure the
// file is put back as it was: cut to its old length, or the old bytes of a
// part that lay inside it written back.
std::optional<dosfile_detail::StepFailure> WriteInPlace(int fd, const void* bytes, std::size_t size,
                                                        off_t offset) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return dosfile_detail::StepFailure{"size", errno, IoKind::kWrite};
  const off_t old_size = st.st_size;
  std::string old_bytes;
  if (offset < old_size) {
    // Saves only the bytes that will be overwritten. With an old size of 250, an offset of 200 and
    // 100 new bytes, that is 50 bytes. At or past the old end nothing is saved, and cutting the
    // length is enough to undo the write.
    old_bytes.resize(static_cast<std::size_t>(std::min<off_t>(old_size - offset, static_cast<off_t>(size))));
    if (ReadFullAt(fd, old_bytes.data(), old_bytes.size(), offset) != static_cast<ssize_t>(old_bytes.size()))
      return dosfile_detail::StepFailure{"read", errno, IoKind::kRead};
  }
  std::optional<dosfile_detail::StepFailure> failed;
  if (WriteFull(fd, bytes, size, offset, true) < 0) {
    failed = dosfile_detail::StepFailure{"write", errno, IoKind::kWrite};
  } else if (fdatasync(fd) != 0) {
    failed = dosfile_detail::StepFailure{"flush", errno, IoKind::kWrite};
  }
  if (failed) {
    const int saved = errno;
    if (!old_bytes.empty()) WriteFull(fd, old_bytes.data(), old_bytes.size(), offset, true);
    // Removes what was written past the old end, then flushes the restored state. The results are
    // not reported, since the first failure is the one that counts.
    if (ftruncate(fd, old_size) == 0) fdatasync(fd);
    errno = saved;
  }
  return failed;
}

}  // namespace

void WriteRecordDurably(std::string_view name, std::uint32_t record, const void* bytes,
                        std::size_t record_size, SourceLoc where) {
  if (const auto failed = TryWriteRecordDurably(name, record, bytes, record_size, where))
    platform::RunTimeErrorBecause(
        failed->dos_error, failed->operation, name,
        failed->refusal.empty() ? std::strerror(failed->sys_errno) : failed->refusal, where);
}

// Opens or creates the file, writes one record in place and flushes it, then commits, which also
// flushes the folder if the file is new. The other records are not touched.
std::optional<FileFailure> TryWriteRecordDurably(std::string_view name, std::uint32_t record,
                                                 const void* bytes, std::size_t record_size,
                                                 SourceLoc where) {
  dosfile_detail::Handle file;
  if (const auto failed = file.TryOpenOrCreate(name, where)) return ToFailure(*failed);
  const off_t offset = static_cast<off_t>(record) * static_cast<off_t>(record_size);
  if (const auto failed = WriteInPlace(file.fd(), bytes, record_size, offset)) {
    file.Abandon();
    return ToFailure(*failed);
  }
  if (const auto failed = file.TryCommit()) return ToFailure(*failed);
  return std::nullopt;
}

std::optional<FileFailure> TryReplaceFile(std::string_view name, std::string_view bytes, SourceLoc where) {
  dosfile_detail::Handle file;
  if (const auto failed = file.TryRewrite(name, Access::kWrite, where)) return ToFailure(*failed);
  // The bytes go to the temporary file, so a failure halfway leaves the old file as it was. Empty
  // input is valid and produces an empty file.
  if (WriteFull(file.fd(), bytes.data(), bytes.size(), 0, false) < 0) {
    const dosfile_detail::StepFailure failed{"write", errno, IoKind::kWrite};
    file.Abandon();
    return ToFailure(failed);
  }
  if (const auto failed = file.TryCommit()) return ToFailure(*failed);
  return std::nullopt;
}

void AppendDurably(std::string_view name, std::string_view text, SourceLoc where) {
  if (const auto failed = TryAppendDurably(name, text, where))
    platform::RunTimeErrorBecause(
        failed->dos_error, failed->operation, name,
        failed->refusal.empty() ? std::strerror(failed->sys_errno) : failed->refusal, where);
}

std::optional<FileFailure> TryAppendDurably(std::string_view name, std::string_view text, SourceLoc where) {
  dosfile_detail::Handle file;
  if (const auto failed = file.TryOpenOrCreate(name, where)) return ToFailure(*failed);
  // The descriptor was opened without O_APPEND, so WriteInPlace writes at exactly this offset and
  // can cut the file back to it on failure.
  const off_t end = lseek(file.fd(), 0, SEEK_END);
  if (end < 0) {
    const dosfile_detail::StepFailure failed{"seek", errno, IoKind::kWrite};
    file.Abandon();
    return ToFailure(failed);
  }
  if (const auto failed = WriteInPlace(file.fd(), text.data(), text.size(), end)) {
    file.Abandon();
    return ToFailure(*failed);
  }
  if (const auto failed = file.TryCommit()) return ToFailure(*failed);
  return std::nullopt;
}

FailureKind KindOf(const FileFailure& failure) {
  // Tested first because a refusal carries a sys_errno of 0, which the switch would sort under
  // kOther.
  if (!failure.refusal.empty()) return FailureKind::kRefused;
  switch (failure.sys_errno) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FailureKind::kDiskFull;
    case EACCES:
    case EPERM:
    case EROFS:
      return FailureKind::kNoAccess;
    case EIO:
    case ENODEV:
    case ENXIO:
    // A name or folder that cannot be found is grouped with the I/O errors, so it is reported as a
    // vanished device.
    case ENOENT:
    case ENOTDIR:
    case ESTALE:
    case ENOTCONN:
      return FailureKind::kDeviceGone;
    default:
      return FailureKind::kOther;
  }
}

std::string FailureText(const FileFailure& failure) {
  std::string system = failure.sys_errno != 0 ? std::strerror(failure.sys_errno) : "";
  switch (KindOf(failure)) {
    case FailureKind::kRefused:
      return failure.refusal;
    case FailureKind::kDiskFull:
      return failure.sys_errno == EFBIG ? "the file size limit is reached" : "the disk is full";
    case FailureKind::kNoAccess:
      return "no access (" + system + ")";
    case FailureKind::kDeviceGone:
      return "the device is gone (" + system + ")";
    case FailureKind::kOther:
      break;
  }
  // Without a system error there is no strerror text, so the meaning of the DOS code is used.
  if (system.empty()) return std::string(platform::DosErrorMeaning(failure.dos_error));
  return system;
}

namespace {

FileStamp StampFrom(const struct stat& st) {
  FileStamp stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  // Widened before the multiplication so that nanoseconds fit: 1.5 seconds after the epoch becomes
  // 1500000000.
  stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return stamp;
}

}  // namespace

FileStamp StampOf(std::string_view name, SourceLoc where) {
  CheckPlainName(name, "stamp", where);
  const int dir_fd = OpenCurrentDirectory(name, where);
  const auto found = FindEntry(dir_fd, name, true, where);
  struct stat st {};
  const bool ok = found && fstatat(dir_fd, found->c_str(), &st, 0) == 0;
  close(dir_fd);
  // A missing file, and a name that is no regular file, give a default stamp and no error.
  return ok ? StampFrom(st) : FileStamp{};
}

bool ReadWholeFile(std::string_view name, std::string& bytes, FileStamp* stamp, SourceLoc where) {
  bytes.clear();
  if (stamp) *stamp = FileStamp{};
  if (!FileExists(name, where)) return false;
  dosfile_detail::Handle file;
  file.OpenExisting(name, Access::kRead, false, where);
  struct stat st {};
  // The stamp data is taken before the first read. If the file is changed during the reading, a
  // later stamp will differ from this one and the change can be noticed.
  if (fstat(file.fd(), &st) != 0) file.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
  char buf[kWriteChunk];
  for (off_t offset = 0;;) {
    const ssize_t n = ReadFullAt(file.fd(), buf, sizeof buf, offset);
    if (n < 0) file.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    offset += n;
  }
  if (stamp) *stamp = StampFrom(st);
  file.Abandon();
  return true;
}

std::optional<FileFailure> TryReadWholeFile(std::string_view name, std::string& bytes, FileStamp* stamp,
                                            SourceLoc where) {
  bytes.clear();
  if (stamp) *stamp = FileStamp{};
  CheckPlainName(name, "read", where);
  const int dir_fd = OpenCurrentDirectory(name, where);
  const auto found = FindEntry(dir_fd, name, false, where);
  // A missing file is no failure: the caller gets nullopt with bytes empty and the stamp at its
  // default.
  if (!found) {
    close(dir_fd);
    return std::nullopt;
  }
  // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer before the type check
  // below could refuse it.
  const int fd = openat(dir_fd, found->c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  // Saved because the close that follows may overwrite errno.
  const int open_errno = errno;
  close(dir_fd);
  if (fd < 0) return FileFailure{DosErrorFor(open_errno, IoKind::kOpen), "open", open_errno, {}};
  struct stat st {};
  std::optional<FileFailure> failed;
  if (fstat(fd, &st) != 0)
    failed = FileFailure{DosErrorFor(errno, IoKind::kRead), "read", errno, {}};
  else if (!S_ISREG(st.st_mode))
    failed = FileFailure{dos_error::kAccessDenied, "read", 0, NotRegularReason(st.st_mode)};
  char buf[kWriteChunk];
  for (off_t offset = 0; !failed;) {
    const ssize_t n = ReadFullAt(fd, buf, sizeof buf, offset);
    if (n < 0) failed = FileFailure{DosErrorFor(errno, IoKind::kRead), "read", errno, {}};
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
    offset += n;
  }
  close(fd);
  if (failed) {
    // Drops what was read before the failure, so the caller never takes half a file for a whole
    // one.
    bytes.clear();
    return failed;
  }
  if (stamp) *stamp = StampFrom(st);
  return std::nullopt;
}

// ---------------------------------------------------------------- directory

bool FileExists(std::string_view name, SourceLoc where) {
  CheckPlainName(name, "file-exists test", where);
  const int dir_fd = OpenCurrentDirectory(name, where);
  // Only regular files count, also through a link; a folder of that name gives false.
  const bool found = FindEntry(dir_fd, name, true, where).has_value();
  close(dir_fd);
  return found;
}

namespace {

// Matches the whole of s without regard to case. "A?" matches "A" and "AB" but not "ABC", because
// text left over at the end fails.
bool Glob(std::string_view p, std::string_view s) {
  while (!p.empty()) {
    const char c = p.front();
    p.remove_prefix(1);
    if (c == '*') {
      // Tries each possible length for the star, from nothing to the whole rest. For "*B" on "AB",
      // i = 0 leaves "AB" and fails, while i = 1 leaves "B" and matches.
      for (std::size_t i = 0; i <= s.size(); ++i)
        if (Glob(p, s.substr(i))) return true;
      return false;
    }
    if (c == '?') {
      if (!s.empty()) s.remove_prefix(1);  // at the end of the name "?" matches nothing
      continue;
    }
    if (s.empty() || ascii::Upper(c) != ascii::Upper(s.front())) return false;
    s.remove_prefix(1);
  }
  return s.empty();
}

// Both parts are views into the string that was split, which must outlive them.
struct NameParts {
  std::string_view base, ext;
};

// "A.B.TXT" splits into "A.B" and "TXT"; a name without a dot is all base and has an empty
// extension.
NameParts SplitAtLastDot(std::string_view s) {
  const std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

}  // namespace

bool MatchesDosPattern(std::string_view pattern, std::string_view name) {
  // Needs its own case because "*.*" must also match names without a dot, such as "README".
  if (pattern == "*.*") return true;
  // A pattern without a dot is held against the whole name: "*" matches "A.TXT", but "README" does
  // not match "README.TXT".
  if (pattern.find('.') == std::string_view::npos) return Glob(pattern, name);
  const NameParts p = SplitAtLastDot(pattern), n = SplitAtLastDot(name);
  // Base and extension are matched separately, so "*." finds names without an extension: "README"
  // but not "A.TXT".
  return Glob(p.base, n.base) && Glob(p.ext, n.ext);
}

// Collects and sorts all hits at once, then hands out the first through FindNext. Files made or
// deleted during the search therefore do not change its course.
bool FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& search, SourceLoc where) {
  CheckPlainName(pattern, "directory search", where);
  const int dir_fd = OpenCurrentDirectory(pattern, where);
  const auto names = ListDirectory(dir_fd);
  if (!names) {
    const int err = errno;
    close(dir_fd);
    RunTimeError(dos_error::kPathNotFound, "directory search", pattern, err, where);
  }
  search = SearchRec{};
  for (const std::string& n : *names) {
    // Temporary files of rewrites are left out of every listing.
    if (n.starts_with(kTempPrefix) || !MatchesDosPattern(pattern, n)) continue;
    struct stat st {};
    if (fstatat(dir_fd, n.c_str(), &st, 0) != 0) continue;  // a dangling link
    std::uint8_t a = 0;
    if (S_ISDIR(st.st_mode)) {
      a = file_attr::kDirectory;
    } else if (S_ISREG(st.st_mode)) {
      a = file_attr::kArchive;
      // Read-only here means that no one has write permission, as with mode 0444; whether this
      // process may write is not tested.
      if ((st.st_mode & 0222) == 0) a |= file_attr::kReadOnly;
    } else {
      continue;  // devices, pipes and sockets are no DOS files
    }
    if (n.front() == '.') a |= file_attr::kHidden;
    // Folders and hidden names appear only if attr asks for them, and a hidden folder needs both
    // bits. The archive and read-only bits never keep a file out.
    const std::uint8_t needs = a & (file_attr::kDirectory | file_attr::kHidden);
    if ((needs & attr) != needs) continue;
    search.hits.push_back({n, a, static_cast<std::int64_t>(st.st_size)});
  }
  close(dir_fd);
  std::sort(search.hits.begin(), search.hits.end(),
            [](const SearchRec::Hit& x, const SearchRec::Hit& y) { return NameLess(x.name, y.name); });
  return FindNext(search);
}

bool FindNext(SearchRec& search) {
  // At the end the name, attr and size of the last hit stay in place, so the result must be
  // checked before they are used.
  if (search.next >= search.hits.size()) return false;
  const SearchRec::Hit& hit = search.hits[search.next++];
  search.name = hit.name;
  search.attr = hit.attr;
  search.size = hit.size;
  return true;
}

std::int64_t DiskFree(SourceLoc where) {
  struct statvfs fs {};
  if (statvfs(".", &fs) != 0) RunTimeError(dos_error::kInvalidDrive, "free space test", ".", errno, where);
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // bytes give 4096000.
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

// ---------------------------------------------------------------- checks and leftovers

namespace {

// Why no new file can be made in the folder (the atomic rewrite needs one), or "".
std::string CreateProblemIn(int dir_fd, const std::string& beside) {
  // Really makes and removes a file, because permission bits alone do not reveal a read-only or
  // full file system. The probe is named like a rewrite's temporary file, so FindFirst does not
  // list it.
  const std::string probe = TempName(beside);
  const int fd = openat(dir_fd, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::string("no file can be made in its folder (") + std::strerror(errno) + ")";
  close(fd);
  unlinkat(dir_fd, probe.c_str(), 0);
  return {};
}

std::string WriteProblemAt(int dir_fd, std::string_view name, const SourceLoc& where) {
  const auto found = FindEntry(dir_fd, name, false, where);
  const WriteTarget target = ResolveForWrite(dir_fd, found ? *found : UpperName(name));
  if (!target.refusal.empty()) return target.refusal;
  std::string problem;
  if (target.exists) {
    // Opened without O_TRUNC, so the test leaves the contents alone.
    const int fd = openat(target.dir_fd, target.entry.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) problem = std::strerror(errno);
    if (fd >= 0) close(fd);
  }
  // Both tests matter: updates in place need a writable file, while a rewrite needs a folder in
  // which files can be made.
  if (problem.empty()) problem = CreateProblemIn(target.dir_fd, target.entry);
  close(target.dir_fd);
  return problem;
}

// ".~STEM.EXT.XXXXXX": the temporary name of a rewrite of STEM.EXT (see TempName).
bool IsRewriteOf(std::string_view entry, std::string_view stem) {
  if (!entry.starts_with(kTempPrefix)) return false;
  entry.remove_prefix(kTempPrefix.size());
  // The length test comes first so that the character after the stem can be looked at. For
  // ".~LOG.TXT.AB12CD" and stem "LOG", what remains afterwards is "TXT.AB12CD".
  if (entry.size() <= stem.size() || !SameIgnoringCase(entry.substr(0, stem.size()), stem) ||
      entry[stem.size()] != '.')
    return false;
  entry.remove_prefix(stem.size() + 1);
  const std::size_t dot = entry.find('.');
  // Only extensions of one to three characters count, so the temporary file of a name without an
  // extension, such as ".~README.AB12CD", is not recognised.
  if (dot == std::string_view::npos || dot == 0 || dot > 3) return false;
  const std::string_view suffix = entry.substr(dot + 1);
  return suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
         });
}

}  // namespace

std::string WriteProblem(std::string_view name, SourceLoc where) {
  CheckPlainName(name, "write test", where);
  const int dir_fd = OpenCurrentDirectory(name, where);
  std::string problem = WriteProblemAt(dir_fd, name, where);
  close(dir_fd);
  return problem;
}

// Deletes temporary files of rewrites with the given extension in the current directory and
// returns how many went. An empty stem stands for any stem. An unreadable folder counts as nothing
// removed.
int RemoveStaleRewrites(std::string_view stem, std::string_view ext, int min_age_s, SourceLoc where) {
  CheckPlainName(ext, "clean-up", where);
  const int dir_fd = OpenCurrentDirectory(ext, where);
  int removed = 0;
  // The fine clock: time() may stand a tick behind a just-written file's
  // time stamp, and so a second behind across a second's turn.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  const std::int64_t min_age_ns = static_cast<std::int64_t>(min_age_s) * 1'000'000'000;
  if (const auto names = ListDirectory(dir_fd)) {
    for (const std::string& n : *names) {
      // ".~" STEM "." EXT "." and six letters or digits
      if (!n.starts_with(kTempPrefix) || n.size() < kTempPrefix.size() + ext.size() + 9) continue;
      // Cuts off the prefix and the last 7 characters: ".~LOG.TXT.AB12CD" becomes "LOG.TXT", in
      // which dot is 7 - 3 - 1 = 3.
      const std::string_view file =
          std::string_view(n).substr(kTempPrefix.size(), n.size() - kTempPrefix.size() - 7);
      const std::size_t dot = file.size() - ext.size() - 1;
      if (file[dot] != '.' || !SameIgnoringCase(file.substr(dot + 1), ext)) continue;
      const std::string_view file_stem = file.substr(0, dot);
      if ((!stem.empty() && !SameIgnoringCase(file_stem, stem)) || !IsRewriteOf(n, file_stem)) continue;
      struct stat st {};
      if (fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      // No age asked for: every one goes, also one stamped ahead of the clock.
      const std::int64_t mtime_ns =
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
      // A young file may belong to a rewrite still in progress. With a minimum of 60 seconds, one
      // that is 59 seconds old is kept.
      if (min_age_s > 0 && now_ns - mtime_ns < min_age_ns) continue;
      if (unlinkat(dir_fd, n.c_str(), 0) == 0) ++removed;
    }
  }
  close(dir_fd);
  return removed;
}

// Says where a write to this name would really land, as folder path and entry after all links. Two
// names that lead to the same file thus give the same place.
std::optional<WritePlace> WritePlaceOf(std::string_view name, SourceLoc where) {
  CheckPlainName(name, "write test", where);
  const int dir_fd = OpenCurrentDirectory(name, where);
  const auto found = FindEntry(dir_fd, name, false, where);
  const WriteTarget target = ResolveForWrite(dir_fd, found ? *found : UpperName(name));
  // The target holds its own folder descriptor, so this one is no longer needed.
  close(dir_fd);
  if (!target.refusal.empty()) return std::nullopt;
  char path[4096];
  // On Linux this entry is a link to the path of the open folder, which turns the descriptor back
  // into a path.
  const std::string self = "/proc/self/fd/" + std::to_string(target.dir_fd);
  const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
  close(target.dir_fd);
  if (n <= 0) return std::nullopt;
  return WritePlace{std::string(path, static_cast<std::size_t>(n)), target.entry};
}

// Takes any extension of one to three characters and has no age limit, so it must not run while a
// rewrite of this stem is in progress: without its temporary file, that rewrite's commit would
// fail at the rename.
int RemoveLeftoverRewrites(std::string_view stem, SourceLoc where) {
  CheckPlainName(stem, "clean-up", where);
  const int dir_fd = OpenCurrentDirectory(stem, where);
  int removed = 0;
  if (const auto names = ListDirectory(dir_fd)) {
    for (const std::string& n : *names) {
      struct stat st {};
      if (!IsRewriteOf(n, stem) || fstatat(dir_fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      if (unlinkat(dir_fd, n.c_str(), 0) == 0) ++removed;
    }
  }
  close(dir_fd);
  return removed;
}

namespace {

bool SameBytes(int a, int b) {
  char x[kReadChunk], y[kReadChunk];
  for (off_t offset = 0;;) {
    const ssize_t n = ReadFullAt(a, x, sizeof x, offset);
    const ssize_t m = ReadFullAt(b, y, sizeof y, offset);
    // Different counts mean different lengths. A read error also counts as different, so true is
    // returned only after both files were read to their end and matched.
    if (n < 0 || n != m || std::memcmp(x, y, static_cast<std::size_t>(n)) != 0) return false;
    if (n == 0) return true;
    offset += n;
  }
}

}  // namespace

CopyResult CopyToNewFile(std::string_view from, std::string_view to, SourceLoc where) {
  CopyResult result = CopyResult::kOtherExists;
  if (const auto failed = TryCopyToNewFile(from, to, result, where))
    platform::RunTimeErrorBecause(
        failed->dos_error, failed->operation, to,
        failed->refusal.empty() ? std::strerror(failed->sys_errno) : failed->refusal, where);
  return result;
}

// Never replaces an existing file. result becomes kSameExists if the target already holds the same
// bytes, kCopied if a new file was made, and kOtherExists otherwise. A source that cannot be
// opened or read is raised and not returned.
std::optional<FileFailure> TryCopyToNewFile(std::string_view from, std::string_view to, CopyResult& result,
                                            SourceLoc where) {
  result = CopyResult::kOtherExists;
  CheckPlainName(to, "copy", where);
  dosfile_detail::Handle in;
  in.OpenExisting(from, Access::kRead, false, where);
  bool exists = false, regular = false;
  {
    const int dir_fd = OpenCurrentDirectory(to, where);
    const auto found = FindEntry(dir_fd, to, false, where);
    exists = found.has_value();
    regular = exists && IsRegularAt(dir_fd, *found);
    close(dir_fd);
  }
  // A folder, a device or a link without a target takes up the name, and there is nothing to
  // compare it with.
  if (exists && !regular) return std::nullopt;
  if (exists) {
    dosfile_detail::Handle old;
    old.OpenExisting(to, Access::kRead, false, where);
    if (SameBytes(in.fd(), old.fd())) result = CopyResult::kSameExists;
    return std::nullopt;
  }
  dosfile_detail::Handle out;
  if (const auto failed = out.TryRewrite(to, Access::kWrite, where)) return ToFailure(*failed);
  char buf[kWriteChunk];
  for (off_t offset = 0;;) {
    const ssize_t n = ReadFullAt(in.fd(), buf, sizeof buf, offset);
    if (n < 0) in.Fail(DosErrorFor(errno, IoKind::kRead), "read", errno, where);
    if (n == 0) break;
    if (WriteFull(out.fd(), buf, static_cast<std::size_t>(n), offset, true) < 0) {
      const dosfile_detail::StepFailure failed{"write", errno, IoKind::kWrite};
      out.Abandon();
      return ToFailure(failed);
    }
    offset += n;
  }
  bool made = false;
  if (const auto failed = out.TryCommitNew(made)) return ToFailure(*failed);
  // If another program took the name during the copying, made is false and result stays
  // kOtherExists, without comparing the contents again.
  if (made) result = CopyResult::kCopied;
  return std::nullopt;
}
