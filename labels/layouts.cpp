// The label layouts; see layouts.h. Pure.
#include "labels/layouts.h"

#include <array>

namespace labels {

// The positions are tested on the input, so an added dash does not shift the later one: "010203"
// gives "01-02-03", and a short "010" gives "01-0".
std::string FormatDate(std::string_view date) {
  std::string out;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 2 || i == 4) out += '-';
    out += date[i];
  }
  return out;
}

std::string BandText(std::string_view band) { return band == "1G3" ? "1296" : std::string(band); }

std::string Printable(std::string_view text) {
  std::string out(text);
  // Bytes of 128 and above stay as they are; without the cast to unsigned char they would be
  // negative where char is signed, and would be blanked as below 32.
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
  return out;
}

namespace {

// The lines every layout is made of, for one QSO and one sender.
struct Parts {
  std::string to, confirming, date_line, rig, ant, rig_ant, vy;
  std::string two_way, date, time, band, rst, mode;
};

// Each field goes through Printable before it is joined with fixed text, so a new line built here
// must use these cleaned copies, not q or s directly.
Parts PartsOf(const QsoRecord& q, const LabelState& s) {
  Parts p;
  const std::string date = FormatDate(Printable(q.Date.view()));
  const std::string band = BandText(Printable(q.Band.view()));
  const std::string call = Printable(q.Call.view()), mode = Printable(q.Mode.view());
  const std::string utc = Printable(q.Utc.view()), rs = Printable(q.Rs.view());
  const std::string rig = Printable(s.UserRig.view()), ant = Printable(s.UserAnt.view());
  const std::string name = Printable(s.UserName.view()), user_call = Printable(s.UserCall.view());
  p.to = "To radio :      " + call;
  p.confirming = "Confirming 2-way " + mode + " contact";
  // A three-character band code keeps its trailing blank here, so "80 " prints as "80 m".
  p.date_line = date + " at " + utc + "Z on " + band + "m  RST " + rs;
  p.rig = "RIG :  " + rig;
  p.ant = "ANT :  " + ant;
  p.rig_ant = "RIG: " + rig + " ANT: " + ant;
  p.vy = "Vy 73 & GL de " + name + " - " + user_call;
  p.two_way = "Confirming 2-way contact";
  p.date = "DATE  : " + date;
  p.time = "TIME  : " + utc + "Z";
  p.band = "BAND  : " + band + "m";
  p.rst = "RS(T) : " + rs;
  p.mode = "MODE  : " + mode;
  return p;
}

using Lines = std::vector<std::string>;

// A count of zero or less adds nothing, so callers can pass a difference without testing it first.
void AddEmpty(Lines& lines, int count) {
  for (int i = 0; i < count; ++i) lines.emplace_back();
}

Lines Indented(const Lines& lines) {
  Lines out;
  // Empty lines stay really empty instead of becoming three blanks.
  for (const std::string& l : lines) out.push_back(l.empty() ? l : "   " + l);
  return out;
}

// The text lines of each size, before the empty lines that fill the label.
Lines TextOfSize(int size, const Parts& p) {
  switch (size) {
    case kSizeA:
    case kSizeB:
    case kSizeD:
      return {p.to, p.confirming, p.date_line, p.rig, p.ant, p.vy};
    case kSizeC:
      return {p.to, p.confirming, p.date_line, p.rig_ant, p.vy};
    // The callers send size F to TextOfSizeF, so this long form with one field per line serves
    // size E.
    default:
      return {p.to, p.two_way, p.date, p.time, p.band, p.rst, p.mode, p.rig, p.ant, p.vy};
  }
}

// Indexed by size in the order A to F. The 0 of F is replaced by the rows in LabelLines.
constexpr std::array<int, kSizeCount> kLabelHeight = {8, 11, 8, 11, 15, 0};

// Size F: the form follows the rows; every text line is indented by three blanks.
Lines TextOfSizeF(int rows, const Parts& p) {
  // The three forms have 5, 7 and 11 lines, counting the empty one after the call; PreviewOf
  // subtracts the same numbers, so change both together.
  if (rows <= 10) return Indented({p.to, p.confirming, p.date_line, p.rig_ant, p.vy});
  if (rows <= 15) return Indented({p.to, "", p.confirming, p.date_line, p.rig, p.ant, p.vy});
  return Indented({p.to, "", p.two_way, p.date, p.time, p.band, p.rst, p.mode, p.rig, p.ant, p.vy});
}

int RowsOf(const LabelState& s) {
  return s.LabelRows < kMinRows ? kMinRows : (s.LabelRows > kMaxRows ? kMaxRows : s.LabelRows);
}

struct PreviewFrame {
  int x1, y1, x2, y2;
  std::string_view title;
  int empty_before, empty_after_to, empty_after;
};
// Sizes A..E: the window, and the empty lines around the indented text lines.
constexpr std::array<PreviewFrame, 5> kPreviewFrames = {{
    {16, 5, 64, 14, " V I E W   1 X 3.5 ", 1, 0, 0},
    {16, 5, 64, 18, " V I E W   1.5 X 3.5 ", 2, 1, 2},
    {10, 5, 70, 14, " V I E W  1 X 4 ", 1, 0, 1},
    {10, 5, 70, 18, " V I E W  1.5 X 4 ", 2, 1, 2},
    {10, 5, 70, 22, " V I E W  2 X 4 ", 3, 1, 2},
}};

}  // namespace

