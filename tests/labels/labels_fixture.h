// Whole-program scenarios of the label printer: each test runs in a fresh
// temporary folder on the headless machine (printer LPT1 a file, PRINTER.OUT),
// writes the operator files and logs it needs, runs the program in-process
// with a key script until the script runs out or the program ends, and reads
// the screen, the state and the files.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contest/qsorecord.h"
#include "labels/files.h"
#include "labels/labelstate.h"
#include "labels/printing.h"
#include "labels/program.h"
#include "platform/headless.h"
#include "tests/tempdir.h"

namespace labels_test {

// QSO n as the logger writes it into its log (the label printer's tests
// cannot run the logger, so this is built with the record code of the contest
// library both programs use): its number, the band and mode, the mode's
// report both ways, NH, which is a new multiplier only on the first QSO.
inline QsoRecord Record(int n, std::string_view call, std::string_view band = "20 ",
                        std::string_view mode = "SSB", std::string_view date = "060626") {
  QsoRecord r = FreshRecord(static_cast<std::uint16_t>(n));
  r.Date = date;
  r.Utc = "1200";
  r.Band = band;
  r.Call = call;
  r.Rs = DefaultRstOf(ModePosition(mode));
  r.Rr = r.Rs.view();
  r.Prov = "NH";
  r.Mode = mode;
  r.Mult = n == 1 ? "NH" : "";
  r.Points = 1;
  return r;
}

inline std::string CallOf(int n) { return "PA" + std::to_string(n) + "XA"; }

inline std::string Bytes(const std::vector<QsoRecord>& records) {
  std::string out;
  for (const QsoRecord& r : records) {
    const QsoRecordBytes b = RecordToBytes(r);
    out.append(b.begin(), b.end());
  }
  return out;
}

class Labels : public testdir::InTempDir {
 protected:
  Labels() { port_text_ = "PRN1=file:PRINTER.OUT\n"; }
  void SetUp() override {
    InTempDir::SetUp();
    labels::ResetModules();
  }
  void TearDown() override {
    labels::ResetModules();
    InTempDir::TearDown();
  }

  static void WriteUsr(const std::string& name = "SMITH.USR",
                       const std::string& text = "PA0ABC\r\nFT-817\r\nDIPOLE\r\nJan\r\n") {
    testdir::WriteBytes(name, text);
  }
  // n QSOs with calls PA1XA, PA2XA, ...
  static void WriteLog(int n, const std::string& name = "TEST.LOG") {
    std::vector<QsoRecord> records;
    for (int i = 1; i <= n; ++i) records.push_back(Record(i, CallOf(i)));
    testdir::WriteBytes(name, Bytes(records));
  }
  // One operator file and one log of n QSOs; Enter picks each in its menu.
  static void StandardStart(int qsos) {
    WriteUsr();
    WriteLog(qsos);
    headless::PressKeys({key::kEnter, key::kEnter});
  }

  static platform::ProgramEnded RunProgram() {
    return headless::Run([] { labels::RunLabels(); });
  }

  // Row r (1..9) of the log window, its 77 columns.
  static std::string WindowRow(int r) { return headless::Text(2, 1 + r, 77); }
  // Columns [column, column + width) of window row r.
  static std::string Field(int column, int r, int width) { return headless::Text(column + 1, 1 + r, width); }
  static std::string NrOnRow(int r) { return Field(4, r, 4); }
  static labels::LabelState& S() { return labels::State(); }
};

}  // namespace labels_test
