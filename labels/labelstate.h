// The label printer's one global state: the label settings, the printer in
// use, the user info printed on every label, the names of the files in use,
// the name lists of the current folder, the log in memory and the log
// window's cursor. Each group is changed by the module that owns it (the
// settings, the files, the log window); this module owns the start values.
//
// Foreground only: the label printer has no other thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "contest/qsorecord.h"
#include "contest/shortstring.h"

namespace labels {

// Printer control strings sent ahead of every label (ESC/P): reset, then
// condensed print on (SI) or off (DC2).
constexpr std::string_view SETUP_CONDENSED = "\x1b@\x0f";
constexpr std::string_view SETUP_STANDARD = "\x1b@\x12";
static_assert(SETUP_CONDENSED.size() == 3 && SETUP_STANDARD.size() == 3);

// Label sizes A..F; F has a user-defined number of rows.
constexpr std::uint8_t kSizeA = 0, kSizeB = 1, kSizeC = 2, kSizeD = 3, kSizeE = 4, kSizeF = 5;
constexpr int kSizeCount = 6;
constexpr int kMinRows = 5, kMaxRows = 20;
constexpr std::uint8_t kFontStandard = 0, kFontCondensed = 1;
constexpr std::uint8_t kDevicePrinter = 0, kDeviceFile = 1, kDeviceSheet = 2;

// Names a list of the folder keeps (indexes 0..21).
constexpr int kMaxNames = 22;
// Records the log table holds; a longer log file is read up to here.
constexpr std::uint16_t kQsoTableSize = 7000;

using NameList = std::array<ShortString<8>, kMaxNames>;

struct LabelState {
  std::uint8_t LabelSize = kSizeA;
  std::uint8_t LabelRows = 8;
  std::uint8_t LabelFont = kFontStandard;  // 255 after Esc in the font menu: counts as STANDARD
  std::uint8_t LabelDevice = kDeviceFile;
  std::uint8_t PrinterPort = 0;  // 0 LPT1, 1 LPT2
  ShortString<4> PortName{std::string_view("LPT1")};
  std::uint8_t PrinterCount = 0;
  ShortString<4> PrinterSetup = SETUP_CONDENSED;

  ShortString<16> UserCall, UserRig, UserAnt;
  ShortString<8> UserName;

  ShortString<8> OperatorName;
  ShortString<12> UsrFile, LogFile, QslFile;

  NameList UsrNames{}, LogNames{};
  std::int8_t UsrLast = -1, LogLast = -1;
  std::int8_t UsrChoice = 0, LogChoice = 0;

  // Entry n (1..QsoCount) is element n - 1.
  std::vector<QsoRecord> QsoTable;
  std::uint16_t QsoCount = 0;
  std::uint16_t CursorQso = 0;
  std::uint8_t CursorRow = 1;
  ShortString<16> SearchText;
};

LabelState& State();
// Every field to its start value (program start, tests).
void ResetState();

// QSO n of the log in memory, 1..QsoCount.
QsoRecord& Qso(std::uint16_t n);

}  // namespace labels