Lines LabelLines(const QsoRecord& q, const LabelState& s) {
  const Parts p = PartsOf(q, s);
  // A size outside the table falls back to A, which keeps the index into kLabelHeight within its
  // six entries.
  const int size = s.LabelSize < kSizeCount ? s.LabelSize : kSizeA;
  Lines lines;
  int height = kLabelHeight[static_cast<std::size_t>(size)];
  if (size == kSizeF) {
    lines = TextOfSizeF(RowsOf(s), p);
    height = RowsOf(s);
  } else {
    lines = TextOfSize(size, p);
  }
  // Fills up to the label's height so that the next label starts at the same place: size D has 6
  // text lines, so 11 - 6 = 5 empty ones follow. Text longer than the height would not be cut.
  AddEmpty(lines, height - static_cast<int>(lines.size()));
  return lines;
}

PreviewForm PreviewOf(const QsoRecord& q, const LabelState& s) {
  const Parts p = PartsOf(q, s);
  const int size = s.LabelSize < kSizeCount ? s.LabelSize : kSizeA;
  if (size == kSizeF) {
    const int rows = RowsOf(s);
    // Centres the frame on the 25 screen rows: for 15 rows the top is 5 and the bottom 5 + 15 + 1
    // = 21, leaving 15 rows between the borders.
    const int top = (25 - rows) / 2;
    const bool condensed = s.LabelFont == kFontCondensed;
    PreviewForm form{
        condensed ? 10 : 15, top, condensed ? 70 : 65, top + rows + 1, " USER DEFINED ", {}, true};
    // Half of the spare rows go above the text, rounded down: 12 rows give (12 - 7) / 2 = 2.
    const int empty = rows <= 10 ? (rows - 5) / 2 : (rows <= 15 ? (rows - 7) / 2 : (rows - 11) / 2);
    AddEmpty(form.lines, empty);
    for (std::string& l : TextOfSizeF(rows, p)) form.lines.push_back(std::move(l));
    form.last_line_ended = rows > 10;
    return form;
  }
  const PreviewFrame& f = kPreviewFrames[static_cast<std::size_t>(size)];
  PreviewForm form{f.x1, f.y1, f.x2, f.y2, f.title, {}, true};
  Lines text = Indented(TextOfSize(size, p));
  AddEmpty(form.lines, f.empty_before);
  // The first line is added by itself so that empty lines can follow it; TextOfSize returns at
  // least five lines, so text[0] exists.
  form.lines.push_back(text[0]);
  AddEmpty(form.lines, f.empty_after_to);
  for (std::size_t i = 1; i < text.size(); ++i) form.lines.push_back(text[i]);
  AddEmpty(form.lines, f.empty_after);
  return form;
}

}  // namespace labels
