// The run-time error report (see runerror.h).
#include "platform/runerror.h"

#include <cerrno>
#include <cstring>

#include "platform/exit.h"

namespace platform {

namespace {

// The text views string literals, so what DosErrorMeaning returns stays valid for the life of the
// program.
struct Meaning {
  int number;
  std::string_view text;
};

// The DOS and run-time error numbers with their classic meanings.
constexpr Meaning kMeanings[] = {
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
};

// Evaluated at compile time by the static_assert below. Starting from 0 makes the first number at
// least 1, and the strict comparison also rejects duplicates. The limit is 255 because an exit
// status keeps only eight bits: 256 would reach the parent as 0, which means success.
constexpr bool NumbersAscendAndFitExitStatus() {
  int last = 0;
  for (const Meaning& m : kMeanings) {
    if (m.number <= last || m.number > 255) return false;
    last = m.number;
  }
  return true;
}
static_assert(NumbersAscendAndFitExitStatus(), "error numbers sorted, each a valid exit status");

// DosErrorFor takes the first row that matches, whatever the kind of operation. An errno whose
// meaning depends on reading or writing must therefore stay out of the table.
struct ErrnoRow {
  int sys_errno;
  int dos_error;
};

// errno values whose DOS error does not depend on the direction of the operation.
constexpr ErrnoRow kErrnoRows[] = {
    {ENOENT, dos_error::kFileNotFound},       {ENOTDIR, dos_error::kPathNotFound},
    {ENAMETOOLONG, dos_error::kPathNotFound}, {ELOOP, dos_error::kPathNotFound},
    {EMFILE, dos_error::kTooManyOpenFiles},   {ENFILE, dos_error::kTooManyOpenFiles},
    {EACCES, dos_error::kAccessDenied},       {EPERM, dos_error::kAccessDenied},
    {EISDIR, dos_error::kAccessDenied},       {ETXTBSY, dos_error::kAccessDenied},
    {EEXIST, dos_error::kAccessDenied},       {EBUSY, dos_error::kAccessDenied},
    {EBADF, dos_error::kInvalidHandle},       {ENODEV, dos_error::kInvalidDrive},
    {ENXIO, dos_error::kInvalidDrive},        {EROFS, dos_error::kWriteProtected},
    {ENOSPC, dos_error::kDiskWrite},          {EFBIG, dos_error::kDiskWrite},
    {EDQUOT, dos_error::kDiskWrite},
};

// The part of this file's path, as the compiler named it, above the source tree.
std::string_view SourceRoot() {
  // With __FILE__ as "/src/app/platform/runerror.cpp" the root is "/src/app/". The tail repeats
  // this file's own place in the tree, so moving or renaming the file means changing it too.
  constexpr std::string_view self = __FILE__;
  constexpr std::string_view tail = "platform/runerror.cpp";
  // The size test must come first: the subtraction is unsigned and would wrap for a shorter path,
  // and substr would then throw.
  if (self.size() >= tail.size() && self.substr(self.size() - tail.size()) == tail)
    return self.substr(0, self.size() - tail.size());
  // An empty root makes CodePosition leave file names as the compiler gave them.
  return {};
}

}  // namespace

// A number missing from the table is not an error here, so a report can be built for any value.
std::string_view DosErrorMeaning(int dos_error) {
  for (const Meaning& m : kMeanings)
    if (m.number == dos_error) return m.text;
  return "Unknown error";
}

// The table decides first and kind only matters for what it lacks. EIO gives 100 for a read, 101
// for a write and 5 for an open, while ENOSPC gives 101 for all three.
int DosErrorFor(int sys_errno, IoKind kind) {
  for (const ErrnoRow& row : kErrnoRows)
    if (row.sys_errno == sys_errno) return row.dos_error;
  switch (kind) {
    case IoKind::kRead:
      return dos_error::kDiskRead;
    case IoKind::kWrite:
      return dos_error::kDiskWrite;
    // Leaves the switch for the return below, which also covers a kind outside the enumerators.
    case IoKind::kOpen:
      break;
  }
  return dos_error::kAccessDenied;
}

std::string CodePosition(const SourceLoc& where) {
  std::string_view file = where.file_name();
  const std::string_view root = SourceRoot();
  // A file name that does not start with the root, such as one from a header elsewhere, is kept
  // whole.
  if (!root.empty() && file.substr(0, root.size()) == root) file.remove_prefix(root.size());
  return std::string(file) + ":" + std::to_string(where.line());
}

// For error 2, operation "open", file "A.TXT" and no reason the line reads: Runtime error 2 (File
// not found) during open of "A.TXT", at, and then the position.
std::string RunTimeErrorText(int dos_error, std::string_view operation, std::string_view file,
                             std::string_view reason, const SourceLoc& where) {
  std::string line = "Runtime error " + std::to_string(dos_error) + " (";
  line += DosErrorMeaning(dos_error);
  line += ") during ";
  line += operation;
  if (!file.empty()) {
    line += " of \"";
    line += file;
    line += '"';
  }
  if (!reason.empty()) {
    line += ": ";
    line += reason;
  }
  line += ", at ";
  line += CodePosition(where);
  return line;
}

// The default for where is evaluated at the call, so it names the caller's line. A wrapper around
// this function must take and pass on its own SourceLoc, or the report will name the wrapper.
void RunTimeError(int dos_error, std::string_view operation, std::string_view file, int sys_errno,
                  SourceLoc where) {
  // Zero is tested because strerror(0) would put a success text into the report. The view points
  // at strerror's own storage, which a later call may overwrite, and RunTimeErrorText copies it
  // into the line before that matters.
  const std::string_view reason = sys_errno != 0 ? std::strerror(sys_errno) : "";
  ExitProgram(dos_error, RunTimeErrorText(dos_error, operation, file, reason, where));
}

// Builds the line itself instead of going through RunTimeError, which can only take its reason
// from an errno.
void RunTimeErrorBecause(int dos_error, std::string_view operation, std::string_view file,
                         std::string_view reason, SourceLoc where) {
  ExitProgram(dos_error, RunTimeErrorText(dos_error, operation, file, reason, where));
}

}  // namespace platform
