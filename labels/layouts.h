// The text of a QSL label for each of the six sizes, as printed and as
// previewed on screen, and the two field conversions they use. Pure: no
// screen, file or printer is touched, so the layouts are tested byte for byte.
//
// A label is a fixed sequence of lines (each printed with CR LF); its number
// of lines is its height in printer lines: A 8, B 11, C 8, D 11, E 15, F the
// user-defined rows. Fields are written with exactly their significant
// characters, so the three-character codes keep their trailing blank ("80 ").
// Every field from a file (the log, the operator file) is taken through
// Printable, so the only control bytes a printer gets are the layout's own.
//
// Callers: the print command and the preview. Foreground only.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "contest/qsorecord.h"
#include "labels/labelstate.h"

namespace labels {

// DDMMYY as DD-MM-YY; an empty date stays empty (a log's date is empty or
// six digits; anything else is split the same way, as far as it goes).
std::string FormatDate(std::string_view date);
// The band code "1G3" as "1296"; every other code unchanged.
std::string BandText(std::string_view band);

// The text with every control byte (below 32, and 127) as a blank: what a
// field read from a file may put on a label or on the screen.
std::string Printable(std::string_view text);

// The printed label of record q in the size and rows of the settings.
std::vector<std::string> LabelLines(const QsoRecord& q, const LabelState& s);

// The on-screen preview: the pop-up's screen rectangle and title, and its lines.
struct PreviewForm {
  int x1, y1, x2, y2;
  std::string_view title;
  std::vector<std::string> lines;
  bool last_line_ended;  // false: the last line is written without a line end
};
PreviewForm PreviewOf(const QsoRecord& q, const LabelState& s);

}  // namespace labels
