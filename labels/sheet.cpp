// Label sheets as PDF with cairo; see sheet.h. Foreground only.
#include "labels/sheet.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/dosfile.h"

namespace sheet {

namespace {

// Shared by the queue functions and WriteSheet: labels enter through QueueLabel, SetQueue or
// SetQueueFromBytes, and their order is the order in which they fill cells. QueueBytes and
// ParseQueue are each other's inverse, while SheetPdf and ParseQueue work on their arguments alone
// and leave the queue as it is.
std::vector<std::vector<std::string>> g_queue;

constexpr double kMaxFontPoints = 14.0;

// Code page 437 bytes as UTF-8, the text cairo takes.
std::string Utf8(std::string_view cp437_text) {
  std::string out;
  for (char c : cp437_text) {
    // A zero byte becomes a blank because cairo_show_text takes a NUL-terminated string and would
    // drop the rest of the line.
    const char32_t u = c == 0 ? U' ' : cp437::ToUnicode(static_cast<std::uint8_t>(c));
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      // Two bytes: code page 437's 0x82 is U+00E9 and comes out as C3 A9.
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      // Three bytes are enough for the rest, since code page 437 has no character above U+FFFF;
      // the line character 0xC4 is U+2500 and gives E2 94 80.
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// cairo calls this for each piece of the PDF as it is made. closure is the std::string in
// SheetPdf, which must outlive the surface.
cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Trailing blanks take no room on the label.
std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\0')) line.remove_suffix(1);
  return line;
}

// Sets one label's lines into box, as large as fits (at most kMaxFontPoints).
void DrawLabel(cairo_t* cr, const Box& box, const std::vector<std::string>& all_lines) {
  // Empty lines at the end (the feed to the next label on a roll) take no room.
  std::size_t count = all_lines.size();
  while (count > 0 && Trimmed(all_lines[count - 1]).empty()) --count;
  if (count == 0) return;
  const std::vector<std::string> lines(all_lines.begin(),
                                       all_lines.begin() + static_cast<std::ptrdiff_t>(count));
  std::size_t longest = 1;
  // Bytes count as columns here because the lines are still code page 437, one byte per character;
  // after Utf8 the count would be too high.
  for (const std::string& line : lines) longest = std::max(longest, Trimmed(line).size());
  // Measured at size 1, the font's figures are factors that scale with the size. With an advance
  // of 0.6 and a line height of 1.2, 8 lines of at most 40 characters in a box of 184.25 by 105.73
  // points allow 7.68 by width and 11.01 by height, so 7.68 is used.
  cairo_set_font_size(cr, 1.0);
  cairo_font_extents_t font;
  cairo_font_extents(cr, &font);
  cairo_text_extents_t m;
  cairo_text_extents(cr, "M", &m);
  const double advance = m.x_advance > 0 ? m.x_advance : 0.6;
  const double line_height = font.height > 0 ? font.height : 1.2;
  const double by_width = box.width / (advance * static_cast<double>(longest));
  const double by_height = box.height / (line_height * static_cast<double>(lines.size()));
  const double size = std::min({by_width, by_height, kMaxFontPoints});
  cairo_set_font_size(cr, size);
  const double step = line_height * size;
  const double block = step * static_cast<double>(lines.size());
  // The block is centred from top to bottom, and the ascent leads from its top edge to the first
  // baseline, where cairo places text. Lines start at the box's left edge.
  double baseline = box.y + (box.height - block) / 2 + font.ascent * size;
  for (const std::string& line : lines) {
    const std::string text = Utf8(Trimmed(line));
    if (!text.empty()) {
      cairo_move_to(cr, box.x, baseline);
      cairo_show_text(cr, text.c_str());
    }
    // Blank lines inside a label draw nothing but still move the baseline, so the layout's spacing
    // stays.
    baseline += step;
  }
}

}  // namespace

Box CellBox(const Sheet& s, int cell) {
  // Cells count from 1, columns and rows from 0: with 3 columns, cell 5 has index 4, so column 1
  // and row 1. On the 63.5 x 38.1 sheet that is 73.2 mm from the left and 53.25 mm from the top.
  // The cell's range is the caller's to keep.
  const int index = cell - 1;
  const int column = index % s.columns, row = index / s.columns;
  return {(s.left + column * s.pitch_x) * kPointsPerMm, (s.top + row * s.pitch_y) * kPointsPerMm,
          s.label_width * kPointsPerMm, s.label_height * kPointsPerMm};
}

Box TextBox(const Sheet& s, int cell) {
  const Box c = CellBox(s, cell);
  const double m = kInnerMarginMm * kPointsPerMm;
  return {c.x + m, c.y + m, c.width - 2 * m, c.height - 2 * m};
}

void QueueLabel(std::vector<std::string> lines) { g_queue.push_back(std::move(lines)); }
std::size_t QueuedLabels() { return g_queue.size(); }
void ClearQueue() { g_queue.clear(); }

void SetQueue(std::vector<std::vector<std::string>> labels) { g_queue = std::move(labels); }

namespace {

constexpr std::size_t kMaxQueueNumber = 1000000;

// How far a piece of the file could be read: in full, not to its end before
// the bytes ran out (a file cut short), or not at all.
enum class Took { kYes, kShort, kNo };

// The whole number at pos followed by end; pos moves past both.
Took TakeNumber(std::string_view bytes, std::size_t& pos, std::string_view end, std::size_t& n) {
  const std::size_t start = pos;
  n = 0;
  // The loop stops as soon as n passes the limit, so a long run of digits cannot overflow it.
  while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9' && n <= kMaxQueueNumber)
    n = n * 10 + static_cast<std::size_t>(bytes[pos++] - '0');
  if (n > kMaxQueueNumber) return Took::kNo;
  // Digits that run up to the last byte count as cut short, because more digits or the end text
  // could have followed.
  if (pos == bytes.size()) return Took::kShort;
  if (pos == start) return Took::kNo;
  const std::string_view rest = bytes.substr(pos, end.size());
  if (rest != end)
    return end.starts_with(rest) && pos + rest.size() == bytes.size() ? Took::kShort : Took::kNo;
  pos += end.size();
  return Took::kYes;
}

// Moves pos past text only on a full match. When the bytes run out inside text, or right before
// it, the answer is kShort, so "EN" at the end of a file is an unfinished "END" line.
Took Take(std::string_view bytes, std::size_t& pos, std::string_view text) {
  const std::string_view rest = bytes.substr(pos, text.size());
  if (rest == text) {
    pos += text.size();
    return Took::kYes;
  }
  return text.starts_with(rest) && pos + rest.size() == bytes.size() ? Took::kShort : Took::kNo;
}

// One label record at pos.
Took TakeLabel(std::string_view bytes, std::size_t& pos, std::vector<std::string>& label) {
  std::size_t lines = 0;
  Took t = Take(bytes, pos, "LABEL ");
  if (t == Took::kYes) t = TakeNumber(bytes, pos, "\r\n", lines);
  // The count comes from the file and is not yet borne out by any lines, so it reserves room for
  // 64 at most.
  if (t == Took::kYes) label.reserve(std::min<std::size_t>(lines, 64));
  for (std::size_t i = 0; t == Took::kYes && i < lines; ++i) {
    std::size_t length = 0;
    t = TakeNumber(bytes, pos, " ", length);
    if (t != Took::kYes) break;
    // Lines are taken by length, not by searching for their end, so a line may itself hold CR LF
    // or "END". pos never passes the size, so the subtraction cannot wrap.
    if (bytes.size() - pos < length) return Took::kShort;
    label.emplace_back(bytes.substr(pos, length));
    pos += length;
    t = Take(bytes, pos, "\r\n");
  }
  return t;
}

}  // namespace

std::string LabelBytes(const std::vector<std::string>& lines) {
  std::string out = "LABEL " + std::to_string(lines.size()) + "\r\n";
  // The lines "TO PE2BB" and "" give "LABEL 2", "8 TO PE2BB" and "0 ", each with CR LF.
  for (const std::string& line : lines) out += std::to_string(line.size()) + " " + line + "\r\n";
  return out;
}

std::string QueueBytes() {
  std::string out(kQueueHeader);
  for (const std::vector<std::string>& label : g_queue) out += LabelBytes(label);
  out += kQueueEnd;
  return out;
}

QueueContents ParseQueue(std::string_view bytes) {
  QueueContents c;
  std::size_t pos = 0;
  const Took header = Take(bytes, pos, kQueueHeader);
  if (header != Took::kYes) {
    c.state = header == Took::kShort ? QueueState::kCutShort : QueueState::kDamaged;
    return c;
  }
  c.whole_end = pos;
  for (;;) {
    // "END" is tried before a label. Bytes that stop right after a whole label match the start of
    // "END" with nothing left, which makes the file cut short, not damaged.
    const Took end = Take(bytes, pos, kQueueEnd);
    if (end == Took::kYes) break;
    std::vector<std::string> label;
    const Took took = end == Took::kShort ? Took::kShort : TakeLabel(bytes, pos, label);
    if (took == Took::kShort) {
      c.state = QueueState::kCutShort;
      return c;
    }
    // A fresh result drops the labels read so far and sets whole_end back to 0; its state starts
    // as kDamaged.
    if (took == Took::kNo) return QueueContents{};
    c.labels.push_back(std::move(label));
    // Moves on only after a whole label, so in a whole file it ends up at the start of the "END"
    // line.
    c.whole_end = pos;
  }
  if (pos != bytes.size()) return QueueContents{};
  c.state = QueueState::kWhole;
  return c;
}

bool SetQueueFromBytes(std::string_view bytes) {
  QueueContents c = ParseQueue(bytes);
  // The old queue goes whatever the state, so a false result can still leave the whole labels of a
  // cut file queued.
  g_queue = std::move(c.labels);
  return c.state == QueueState::kWhole;
}

int PagesFor(const Sheet& s, int start_cell, std::size_t labels) {
  if (labels == 0) return 0;
  const std::size_t used = static_cast<std::size_t>(start_cell - 1) + labels;
  const std::size_t cells = static_cast<std::size_t>(CellsOf(s));
  // Rounds up, with the skipped cells counted as used: 3 labels from cell 20 of 21 use 22 cells,
  // and (22 + 20) / 21 is 2 pages. start_cell must be at least 1.
  return static_cast<int>((used + cells - 1) / cells);
}

std::optional<std::string> SheetPdf(const Sheet& s, int start_cell,
                                    const std::vector<std::vector<std::string>>& labels) {
  if (labels.empty() || start_cell < 1 || start_cell > CellsOf(s)) return std::nullopt;
  std::string bytes;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(Collect, &bytes, s.page_width * kPointsPerMm,
                                                                 s.page_height * kPointsPerMm);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "MORLIK-QSL");
  cairo_t* cr = cairo_create(surface);
  cairo_select_font_face(cr, kFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0, 0, 0);
  int cell = start_cell;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Tested before drawing, so a page that is exactly full is not followed by an empty one; the
    // last page is put out after the loop.
    if (cell > CellsOf(s)) {
      cairo_show_page(cr);
      cell = 1;
    }
    DrawLabel(cr, TextBox(s, cell), labels[i]);
    ++cell;
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the PDF into bytes, so the status is read after it, and before
  // the surface is released.
  cairo_surface_finish(surface);
  const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  // cairo keeps the font and fontconfig its configuration for the life of the
  // process; a sheet is written seldom, so both are given back each time.
  cairo_debug_reset_static_data();
  // Follows cairo's reset, since cairo's cached fonts hold fontconfig objects. Both need the
  // context and surface destroyed first.
  FcFini();
  if (!ok) return std::nullopt;
  return bytes;
}

WriteResult WriteSheet(const Sheet& s, int start_cell, std::string_view name) {
  WriteResult result;
  if (g_queue.empty()) {
    result.problem = "no labels queued";
    return result;
  }
  if (start_cell < 1 || start_cell > CellsOf(s)) {
    result.problem = "no such start cell";
    return result;
  }
  const std::optional<std::string> pdf = SheetPdf(s, start_cell, g_queue);
  if (!pdf) {
    result.problem = "the PDF could not be made";
    return result;
  }
  // Any failure up to here leaves the queue untouched, so the labels can be written again.
  if (const std::optional<FileFailure> failed = TryReplaceFile(name, *pdf)) {
    result.problem = FailureText(*failed);
    return result;
  }
  result.ok = true;
  // The counts are taken before the queue is emptied below.
  result.labels = g_queue.size();
  result.pages = PagesFor(s, start_cell, g_queue.size());
  result.pdf = *pdf;
  g_queue.clear();
  return result;
}

}  // namespace sheet
