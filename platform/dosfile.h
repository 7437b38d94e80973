// Files with DOS semantics in the current directory: text files, files of
// fixed-size records, the file-exists test, directory search and free disk
// space.
//
// Every operation checks its result at once; a failure ends the program with
// the run-time error report (platform/runerror.h) naming the operation, the
// file and the caller's code position. Callers never test results.
//
// Names. A name is a plain file name in the current directory, never a path:
// an empty name, ".", "..", or a name holding "/" or NUL is refused with error
// 3 (callers validate typed names first; this is the last guard). A name is
// found like DOS finds it: the exact name first, then a case-insensitive match
// (ASCII letters) in the directory. A new file gets the name in upper case;
// an existing file that matches keeps its own spelling. The current directory
// is taken at the moment of each open.
//
// The write gate. Every operation here that writes applies one rule before
// anything is written: a name may be written when it is a regular file or
// nothing. A symbolic link is followed (link to link too) to its final
// target, which must be a regular file, or absent with its folder present
// (then the target is created there). A folder, a device, a FIFO, a socket,
// a link into a folder that does not exist and a loop of links are refused.
// The ending forms report a refusal as a run-time error (3 for a link that
// leads nowhere, 5 for the rest); the Try forms return it as a FileFailure
// whose refusal says why. WriteProblem() asks the same question up front
// (and also whether the folder takes a new file) without writing.
//
// Rewrites are atomic. Create() writes a temporary file (".~NAME.xxxxxx", a
// hidden name no search returns) in the same directory; Close() flushes it to
// disk, renames it over the old file and flushes the directory. Until then
// the old file stays whole under its name: a crash or a failure before the
// rename leaves it as it was (a failing Close removes the temporary file).
// An object destroyed without Close() abandons its rewrite the same way.
// A name that is a symbolic link is rewritten at the link's final target, in
// the target's folder, so the link stays a link.
//
// Writes that fail in place (an append, a record) put the file back as it
// was: an append is cut back to the old length, a record past the old end
// is cut off, a record in place gets its old bytes back. SIGXFSZ (a file size
// limit) is ignored from the first write on, so it fails like a full disk.
//
// Text files: lines end with CR LF when written; reading takes CR LF, LF or
// CR as a line end, a last line without one, and a Ctrl-Z (1Ah) as the end
// of the text, as DOS editors leave it. Append() drops a Ctrl-Z at the end.
//
// Error numbers: 2 a missing file; 3 a bad name; 5 access denied or a
// directory; 100 a failed read or a read past the end (a number or a record
// that is not there); 101 a failed write (disk full, file too large); 103 an
// operation on a closed file; 104/105 reading a file opened for writing or
// the other way round; 106 a line that is not a number.
//
// Foreground only; no file is meant to stay open while the operator types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runerror.h"

