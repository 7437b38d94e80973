// Test helpers for the keyer: a headless machine with COM1 and LPT1 as
// simulated ports, keyer ticks stepped one at a time, and the key line after
// each tick written as runs ("D9 u8 D27 u30": 9 ticks down, 8 up, ...).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "logger/app/startup.h"
#include "logger/keyer/keyer.h"
#include "logger/log/parameters.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "platform/sidetone.h"
#include "platform/timer.h"

namespace keyertest {

constexpr std::uint16_t kCom1Mcr = 0x3F8 + 4;
constexpr std::uint16_t kLpt1Control = 0x378 + 2;

class KeyerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Start();
    ResetModules();
    ports::ConfigureFromText("COM1=sim\nLPT1=sim\n");
    ports::ClearRecorded();
    sidetone::ClearRecorded();
  }
  void TearDown() override {
    RemoveKeyer();
    SetExpandMacroHook(nullptr);
    ports::Release();
    headless::Stop();
  }

  static void UseSerial() {
    SetKeyPort(kCom1Mcr);
    SelectSerialFamily();
    ports::ClearRecorded();
  }
  static void UseParallel() {
    SetKeyPort(kLpt1Control);
    PortOut(kLpt1Control, PortIn(kLpt1Control) | 0x01);
    PortOut(kLpt1Control, PortIn(kLpt1Control) | 0x08);
    SelectParallelFamily();
    ports::ClearRecorded();
  }

  // One keyer tick: the sequencer step with the lock held, as KeyerTick raises it.
  static void Step() {
    timer::Guard guard;
    SequencerStep();
  }
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Step();
  }

  // Steps until the buffer is empty (at most max_ticks) and gives the key line
  // after every tick as runs of D (down) and u (up); the tone as T and s.
  struct Trace {
    std::string key;
    std::string tone;
    int ticks = 0;
  };
  static Trace Send(std::string_view text, bool (*down)(), int max_ticks = 5000) {
    ReplaceCwBuffer(text);
    std::string key, tone;
    int ticks = 0;
    while (!CwBufferEmpty() && ticks < max_ticks) {
      Step();
      ++ticks;
      key += down() ? 'D' : 'u';
      tone += sidetone::CurrentHz() != 0 ? 'T' : 's';
    }
    return {Runs(key), Runs(tone), ticks};
  }
  static bool DtrDown() { return (PortIn(kCom1Mcr) & 0x01) != 0; }
  static bool Pin17Down() { return (PortIn(kLpt1Control) & 0x08) == 0; }

  static std::string Runs(const std::string& states) {
    std::string out;
    for (std::size_t i = 0; i < states.size();) {
      std::size_t j = i;
      while (j < states.size() && states[j] == states[i]) ++j;
      if (!out.empty()) out += ' ';
      out += states[i] + std::to_string(j - i);
      i = j;
    }
    return out;
  }
};

}  // namespace keyertest
