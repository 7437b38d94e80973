// Keying through a WinKeyer: the emulator of winkeyer_emulator.h on a pty
// pair, the real keyer thread, the memories, Esc, the speed keys and the F1
// loop as the operator uses them.
#include "logger/keyer/winkeyer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "logger/app/startup.h"
#include "logger/keyer/keyboardcw.h"
#include "logger/keyer/keyer.h"
#include "logger/keyer/memories.h"
#include "logger/keyer/textkeyer.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/parameters.h"
#include "platform/headless.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "tests/logger/contestdir.h"
#include "tests/logger/keyer/winkeyer_emulator.h"

namespace {

using textkeyer::Device;
using textkeyer::Op;
using wktest::WinkeyerEmulator;

// Ends as soon as done() holds. The deadline covers several connect attempts
// (each up to a second's wait for the version, then the retry pause) on a
// busy machine running a sanitizer build.
bool Eventually(const std::function<bool()>& done, int ms = 30000) {
  // The condition is tested before the clock, so one that already holds returns without a sleep.
  // It may be tested many times, so callers that take a note in it must accept that other notes
  // are lost.
  const std::int64_t end = wktest::NowMs() + ms;
  while (!done()) {
    if (wktest::NowMs() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// 0x3F8 is COM1's base address and 4 the offset of its modem control register, so the key port is
// 0x3FC.
constexpr std::uint16_t kCom1 = 0x3F8 + 4;

class Winkeyer : public testdir::InContest {
 protected:
  Winkeyer() : InContest(100) {}
  void SetUp() override {
    InContest::SetUp();
    InstallMacros();
    Params().StationCall = "PA0XYZ";
    SetDefaultCwMemories();
    link_ = (dir_ / "wk").string();
    // The emulator must be on the link before StartKeyerDevices, since the note awaited below
    // needs its version reply.
    ASSERT_TRUE(keyer_.Open(link_));
    ports::ConfigureFromText("COM1=winkeyer:" + link_ + "\n");
    SetKeyPort(kCom1);
    SelectSerialFamily();
    ASSERT_EQ(KeyFamily::kWinkeyer, SelectedFamily());
    StartKeyerDevices();
    // This takes the connect note, so a later wait for the same text can only be met by a new
    // connection.
    ASSERT_TRUE(Eventually([] { return textkeyer::TakeNote() == "WinKeyer: connected"; }));
    RemoveKeyer();  // a whole-logger test before this one may have left it in
    timer::SetRealTime(true);
    InstallKeyer();
  }
  void TearDown() override {
    AbortSending();
    RemoveKeyer();
    timer::SetRealTime(false);
    // The logger lets go of the device while the emulator is still there; closing first would look
    // like an unplugged keyer.
    winkeyer::Stop();
    keyer_.Close();
    ports::Release();
    InContest::TearDown();
  }
  bool SentEventually(const std::string& text) {
    // The emulator records a character when it starts, so the text matches before the last one has
    // ended; Sending covers the rest. The match is against everything sent since Open.
    return Eventually([&] { return keyer_.SentText() == text && !textkeyer::Sending(); });
  }
  std::string link_;
  WinkeyerEmulator keyer_;
};

TEST_F(Winkeyer, HostModeSpeedAndAMemoryWithItsMacrosAndAcceleration) {
  EXPECT_EQ(WinkeyerEmulator::kVersion, winkeyer::Version());
  EXPECT_TRUE(keyer_.HostOpen());
  EXPECT_TRUE(Eventually([&] { return keyer_.Speed() == 22; })) << "the logger's speed at connect";
  CurrentRecord().Call = "PA0ZZZ";
  CurrentRecord().Rs = "599";
  // The padded number goes out as " T12", which with the blank before %3 makes the two blanks
  // expected below.
  CurrentRecord().Nr = "  12";
  SetCwAccel(10);
  CwMemory(2) = "+%1 -%2 %3";
  SendMemory(key::F(2));
  ASSERT_TRUE(SentEventually("PA0ZZZ 5NN  T12 ")) << keyer_.SentText();
  // The accelerated part at 32 WPM by the keyer's buffered speed change, the rest at 22.
  EXPECT_EQ(32, keyer_.SentChars().front().wpm);
  // Characters 0 to 5 are the call and 6 the blank, still before the "-"; 7 is the 5 of the
  // report.
  EXPECT_EQ(22, keyer_.SentChars()[7].wpm);
  const std::string bytes = keyer_.Received();
  // 0x20 is 32, the 22 WPM of the logger plus the acceleration of 10.
  EXPECT_NE(std::string::npos, bytes.find(std::string("\x1C\x20PA0ZZZ", 8))) << "1Ch 32 before the call";
  EXPECT_NE(std::string::npos, bytes.find("\x1E")) << "the buffered speed ends at '-'";
}

TEST_F(Winkeyer, EscClearsTheKeyersBufferAtOnceAndNothingOfTheMessageFollows) {
  CwMemory(2) = "CQ TEST CQ TEST CQ TEST PA0XYZ PA0XYZ";
  SendMemory(key::F(2));
  ASSERT_TRUE(Eventually([&] { return keyer_.SentText().size() >= 3; }));
  AbortSending();
  ASSERT_TRUE(Eventually([&] { return keyer_.Clears() == 1; }));
  ASSERT_TRUE(Eventually([] { return !textkeyer::Sending(); }));
  // Time for a late character to show up: the longest here, the zero, takes 22 units of 54 ms, or
  // 118 ms at ten times real speed.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string sent = keyer_.SentText();
  EXPECT_LT(sent.size(), 3u + textkeyer::kWindow + 2) << sent;
  // All but the last character sent must be the start of the message, so find has to give 0.
  EXPECT_EQ(0u, std::string("CQ TEST CQ TEST CQ TEST PA0XYZ PA0XYZ").find(sent.substr(0, sent.size() - 1)));
  EXPECT_TRUE(CqLoop().CqLoopPaused);
}

TEST_F(Winkeyer, SpeedKeysReachTheKeyer) {
  AdjustKeying(key::kCtrlRight, false);
  // From 22 the first key goes up 2 and the second down 10. Waiting for each keeps the memory
  // below from starting at an older speed.
  EXPECT_TRUE(Eventually([&] { return keyer_.Speed() == 24; }));
  AdjustKeying(key::kCtrlPgDn, false);
  EXPECT_TRUE(Eventually([&] { return keyer_.Speed() == 14; }));
  CwMemory(7) = "RST?";
  SendMemory(key::F(7));
  ASSERT_TRUE(SentEventually("RST? "));
  for (const WinkeyerEmulator::Sent& s : keyer_.SentChars()) EXPECT_EQ(14, s.wpm);
}

TEST_F(Winkeyer, TheF1LoopWaitsForTheKeyerToGoIdle) {
  CwMemory(1) = "CQ";
  SetCqText("CQ");
  constexpr int kDelayTicks = 4;  // user ticks of about 55 ms
  SetCqLoop({true, false, kDelayTicks, kDelayTicks - 5});
  ASSERT_TRUE(Eventually([&] { return keyer_.SentText().size() >= 6; })) << keyer_.SentText();
  SetCqLoop({false, false, 0, 0});
  const std::vector<WinkeyerEmulator::Sent> sent = keyer_.SentChars();
  const std::vector<std::int64_t> idle = keyer_.IdleTimes();
  // Characters 0-1, 2-3 and 4-5 are the three calls, and idle[0] and idle[1] the ends of the first
  // two. Counting 50 ms a tick asks for 200 ms of a pause of about 220.
  ASSERT_GE(idle.size(), 2u);
  EXPECT_EQ("CQCQCQ", keyer_.SentText().substr(0, 6));
  // The second CQ starts only after the keyer reported the first one ended and the pause passed.
  EXPECT_GE(sent[2].ms, idle[0] + kDelayTicks * 50);
  EXPECT_GE(sent[4].ms, idle[1] + kDelayTicks * 50);
}

TEST_F(Winkeyer, PaddleBreakInStopsTheMemoryLikeEsc) {
  CwMemory(1) = "CQ TEST CQ TEST CQ TEST PA0XYZ";
  SetCqLoop({true, false, 100, 0});
  SendMemory(key::F(1));
  ASSERT_TRUE(Eventually([&] { return keyer_.SentText().size() >= 2; }));
  // This only sets a flag; the emulator's thread then reports the break-in and empties its own
  // buffer without counting a clear. A count of 1 below therefore comes from the logger's own 0Ah.
  keyer_.PaddleBreakIn();
  ASSERT_TRUE(Eventually([] { return CqLoop().CqLoopPaused; }));
  EXPECT_TRUE(Eventually([] { return CwBufferText().empty() && !textkeyer::Sending(); }));
  EXPECT_TRUE(Eventually([&] { return keyer_.Clears() == 1; })) << "the logger clears too, as on Esc";
  SetCqLoop({false, false, 0, 0});
}

// The buffer is empty while the keyer still sends the last characters it was handed.
TEST_F(Winkeyer, ADuplicateWhileTheKeyerStillSendsGoesToTheDupeMessage) {
  // Zeros are the longest digits: four take about 475 ms in the emulator, long enough to catch the
  // buffer empty with the keyer still sending.
  CwMemory(7) = "0000";
  SendMemory(key::F(7));
  ASSERT_TRUE(Eventually([] { return CwBufferText().empty() && textkeyer::Sending(); }));
  RedirectToDupeMessage();
  EXPECT_TRUE(Eventually([&] { return keyer_.Clears() == 1; }));
  ASSERT_TRUE(Eventually([&] {
    const std::string sent = keyer_.SentText();
    // "SRI QSO B4 " has 11 characters; the size test keeps the subtraction from wrapping below
    // zero.
    return sent.size() > 10 && sent.substr(sent.size() - 11) == "SRI QSO B4 " && !textkeyer::Sending();
  })) << keyer_.SentText();
  EXPECT_LT(keyer_.SentText().find("SRI"), 6u) << "the zeros were cut off: " << keyer_.SentText();
}

TEST_F(Winkeyer, AVanishedKeyerGivesOneNoteAndComesBackByItself) {
  keyer_.Close();
  ASSERT_TRUE(Eventually([] {
    const std::string note = textkeyer::TakeNote();
    // rfind from position 0 is a prefix test, so the note may go on after these words.
    return note.rfind("WinKeyer: connection lost", 0) == 0;
  }));
  // While it is away a memory is dropped, not kept for later.
  SendMemory(key::F(3));
  EXPECT_TRUE(Eventually([] { return CwBufferText().empty(); }));
  // One retry pause and a little more, so that a failed retry has the chance to leave a second
  // note.
  std::this_thread::sleep_for(std::chrono::milliseconds(winkeyer::kRetryMs + 300));
  EXPECT_EQ("", textkeyer::TakeNote()) << "one note however many retries";

  // A fresh emulator on the same link has an empty record, so the exact match below also shows
  // that the F3 memory was not sent late.
  WinkeyerEmulator back;
  ASSERT_TRUE(back.Open(link_));
  ASSERT_TRUE(Eventually([] { return textkeyer::TakeNote() == "WinKeyer: connected"; }));
  SendMemory(key::F(7));
  EXPECT_TRUE(Eventually([&] { return back.SentText() == "RST? "; }))
      << back.SentText() << " of the bytes " << testing::PrintToString(back.Received()) << ", buffer "
      << CwBufferText();
  // back is a local and is gone before TearDown runs, so the logger is stopped here first;
  // TearDown then calls Stop again.
  winkeyer::Stop();
  back.Close();
}

TEST(WinkeyerBytes, EncodeAndClassify) {
  textkeyer::Batch b;
  b.clear = true;
  const textkeyer::Item items[] = {{Op::kSpeed, 120}, {Op::kRatio, 50},         {Op::kChar, 'C'},
                                   {Op::kChar, ' '},  {Op::kBufferedSpeed, 32}, {Op::kEndBufferedSpeed, 0}};
  for (const textkeyer::Item& i : items) b.items[b.count++] = i;
  // The speed 120 is held at 99 (0x63), the ratio 50 is 0x32 and the buffered speed 32 is 0x20,
  // the same byte as the blank before it. The explicit length counts all ten bytes.
  EXPECT_EQ(std::string("\x0A\x02\x63\x17\x32\x43\x20\x1C\x20\x1E", 10), winkeyer::Encode(b))
      << "clear first; the speed within 5..99";
  // The top two bits tell them apart: 11 in 0xC4, 10 in 0x8A, while an echoed character is below
  // 0x80.
  EXPECT_EQ(winkeyer::Incoming::kStatus, winkeyer::Classify(0xC4));
  EXPECT_EQ(winkeyer::Incoming::kSpeedPot, winkeyer::Classify(0x8A));
  EXPECT_EQ(winkeyer::Incoming::kEcho, winkeyer::Classify('Q'));
  // The values fit a twelfth of the ratio, rounded down: 600 gives 50 and 400 gives 33. 1200 would
  // give 100 and is held at 66.
  EXPECT_EQ(50, textkeyer::RatioSetting(600));
  EXPECT_EQ(33, textkeyer::RatioSetting(400));
  EXPECT_EQ(66, textkeyer::RatioSetting(1200));
}

}  // namespace