namespace dosfile_detail {

enum class Access { kClosed, kRead, kWrite, kReadWrite };

// The step of a rewrite that failed, for the forms that return it.
struct StepFailure {
  std::string_view operation;
  int sys_errno;
  platform::IoKind kind;
  std::string refusal = {};  // not empty: the write gate refused the name, and why
  int refusal_error = 0;     // the run-time error number of that refusal
};

// One open file: descriptor, the directory it lives in, and for a rewrite
// the temporary name that Commit renames.
class Handle {
 public:
  Handle() = default;
  ~Handle() { Abandon(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Opens an existing file (error 2 when there is none).
  void OpenExisting(std::string_view name, Access access, bool append, const platform::SourceLoc& where);
  // Starts an atomic rewrite (kWrite or kReadWrite).
  void Rewrite(std::string_view name, Access access, const platform::SourceLoc& where);
  // The same, returning the failed step instead of ending the program (the
  // handle is then closed and no temporary file is left).
  std::optional<StepFailure> TryRewrite(std::string_view name, Access access,
                                        const platform::SourceLoc& where);
  // Opens the file for update, creating it empty when there is none.
  void OpenOrCreate(std::string_view name, const platform::SourceLoc& where);
  std::optional<StepFailure> TryOpenOrCreate(std::string_view name, const platform::SourceLoc& where);
  // Opens an existing file for writing at its end, returning the failed step.
  std::optional<StepFailure> TryOpenForAppend(std::string_view name, const platform::SourceLoc& where);
  // Close: a rewrite is flushed, renamed into place and the directory flushed.
  void Commit(const platform::SourceLoc& where);
  // Commits a rewrite only when no file of the name exists; false (and the
  // temporary file removed) when one does.
  bool CommitNew(const platform::SourceLoc& where);
  // The same, returning the failed step; made tells whether the file is in place.
  std::optional<StepFailure> TryCommitNew(bool& made);
  // The same, returning the failed step; the handle is closed either way and
  // a failed rewrite leaves the old file as it was.
  std::optional<StepFailure> TryCommit();
  // Closes without committing; a rewrite's temporary file is removed.
  void Abandon();
  // Abandons the file, then reports the error and ends the program.
  [[noreturn]] void Fail(int dos_error, std::string_view operation, int sys_errno,
                         const platform::SourceLoc& where);
  [[noreturn]] void FailBecause(int dos_error, std::string_view operation, std::string_view reason,
                                const platform::SourceLoc& where);

  // Reports 103/104/105 unless the file is open for that direction.
  void RequireRead(const platform::SourceLoc& where);
  void RequireWrite(const platform::SourceLoc& where);

  int fd() const { return fd_; }
  bool is_open() const { return access_ != Access::kClosed; }
  const std::string& name() const { return name_; }

 private:
  void OpenDirectory(std::string_view name, const platform::SourceLoc& where);
  std::optional<StepFailure> TryOpenDirectory(std::string_view name, const platform::SourceLoc& where);
  void CheckRegular(const platform::SourceLoc& where);
  std::optional<StepFailure> CheckWritable();
  std::optional<StepFailure> Resolve(std::string_view name, const platform::SourceLoc& where);
  [[noreturn]] void FailStep(const StepFailure& failed, const platform::SourceLoc& where);

  int fd_ = -1;
  int dir_fd_ = -1;
  Access access_ = Access::kClosed;
  bool created_ = false;    // the directory gained an entry that must reach the disk
  bool exists_ = false;     // after Resolve: the final entry exists
  std::string name_;        // as the caller gave it, for reports
  std::string final_name_;  // the name in the directory
  std::string temp_name_;   // non-empty while a rewrite is open
};

}  // namespace dosfile_detail

// A failed write that the caller reports itself (the Try forms).
struct FileFailure {
  int dos_error = 0;      // as the run-time error report would give it
  std::string operation;  // "create", "write", "flush", "rename", ...
  int sys_errno = 0;
  std::string refusal;  // not empty: the write gate refused the name, and why
};

// What a failure means to the operator.
enum class FailureKind {
  kRefused,     // the name is no file that may be written (the write gate)
  kDiskFull,    // no space, a quota, a file size limit
  kNoAccess,    // permissions, a read-only file system
  kDeviceGone,  // an I/O error, a device or folder that went away
  kOther,
};
FailureKind KindOf(const FileFailure& failure);
// A short text for a note or a box: "the disk is full", "no access (Read-only
// file system)", "the device is gone (Input/output error)", or the refusal.
std::string FailureText(const FileFailure& failure);

// A text file (Turbo Pascal's Text).
class TextFile {
 public:
  using Loc = platform::SourceLoc;

  // Creates the file, or rewrites an existing one (atomically, see above).
  void Create(std::string_view name, Loc where = Loc::current());
  void OpenRead(std::string_view name, Loc where = Loc::current());
  // Opens an existing file for writing at its end (error 2 when missing).
  void Append(std::string_view name, Loc where = Loc::current());

  // The next line without its line end; at the end of the file an empty line.
  std::string ReadLine(Loc where = Loc::current());
  // The whole number at the start of the next line (blanks before it allowed);
  // the rest of the line is skipped. A line that does not start with a number
  // followed by a blank or the line end is error 106; at the end of the file
  // there is no number to read (error 100).
  long ReadNumber(Loc where = Loc::current());
  // True when nothing is left to read (or a Ctrl-Z is next).
  bool Eof(Loc where = Loc::current());

  void Write(std::string_view text, Loc where = Loc::current());
  void WriteLine(std::string_view text = {}, Loc where = Loc::current());  // text, CR, LF

  void Close(Loc where = Loc::current());
  bool IsOpen() const { return handle_.is_open(); }

  // The forms that never end the program: a failure is returned (and the
  // file left as it was) instead. After TryCreate or TryAppend, Write and
  // WriteLine never end the program either: the first failure is kept, later
  // text dropped, and TryClose returns it. TryCreate is an atomic rewrite;
  // TryAppend (error 2 when the file is missing) cuts the file back to its
  // old length when a write or the flush at TryClose fails.
  std::optional<FileFailure> TryCreate(std::string_view name, Loc where = Loc::current());
  std::optional<FileFailure> TryAppend(std::string_view name, Loc where = Loc::current());
  std::optional<FileFailure> TryClose();

