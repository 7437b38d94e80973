// The contest parameters and their parameter file ContestName + ".PAR"
// (22 text lines, CR LF): the station data of the set-up form, the keying
// port address, the twelve CW memories, and the contest time, acceleration
// and database switch as the file carries them.
//
// The keyer reads KeyPort and the memories from here and changes them during
// the contest (port switch, memory editing); the word DBASE switches DbaseOn.
// The quit sequence puts the keyer's running time into ContestTime and writes
// the file back.
//
// Callers: the start-up (ReadParameters), the contest set-up form, the quit
// sequence and the exit path's saving steps (WriteParameters).
// Foreground only. File failures end the program with the run-time error
// report; a rewrite replaces the file atomically.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "contest/shortstring.h"

constexpr int kCwMemoryCount = 12;
using CwMemoryText = ShortString<35>;

struct ContestParameters {
  ShortString<35> StationCall;
  ShortString<3> ContestModeText;  // "CW", "SSB" or "MIX"
  ShortString<35> OperatorText;
  ShortString<35> HomeAddress;
  ShortString<35> PortableAddress;
  ShortString<4> ContestClass;  // "SOSB", "SOMB" or "MOMB"
  // I/O address of the keying register: serial base + 4 or parallel base + 2.
  std::uint16_t KeyPort = 744;
  std::array<CwMemoryText, kCwMemoryCount + 1> CwMemories{};  // [1]..[12] = F1..F12; [0] unused
  long ContestTime = 0;                                       // line 20: the keyer's running time
  std::uint8_t CwAccel = 0;                                   // line 21 as read; written as "0"
  bool DbaseOn = false;                                       // line 22
};

// The parameters of the running contest.
ContestParameters& Params();
// Back to the start values (empty texts, KeyPort 744, no memories).
void ResetParameters();
// F1..F12 as n = 1..12.
CwMemoryText& CwMemory(int n);

// Reads ParFileName. Texts longer than their field are cut; a file that is
// too short, or whose line 7, 20 or 21 is not a number, ends the program with
// the run-time error report. Line 22: the database is on unless the line is
// FALSE in any case of letters ("false" too: the same word). KeyPort is
// checked against the ports present now: one that matches none becomes LPT1's
// base + 2 (2 when there is no LPT1) for this run, and the stored one is kept
// (AbsentKeyPort) and written back unchanged.
void ReadParameters();
// Rewrites ParFileName atomically with the 22 lines. Line 7 is the stored
// port while it is absent and the operator has chosen no other, else KeyPort.
// A failure leaves the old file and never ends the program: "" when written,
// else what failed ("NAME.PAR not written: the disk is full").
std::string WriteParameters();

// The stored keying port that is not on this machine at this start, 0 when
// there is none or the operator has chosen a port since (the set-up form, the
// words COMn and LPTn: ForgetAbsentKeyPort).
std::uint16_t AbsentKeyPort();
void ForgetAbsentKeyPort();
// "COM3", "LPT1" for a keying register at its DOS address, else its number.
std::string KeyPortText(std::uint16_t port);
// The note for an absent stored port ("COM3 missing: kept for next start";
// "LPT1 keys nothing: ..." for a port that is there only for a printer),
// empty when there is none.
std::string AbsentKeyPortNote();

// The default CW memories built from the station call (F2 and F5 untouched).
void SetDefaultCwMemories();

// Where the keying register of a port lies: the serial modem control
// register at base + 4, the parallel control register at base + 2.
constexpr std::uint16_t kSerialKeyRegister = 4;
constexpr std::uint16_t kParallelKeyRegister = 2;
// True when port is the keying register of COMn / LPTn (a present port).
bool IsSerialKeyPort(long port, int n);
bool IsParallelKeyPort(long port, int n);
