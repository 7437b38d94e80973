// Rig control through hamlib opened directly (no daemon): the dummy rig
// (model 1), models that do not exist or do not answer, and CW through the
// radio's own keyer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/parameters.h"
#include "logger/rig/hamlibrig.h"
#include "logger/rig/rigpoll.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "tests/logger/rig/civ_emulator.h"
#include "tests/logger/rig/rigfixture.h"

namespace {

using rig::Link;
using rigtest::Eventually;
using rigtest::Reads;

portfile::RigAddress Direct(const std::string& text) {
  std::string why;
  const std::optional<portfile::RigAddress> a = portfile::ParseHamlibRig(text, &why);
  EXPECT_TRUE(a.has_value()) << why;
  return a.value_or(portfile::RigAddress{});
}

class Hamlib : public rigtest::RigContest {};

TEST_F(Hamlib, TheDummyRigOpenedDirectlyFollowsItsDial) {
  rig::StartRig(Direct("1"));
  rig::WaitForFirstReading(5000);
  ASSERT_EQ(Link::kUp, rig::CurrentRigReading().link) << rig::CurrentRigReading().problem;
  EXPECT_EQ("hamlib model 1", rig::RigAddressText());
  rig::TuneRig(14'025'000, "CW");
  EXPECT_TRUE(Eventually([] { return Reads(14'025'000, "CW"); }));
  rig::TuneRig(7'080'000, "LSB");
  EXPECT_TRUE(Eventually([] { return Reads(7'080'000, "LSB"); }));
  EXPECT_EQ(0u, rig::CurrentRigReading().downs);
}

// An IC-7300 (hamlib model 3073) on a pty pair: hamlib opens the device, the
// dial moves, the cable is pulled and plugged in again.
TEST_F(Hamlib, ARadioOnItsDeviceVanishesAndComesBackByItself) {
  const std::string link = (dir_ / "ic7300").string();
  civtest::Ic7300 radio;
  ASSERT_TRUE(radio.Open(link));
  rig::StartRig(Direct("3073:" + link + ":19200"));
  ASSERT_TRUE(Eventually([] { return Reads(14'025'000, "CW"); })) << rig::CurrentRigReading().problem;
  radio.Set(7'080'000, civtest::Ic7300::kLsb);
  EXPECT_TRUE(Eventually([] { return Reads(7'080'000, "LSB"); }));

  radio.Close();
  ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
  EXPECT_EQ(0u, rig::CurrentRigReading().hz);
  // Retried while it is away (every 2 s): still one episode.
  std::this_thread::sleep_for(std::chrono::milliseconds(rig::kRetryIntervalMs + 500));
  EXPECT_EQ(1u, rig::CurrentRigReading().downs);

  civtest::Ic7300 back;
  back.Set(21'030'000, civtest::Ic7300::kUsb);
  ASSERT_TRUE(back.Open(link));
  EXPECT_TRUE(Eventually([] { return Reads(21'030'000, "USB"); })) << rig::CurrentRigReading().problem;
  EXPECT_EQ(1u, rig::CurrentRigReading().downs);
  rig::StopRig();
}

TEST_F(Hamlib, AWrongModelOrARadioThatDoesNotAnswerIsOneDownAndTheLoggerGoesOn) {
  struct Row {
    std::string line;
    std::string problem_part;
  };
  const std::string silent = (dir_ / "nothing").string();
  const Row rows[] = {
      {"999999", "unknown rig model 999999"},
      {"3073:" + silent + ":19200", silent},  // an IC-7300 on a device that is not there
      {"3073:/dev/null:19200", "/dev/null"},  // a device where nothing answers
      {"1::no_such_setting=1", "no setting no_such_setting"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    rig::StartRig(Direct(r.line));
    ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
    EXPECT_NE(std::string::npos, rig::CurrentRigReading().problem.find(r.problem_part))
        << rig::CurrentRigReading().problem;
    EXPECT_EQ(1u, rig::CurrentRigReading().downs);
    rig::StopRig();
  }
}

TEST_F(Hamlib, TheRadiosKeyerSendsTheMemoriesAndStopsOnEsc) {
  ports::ConfigureFromText("COM4=rigcw\n");
  SetKeyPort(0x2E8 + 4);
  SelectSerialFamily();
  ASSERT_EQ(KeyFamily::kRigCw, SelectedFamily());
  rig::NoteRadioKeyerWithoutRig();  // a port file without RIG=
  EXPECT_EQ("radio keyer: needs RIG=hamlib:MODEL:DEVICE:SPEED", textkeyer::TakeNote());
  rig::StartRig(Direct("1"));
  ASSERT_TRUE(Eventually([] { return textkeyer::TakeNote() == "radio keyer: connected"; }))
      << "the dummy rig takes send_morse";
  InstallMacros();
  Params().StationCall = "PA0XYZ";
  SetDefaultCwMemories();
  RemoveKeyer();  // a whole-logger test before this one may have left it in
  timer::SetRealTime(true);
  InstallKeyer();
  SendMemory(key::F(7));  // "RST?" and a blank
  EXPECT_TRUE(Eventually([] { return CwBufferText().empty() && textkeyer::Sending(); }));
  EXPECT_TRUE(Eventually([] { return !textkeyer::Sending(); })) << "sent in the time the radio takes";
  CwMemory(2) = "CQ TEST CQ TEST CQ TEST";
  SendMemory(key::F(2));
  EXPECT_TRUE(Eventually([] { return textkeyer::Sending(); }));
  AbortSending();
  // The message would take the radio some 10 s; what was handed over is dropped.
  EXPECT_TRUE(Eventually([] { return !textkeyer::Sending(); }, std::chrono::seconds(3)))
      << "Esc stops the radio's keyer";
  RemoveKeyer();
  timer::SetRealTime(false);
}

TEST(RadioKeyer, WhatTheRadiosKeyerIsTold) {
  using radio::MorseStep;
  using textkeyer::Op;
  textkeyer::Batch b;
  b.clear = true;
  const textkeyer::Item items[] = {{Op::kSpeed, 26}, {Op::kRatio, 50}, {Op::kBufferedSpeed, 36},
                                   {Op::kChar, 'P'}, {Op::kChar, 'A'}, {Op::kEndBufferedSpeed, 0},
                                   {Op::kChar, ' '}, {Op::kChar, '5'}, {Op::kChar, 'N'}};
  for (const textkeyer::Item& i : items) b.items[b.count++] = i;
  int base = 0;
  const std::vector<MorseStep> want = {{MorseStep::kStop, 0, ""},   {MorseStep::kSpeed, 26, ""},
                                       {MorseStep::kSpeed, 36, ""}, {MorseStep::kText, 0, "PA"},
                                       {MorseStep::kSpeed, 26, ""}, {MorseStep::kText, 0, " 5N"}};
  EXPECT_EQ(want, radio::PlanMorse(b, &base));
  EXPECT_EQ(26, base);
  // PARIS: "E" is one dot and the character gap (4 units), "0" 5 dashes (19 + 3), a blank 4 more.
  EXPECT_EQ(4 * 50, radio::MorseMs('E', 24));
  EXPECT_EQ(22 * 50, radio::MorseMs('0', 24));
  EXPECT_EQ(4 * 50, radio::MorseMs(' ', 24));
}

}  // namespace
