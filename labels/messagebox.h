// The label printer's boxes of more than one line: a file that failed (its
// name, why, and what it means for the label), and any text too long for one
// line of the screen, wrapped at blanks so that nothing of it is cut.
//
// Callers: the print command, the sheet device, the log and operator files.
// Foreground only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dosfile.h"

namespace labels {

// The text in lines of at most width columns, broken at blanks where it can;
// line ends and other control bytes count as blanks.
std::vector<std::string> Wrapped(std::string_view text, std::size_t width);

// A box in the middle of the screen with the lines, "ESC." after the last;
// it stays open (the caller closes it). Longer lines are wrapped first.
void OpenLinesBox(std::string_view title, const std::vector<std::string>& lines, std::uint8_t text_attr,
                  std::uint8_t title_attr, std::uint8_t frame_attr);

// An error box, white on red, until Esc.
void ErrorLinesBox(const std::vector<std::string>& lines);
// The error box of a failed file: "NAME: why" and the consequence ("the
// label is not filed").
void FileErrorBox(std::string_view name, const FileFailure& failure, std::string_view consequence);

}  // namespace labels
