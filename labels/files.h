// The label printer's files in the current folder: the name lists of the
// logs (".LOG") and the operator files (".USR"), the operator menu and the
// " USER DATA " dialog that reads, creates or shows the operator file, the
// log menu, and the log read into memory (never written back).
//
// Operator file: four text lines ended by CR LF, the sender's call, TX/RX,
// antenna (all three upper case, at most 16 characters) and first name (at
// most 8). On reading, each line is cut to its field and a missing line
// gives an empty field.
//
// Callers: the start-up and the F1 and F7 keys. Foreground only; a failure
// of the operator file or the log ends the program with the run-time error
// report.
#pragma once

#include <string>
#include <string_view>

namespace labels {

// Operator names the menu offers at most, so that it fits the screen.
constexpr int kMaxOfferedOperators = 21;

// Fills UsrNames/UsrLast ("USR") or LogNames/LogLast ("LOG") with the names
// of the folder, in the directory search's order, without their extension,
// 22 at most. Only names that are a plain name of up to 8 characters with
// that extension are taken, so every listed name opens.
void ListFiles(std::string_view extension);
// Operator files found by the last ListFiles("USR"), also those not listed.
int OperatorFilesFound();
// Program start and tests: no operator files found yet.
void ResetFiles();

void ChooseOperator();
void EnterUserData();
void ReadUsrFile();
void ShowUserInfo();

// Never returns when there is no log or the operator escapes the menu.
void ChooseLog();
void ReadLog(std::string_view name);
void ReleaseLog();

// The label file of the current log (QslFile), created empty when missing,
// left as it is otherwise; a name that cannot be a label file (a folder, a
// device, a link into no folder) gets a box and the program goes on.
void EnsureLabelFile();

// The box a log longer than the table gets.
std::string TooLongMessage(std::uint32_t records_in_file);

}  // namespace labels
