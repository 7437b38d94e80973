// The run-time error report: how every failed file operation, and every other
// fatal condition that DOS would have reported with an error number, ends
// the program.
//
// RunTimeError builds one line, for example
//   Runtime error 101 (Disk write error) during write of "CONTEST.LOG":
//   No space left on device, at logger/log/logstore.cpp:123
// (on one line), and ends through platform::ExitProgram with the error number
// as exit status, so the key line is up and the terminal restored before the
// line appears on stderr. In headless tests ExitProgram throws
// platform::ProgramEnded{number, line} instead.
//
// Callers: the DOS file layer (platform/dosfile) after every failed system
// call, and any Part that meets a DOS-style fatal error (heap overflow).
// Foreground only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The caller's code position, taken by a default argument. (Our own small
// type: clang 14 cannot build std::source_location from libstdc++ 12.)
class SourceLoc {
 public:
  static constexpr SourceLoc current(const char* file = __builtin_FILE(),
                                     std::uint_least32_t line = __builtin_LINE()) {
    return SourceLoc(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr std::uint_least32_t line() const { return line_; }

 private:
  constexpr SourceLoc(const char* file, std::uint_least32_t line) : file_(file), line_(line) {}
  const char* file_;
  std::uint_least32_t line_;
};

// DOS and run-time error numbers used by the programs.
namespace dos_error {
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;  // also: a name that is not a plain file name
constexpr int kTooManyOpenFiles = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kDiskRead = 100;
constexpr int kDiskWrite = 101;
constexpr int kFileNotOpen = 103;
constexpr int kNotOpenForInput = 104;
constexpr int kNotOpenForOutput = 105;
constexpr int kInvalidNumber = 106;
constexpr int kWriteProtected = 150;
constexpr int kHeapOverflow = 203;
}  // namespace dos_error

// The meaning of an error number ("Disk write error"); "Unknown error" for
// numbers not in the table.
std::string_view DosErrorMeaning(int dos_error);

// Which way the failed operation went; the same errno means different DOS
// errors for a read and a write (EIO is 100 or 101).
enum class IoKind { kOpen, kRead, kWrite };
int DosErrorFor(int sys_errno, IoKind kind);

// "logger/log/logstore.cpp:123": the position relative to the source tree.
std::string CodePosition(const SourceLoc& where);

// The report line without ending the program (what RunTimeError prints).
// An empty reason leaves out the ": reason" part, an empty file the "of ...".
std::string RunTimeErrorText(int dos_error, std::string_view operation, std::string_view file,
                             std::string_view reason, const SourceLoc& where);

// Ends the program with the report; the reason is strerror(sys_errno), or
// none when sys_errno is 0.
[[noreturn]] void RunTimeError(int dos_error, std::string_view operation, std::string_view file,
                               int sys_errno, SourceLoc where = SourceLoc::current());
// The same with a reason of our own (a line that is no number, a name that
// is not a plain file name, a read past the end).
[[noreturn]] void RunTimeErrorBecause(int dos_error, std::string_view operation, std::string_view file,
                                      std::string_view reason, SourceLoc where = SourceLoc::current());

}  // namespace platform
