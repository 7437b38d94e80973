// Boxes of several lines; see messagebox.h. Foreground only.
#include "labels/messagebox.h"

#include <algorithm>

#include "labels/layouts.h"
#include "platform/console.h"
#include "toolkit/utility.h"
#include "toolkit/window.h"

namespace labels {

namespace {

// Limits the text, not the frame: 70 columns give a width of 75 and a box from column 3 to 78,
// still on the screen.
constexpr std::size_t kWidest = 70;

}  // namespace

// An empty text gives one empty line, so the result has at least one element. The width must be at
// least 1, or a cut could take nothing off the rest.
std::vector<std::string> Wrapped(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string rest = Printable(text);
  while (rest.size() > width) {
    // The search starts at index width, so a word ending exactly at the limit still fits. With
    // width 10, "label is not filed" becomes "label is" and "not filed".
    std::size_t cut = rest.rfind(' ', width);
    if (cut == std::string::npos || cut == 0) cut = width;
    lines.push_back(rest.substr(0, cut));
    rest.erase(0, cut);
    while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  }
  lines.push_back(rest);
  return lines;
}

void OpenLinesBox(std::string_view title, const std::vector<std::string>& lines, std::uint8_t text_attr,
                  std::uint8_t title_attr, std::uint8_t frame_attr) {
  std::vector<std::string> shown;
  for (const std::string& line : lines)
    for (std::string& part : Wrapped(line, kWidest)) shown.push_back(std::move(part));
  // Needs at least one line from the caller, because back() must have an element. The 6 is the
  // length of "  ESC."; a last line over 64 columns gets the hint on a line of its own.
  if (shown.back().size() + 6 > kWidest) shown.emplace_back();
  shown.back() += shown.back().empty() ? "ESC." : "  ESC.";
  std::size_t longest = title.size();
  for (const std::string& line : shown) longest = std::max(longest, line.size());
  const int width = static_cast<int>(longest) + 5;
  const int x1 = 40 - width / 2, rows = static_cast<int>(shown.size());
  OpenPopup(x1, 12, x1 + width, 13 + rows, title, title_attr, frame_attr);
  SetTextAttribute(text_attr);
  ClearWindow();
  for (int i = 0; i < rows; ++i) {
    PlaceCursor(3, i + 1);
    WriteText(shown[static_cast<std::size_t>(i)]);
  }
}

void ErrorLinesBox(const std::vector<std::string>& lines) {
  constexpr std::uint8_t kText = 79, kFrame = 78;  // white, and yellow, on red
  CursorHide();
  // OpenLinesBox changes the text attribute, so the caller's is kept here and put back after the
  // box closes.
  const std::uint8_t remembered = TextAttribute();
  OpenLinesBox("Error", lines, kText, kText, kFrame);
  while (ReadKeyCode() != 27) {
  }
  ClosePopup();
  CursorShow();
  SetTextAttribute(remembered);
}

void FileErrorBox(std::string_view name, const FileFailure& failure, std::string_view consequence) {
  std::vector<std::string> lines = {std::string(name) + ": " + FailureText(failure)};
  if (!consequence.empty()) {
    std::string said(consequence);
    if (said[0] >= 'a' && said[0] <= 'z') said[0] = static_cast<char>(said[0] - 'a' + 'A');
    lines.push_back(said + ".");
  }
  ErrorLinesBox(lines);
}

}  // namespace labels