 private:
  void Reset();
  bool Fill(const Loc& where);  // false at the end of the file
  int Peek(const Loc& where);   // next byte, or -1 at the end of the text
  void Flush(const Loc& where);

  dosfile_detail::Handle handle_;
  std::string in_;
  std::size_t in_pos_ = 0;
  std::string out_;
  bool soft_ = false;                   // opened by a Try form
  std::optional<FileFailure> failure_;  // the first failure of a soft file
  long long append_from_ = -1;          // TryAppend: the length to cut back to
};

// A file of fixed-size records (Turbo Pascal's typed file), records numbered
// from 0. A last partial record (a file whose length is not a multiple of the
// record size) does not count: Size() and Eof() ignore it.
class RecordFile {
 public:
  using Loc = platform::SourceLoc;

  explicit RecordFile(std::size_t record_size) : record_size_(record_size) {}

  // Creates the file, or rewrites an existing one (atomically, see above).
  void Create(std::string_view name, Loc where = Loc::current());
  void OpenRead(std::string_view name, Loc where = Loc::current());
  void OpenUpdate(std::string_view name, Loc where = Loc::current());  // read and write in place

  // Moves to record n; beyond the end is allowed for writing (the gap reads as zeros).
  void Seek(std::uint32_t record, Loc where = Loc::current());
  // Reads record_size bytes into record and moves on (error 100 past the end).
  void Read(void* record, Loc where = Loc::current());
  void Write(const void* record, Loc where = Loc::current());
  // The same for count records in a row, in one system call.
  void ReadMany(void* records, std::uint32_t count, Loc where = Loc::current());
  void WriteMany(const void* records, std::uint32_t count, Loc where = Loc::current());
  std::uint32_t Size(Loc where = Loc::current());  // whole records in the file
  std::uint32_t Position() const { return position_; }
  bool Eof(Loc where = Loc::current()) { return position_ >= Size(where); }

  void Close(Loc where = Loc::current());
  bool IsOpen() const { return handle_.is_open(); }
  std::size_t RecordSize() const { return record_size_; }

 private:
  void Open(std::string_view name, dosfile_detail::Access access, const Loc& where);

