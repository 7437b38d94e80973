// Whole-program scenarios of the logger: each test runs in a fresh temporary
// directory on the headless machine, writes the contest files it needs, runs
// the program in-process with a key script (RunLogger, until the script runs
// out or the quit sequence ends it) and reads the screen and the files.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "contest/qsorecord.h"
#include "logger/app/entryloop.h"
#include "logger/app/fieldeditor.h"
#include "logger/app/startup.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "platform/dossystem.h"
#include "platform/headless.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/tempdir.h"

namespace scenario {

constexpr key::Code kAltX = key::Extended(45);

// A logged QSO as the entry line writes it (the QSOs of WriteLog below),
// for the records the tests expect.
inline QsoRecord Logged(std::uint16_t n, std::string_view call, std::string_view prov = "NH",
                        std::string_view rs = "59 ", std::string_view rr = "59 ") {
  QsoRecord r = FreshRecord(n);
  r.Date = "010626";
  r.Utc = "1000";
  r.Band = "20 ";
  r.Call = call;
  r.Rs = rs;
  r.Rr = rr;
  r.Prov = prov;
  r.Mode = "SSB";
  r.Points = 1;
  return r;
}

inline std::string Bytes(const QsoRecord& r) {
  const QsoRecordBytes b = RecordToBytes(r);
  return std::string(b.begin(), b.end());
}

class Logger : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
  }
  void TearDown() override {
    ReleaseLog();
    InTempDir::TearDown();
  }

  // A parameter file as the set-up form writes it.
  void WriteParFile(const std::string& name = "TEST.PAR", const char* mode = "CW") {
    const char* lines[] = {"PA0ABC", mode, "JAN", "", "", "SOSB", "1020", "CQ TEST", "",  "TU", "",
                           "",       "",   "",    "", "", "",     "",     "",        "0", "0",  "FALSE"};
    std::string text;
    for (const char* l : lines) text += std::string(l) + "\r\n";
    testdir::WriteBytes(name, text);
  }
  // A log file NAME.LOG of n QSOs logged through the entry line's own steps:
  // calls PA1XA, PA2XA, ..., all NH on 20 m SSB at 10:00 on 1 June 2026, as
  // change(i, qso) leaves QSO i. Every module is back at its start afterwards.
  // Each completed QSO is flushed to disk, slow for a long log on a busy
  // machine, so the log is made in a scratch folder in memory when there is
  // one and copied here.
  using Change = std::function<void(int, entryqso::Qso&)>;
  static void WriteLog(int n, const std::string& name = "TEST.LOG", const Change& change = {}) {
    const std::filesystem::path here = std::filesystem::current_path();
    std::string scratch = "/dev/shm/morlik-log-XXXXXX";
    const bool in_memory = std::filesystem::is_directory("/dev/shm") && mkdtemp(scratch.data()) != nullptr;
    if (in_memory) std::filesystem::current_path(scratch);
    ResetModules();
    SetContestName(name.substr(0, name.find('.')));
    SetQsoCapacity(static_cast<std::uint16_t>(std::max(n + 1, static_cast<int>(kMaxQsoCapacity))));
    AllocateLog();
    SelectLogWindow();
    for (int i = 1; i <= n; ++i) {
      const std::string call = CallOf(i);
      entryqso::Qso q{
          .call = call, .band = entryqso::k20, .mode = entryqso::kSsb, .utc = "1000", .date = "010626"};
      if (change) change(i, q);
      entryqso::LogQso(q);
    }
    ReleaseLog();
    ResetModules();
    if (!in_memory) return;
    std::filesystem::current_path(here);
    if (n > 0)
      std::filesystem::copy_file(std::filesystem::path(scratch) / name, name,
                                 std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(scratch);
  }
  static std::string CallOf(int i) { return "PA" + std::to_string(i) + "XA"; }

  // Runs the program with the keys pressed so far.
  platform::ProgramEnded RunProgram(std::vector<const char*> args = {"morlik", "TEST"}) {
    SetCommandLine(static_cast<int>(args.size()), args.data());
    return headless::Run([] { RunLogger(); });
  }
  // Esc leaves the help pages that open at start, the second Esc the clock dialog.
  static void ConfirmClockThen() { headless::PressKeys({key::kEsc, key::kEsc}); }

  // Row r (1..8) of the log window, its 59 columns.
  static std::string WindowRow(int r) { return headless::Text(2, 9 + r, 59); }
  // Columns [column, column + width) of row r, counted inside the window.
  static std::string Field(int column, int r, int width) { return headless::Text(column + 1, 9 + r, width); }

  std::vector<std::string> LogRecords(const std::string& name = "TEST.LOG") {
    const std::string bytes = testdir::ReadBytes(name);
    std::vector<std::string> out;
    for (std::size_t at = 0; at + kQsoRecordBytes <= bytes.size(); at += kQsoRecordBytes)
      out.push_back(bytes.substr(at, kQsoRecordBytes));
    return out;
  }
};

}  // namespace scenario
