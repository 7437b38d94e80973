// Fuzzes the label printer's log reader and what it does with the records:
// any bytes as the log give the table of its whole records (or the run-time
// error report), never a crash; each record is kept byte for byte, and the
// log window, the labels of every size and the preview of the last QSO are
// made from it without reading past the table.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "labels/files.h"
#include "labels/labelstate.h"
#include "labels/layouts.h"
#include "labels/logwindow.h"
#include "platform/exit.h"
#include "platform/headless.h"
#include "tests/fuzz/fuzz_dir.h"
#include "toolkit/window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const InFuzzDir in_fuzz_dir("qsllogfuzz");
  headless::Start();
  InitPopups();
  std::ofstream("FUZZ.LOG", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  labels::ResetState();
  labels::State().LogFile = std::string_view("FUZZ.LOG");
  const platform::ProgramEnded read = headless::Run([] { labels::ReadLog("FUZZ.LOG"); });
  if (read.message != "returned") std::abort();
  labels::LabelState& s = labels::State();
  const std::size_t records = size / kQsoRecordBytes;
  if (s.QsoCount != records || s.CursorQso != records) std::abort();
  for (std::uint16_t n = 1; n <= s.QsoCount; ++n)
    if (std::memcmp(&labels::Qso(n), data + (n - 1u) * kQsoRecordBytes, kQsoRecordBytes) != 0) std::abort();
  const platform::ProgramEnded drawn = headless::Run([] {
    labels::DrawLogWindow();
    labels::LabelState& st = labels::State();
    if (st.QsoCount == 0) return;
    for (std::uint8_t size = 0; size < labels::kSizeCount; ++size) {
      st.LabelSize = size;
      for (std::uint8_t rows = labels::kMinRows; rows <= labels::kMaxRows; ++rows) {
        st.LabelRows = rows;
        const std::size_t lines = labels::LabelLines(labels::Qso(st.CursorQso), st).size();
        if (size == labels::kSizeF && lines != rows) std::abort();
      }
      labels::PreviewLabel(false);
      ClosePopup();
    }
    labels::SetQslMark();
    if (!labels::HasQslMark(st.CursorQso)) std::abort();
  });
  if (drawn.message != "returned") std::abort();
  labels::ReleaseLog();
  headless::Stop();
  return 0;
}