  std::size_t record_size_;
  std::uint32_t position_ = 0;
  dosfile_detail::Handle handle_;
};

// Writes one record where it must reach the disk before the call returns:
// opens the file for update (creating it when missing), writes record n at
// n × record_size, flushes the data to disk (and, for a new file, the
// directory) and closes it.
void WriteRecordDurably(std::string_view name, std::uint32_t record, const void* bytes,
                        std::size_t record_size, platform::SourceLoc where = platform::SourceLoc::current());
// The same, returning the failure instead of ending the program; the file is
// then as it was before the call (see "Writes that fail in place" above).
std::optional<FileFailure> TryWriteRecordDurably(std::string_view name, std::uint32_t record,
                                                 const void* bytes, std::size_t record_size,
                                                 platform::SourceLoc where = platform::SourceLoc::current());

// Why the file cannot be written the way the programs write it (a record in
// place, and the atomic rewrite, which needs a new file in the folder of the
// file or of its link's target), or "" when it can. A missing file must be
// creatable. Reasons: "it is a folder", "it is no regular file (a device)"
// (or a FIFO, a socket), "it is a link to a file that does not exist" (its
// folder is missing too), "it is a loop of links", the system's reason ("Permission denied", "Read-only file
// system"), or "no file can be made in its folder (...)". Nothing is left behind.
std::string WriteProblem(std::string_view name, platform::SourceLoc where = platform::SourceLoc::current());

// Where a write of the name lands, links followed as the write gate follows
// them: the real folder (an absolute path without links) and the entry's name
// there; nullopt when the gate refuses the name.
struct WritePlace {
  std::string folder;
  std::string entry;
};
std::optional<WritePlace> WritePlaceOf(std::string_view name,
                                       platform::SourceLoc where = platform::SourceLoc::current());

// Removes what interrupted rewrites of the files STEM.EXT left in the current
// directory: regular files named ".~STEM.EXT.XXXXXX" exactly as Create makes
// them (case ignored). Returns how many were removed. Only safe while no
// other program may be rewriting one of those files.
int RemoveLeftoverRewrites(std::string_view stem, platform::SourceLoc where = platform::SourceLoc::current());
// The same for files other programs in the folder share (DEFAULT.SET,
// PA_CALL.DAT, operators' set-up files): temporaries ".~STEM.EXT.XXXXXX" of
// that extension (an empty stem: of any name) older than min_age_s seconds,
// so a rewrite that another program has under way is left alone; with 0,
// every one of them.
int RemoveStaleRewrites(std::string_view stem, std::string_view ext, int min_age_s,
                        platform::SourceLoc where = platform::SourceLoc::current());

// Copies the file byte for byte to a new file `to` (durably, through a
// temporary file). A file of that name is never overwritten: then nothing is
// written, and the result tells whether it already holds the same bytes.
enum class CopyResult { kCopied, kSameExists, kOtherExists };
CopyResult CopyToNewFile(std::string_view from, std::string_view to,
                         platform::SourceLoc where = platform::SourceLoc::current());
// The same, a copy that cannot be written (a full disk, a file size limit, no
// access, a name that is no file) returned instead of ending the program: then
// `to` is not made and no temporary file is left.
std::optional<FileFailure> TryCopyToNewFile(std::string_view from, std::string_view to, CopyResult& result,
                                            platform::SourceLoc where = platform::SourceLoc::current());

// Replaces the file with bytes in one atomic rewrite, as Create, Write and
// Close of a TextFile do, but a failure does not end the program: the file of
// that name stays as it was, no temporary file is left, and the failed step
// is returned. For outputs whose failure the program survives (exports); a
// name that is not a plain file name is still error 3.
std::optional<FileFailure> TryReplaceFile(std::string_view name, std::string_view bytes,
                                          platform::SourceLoc where = platform::SourceLoc::current());

// Appends text (usually whole lines with their CR LF) to the end of a file
// where it must reach the disk before the call returns: the file is created
// when missing, the data flushed to disk (and, for a new file, the directory)
// and the file closed. For side files that grow by one line per QSO.
void AppendDurably(std::string_view name, std::string_view text,
                   platform::SourceLoc where = platform::SourceLoc::current());
// The same, returning the failure; the file is then cut back to its old length.
std::optional<FileFailure> TryAppendDurably(std::string_view name, std::string_view text,
                                            platform::SourceLoc where = platform::SourceLoc::current());

// What tells one version of a file from another: device, inode, size and
// modification time (links followed); exists is false for a missing file.
struct FileStamp {
  bool exists = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, mtime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(std::string_view name, platform::SourceLoc where = platform::SourceLoc::current());

// Reads the whole file, every byte as it stands, and its stamp taken from the
// same open file. False (bytes empty) when there is no file of that name; a
// failed read ends the program like every read.
bool ReadWholeFile(std::string_view name, std::string& bytes, FileStamp* stamp = nullptr,
                   platform::SourceLoc where = platform::SourceLoc::current());
// The same, never ending the program: the failure when the name cannot be
// read (no access, a folder, a device, a read error), bytes then empty;
// nullopt with bytes empty and stamp->exists false when there is no such name.
std::optional<FileFailure> TryReadWholeFile(std::string_view name, std::string& bytes,
                                            FileStamp* stamp = nullptr,
                                            platform::SourceLoc where = platform::SourceLoc::current());

// Whether a regular file of that name is in the current directory (same matching).
bool FileExists(std::string_view name, platform::SourceLoc where = platform::SourceLoc::current());

// DOS file attributes of the directory search.
namespace file_attr {
constexpr std::uint8_t kReadOnly = 0x01;
constexpr std::uint8_t kHidden = 0x02;  // names that begin with "."
constexpr std::uint8_t kSysFile = 0x04;
constexpr std::uint8_t kVolumeId = 0x08;
constexpr std::uint8_t kDirectory = 0x10;
constexpr std::uint8_t kArchive = 0x20;
constexpr std::uint8_t kAnyFile = 0x3F;
}  // namespace file_attr

// One hit of the directory search, and where the search goes on from.
struct SearchRec {
  std::string name;
  std::uint8_t attr = 0;
  std::int64_t size = 0;

  struct Hit {
    std::string name;
    std::uint8_t attr;
    std::int64_t size;
  };
  std::vector<Hit> hits;
  std::size_t next = 0;
};

// Directory search over a pattern such as "*.PAR": "*" matches any run of
// characters, "?" one character (or none at the end of the name part), case
// does not matter; name and extension (split at the last ".") are matched
// separately, "*.*" matches every name, and a pattern without "." is matched
// against the whole name. Regular files are always found; directories only
// when the mask holds kDirectory, hidden names only with kHidden. The hits
// come sorted by name. FindFirst takes the directory's contents at the call;
// both return false when there is no (further) hit.
bool FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& search,
               platform::SourceLoc where = platform::SourceLoc::current());
bool FindNext(SearchRec& search);
// The matching rule alone.
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

// Bytes free for this user on the file system of the current directory.
std::int64_t DiskFree(platform::SourceLoc where = platform::SourceLoc::current());
