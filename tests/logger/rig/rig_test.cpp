// Rig control against the real rigctld with hamlib's dummy rig.
#include <gtest/gtest.h>

#include <string>

#include "contest/qsorecord.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/note.h"
#include "logger/log/qsofrequency.h"
#include "logger/rig/frequencyfile.h"
#include "logger/rig/rigfollow.h"
#include "logger/rig/rigpoll.h"
#include "platform/headless.h"
#include "platform/portfile.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/rig/rigctld.h"
#include "tests/logger/rig/rigfixture.h"

namespace {

using rig::Link;
using rigtest::Eventually;
using rigtest::Reads;

// These tests drive rig control in two stages: polling turns the daemon's answers into the current
// reading, and FollowRig carries that reading over to the band, mode and screen cells of the QSO
// being entered. Polling runs on its own thread, so a test changes the dial, waits with Eventually
// until the reading shows it, and only then calls FollowRig; without the wait it could still meet
// the old reading. The last rig test covers the frequency stored with each logged QSO, and a plain
// test covers its text form.
portfile::RigAddress Local(int port) {
  portfile::RigAddress a;
  a.host = "127.0.0.1";
  a.port = port;
  a.line = 1;
  return a;
}

class Rig : public rigtest::RigContest {
 protected:
  // The daemon on the dummy rig at hz and mode, polled by the logger.
  void StartAt(const std::string& hz, const std::string& mode) {
    ASSERT_TRUE(daemon_.Start());
    // The dial is set before polling starts, so the dummy's own starting frequency is never taken
    // for a move.
    ASSERT_TRUE(daemon_.Set({"F", hz}));
    ASSERT_TRUE(daemon_.Set({"M", mode, "0"}));
    rig::StartRig(Local(daemon_.port()));
    ASSERT_TRUE(Eventually([&] { return Reads(std::stoull(hz), mode); }));
  }
  rigtest::Rigctld daemon_;
};

TEST_F(Rig, ReadingFollowsTheDialAndTheDaemonComingAndGoing) {
  RIGTEST_REQUIRE_HAMLIB();
  StartAt("7020000", "CW");
  EXPECT_EQ("127.0.0.1:" + std::to_string(daemon_.port()), rig::RigAddressText());
  ASSERT_TRUE(daemon_.Set({"F", "14250000"}));
  ASSERT_TRUE(daemon_.Set({"M", "USB", "0"}));
  EXPECT_TRUE(Eventually([] { return Reads(14'250'000, "USB"); }));
  EXPECT_EQ(0u, rig::CurrentRigReading().downs);

  // The rig's address was fixed by StartRig, so only a daemon on this same port can be found
  // again.
  const int port = daemon_.port();
  daemon_.Stop();
  ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
  // One copy is taken because the thread keeps retrying; all three checks then speak of the same
  // moment.
  const rig::RigReading down = rig::CurrentRigReading();
  EXPECT_EQ(1u, down.downs);
  EXPECT_EQ(0u, down.hz);
  EXPECT_FALSE(down.problem.empty());

  // Back again on the same port (a fresh dummy rig): the thread reconnects by itself.
  ASSERT_TRUE(daemon_.Start(port));
  // The restarted dummy remembers nothing of the earlier dial, so it is tuned anew.
  ASSERT_TRUE(daemon_.Set({"F", "21030000"}));
  ASSERT_TRUE(daemon_.Set({"M", "CW", "0"}));
  EXPECT_TRUE(Eventually([] { return Reads(21'030'000, "CW"); }));
  EXPECT_EQ(1u, rig::CurrentRigReading().downs) << "one episode, however many retries";
}

TEST_F(Rig, NothingListeningOrAPeerThatTalksNonsenseIsALinkDown) {
  RIGTEST_REQUIRE_HAMLIB();
  const int nobody = rigtest::FreePort();
  rig::StartRig(Local(nobody));
  ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
  EXPECT_EQ("Connection refused", rig::CurrentRigReading().problem);

  // The answers fail in different ways: plain words, an error report, a good frequency followed by
  // no mode, control bytes, and 100 digits without a line end, far more than 64 bits hold. Even
  // the valid 14025000 must not get through alone, so hz stays 0.
  for (const char* answer : {"hello there\n", "RPRT -11\n", "14025000\nnot a mode\n", "\x01\x02\x03\n",
                             "1234567890123456789012345678901234567890123456789012345678901234567890123456789"
                             "012345678901234567890"}) {
    SCOPED_TRACE(answer);
    // The peer lives for one round of the loop, and StopRig at the round's end comes before its
    // port closes.
    rigtest::OddPeer peer(answer);
    rig::StartRig(Local(peer.port()));
    ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
    const rig::RigReading r = rig::CurrentRigReading();
    EXPECT_EQ(0u, r.hz);
    EXPECT_FALSE(r.problem.empty());
    rig::StopRig();
  }
}

TEST_F(Rig, BandAndModeOfTheNewQsoFollowTheRigOnlyWhenItMoves) {
  RIGTEST_REQUIRE_HAMLIB();
  // The start is 20 m (index 4) and SSB (index 1), so the rig's 40 m (3) and CW (2) change both.
  ASSERT_EQ(4, BandIndex());
  ASSERT_EQ(1, ModeIndex());
  StartAt("7020000", "CW");

  // The argument tells whether the cursor is in the call field; a move is taken up only when it
  // is.
  rig::FollowResult f = rig::FollowRig(true);
  EXPECT_TRUE(f.changed);
  EXPECT_TRUE(f.note.empty());
  EXPECT_EQ(3, BandIndex());
  EXPECT_EQ(2, ModeIndex());
  EXPECT_EQ("599", CurrentRecord().Rs.view());
  EXPECT_EQ("599", CurrentRecord().Rr.view());
  EXPECT_EQ(" RIG   7020.00 kHz ",
            headless::Text(rig::kFrequencyColumn, rig::kFrequencyRow, rig::kFrequencyWidth));
  EXPECT_FALSE(rig::FollowRig(true).changed) << "nothing moved";

  // The operator picks 20 m and SSB by hand; the rig has not moved, so they stay.
  SetBandIndex(4);
  SetModeIndex(1);
  // The rig still says 40 m and CW here. FollowRig must therefore weigh the reading against the
  // one it last took up, not against the QSO, or the operator's choice would be undone at every
  // call.
  EXPECT_FALSE(rig::FollowRig(true).changed);
  EXPECT_EQ(4, BandIndex());
  // A move within the band changes the frequency shown, not the band.
  ASSERT_TRUE(daemon_.Set({"F", "7025500"}));
  ASSERT_TRUE(Eventually([] { return Reads(7'025'500, "CW"); }));
  EXPECT_FALSE(rig::FollowRig(true).changed);
  EXPECT_EQ(4, BandIndex());
  EXPECT_EQ(" RIG   7025.50 kHz ",
            headless::Text(rig::kFrequencyColumn, rig::kFrequencyRow, rig::kFrequencyWidth));

  // A frequency outside the contest's bands and a mode it does not have change nothing.
  ASSERT_TRUE(daemon_.Set({"F", "10120000"}));
  ASSERT_TRUE(daemon_.Set({"M", "RTTY", "0"}));
  ASSERT_TRUE(Eventually([] { return Reads(10'120'000, "RTTY"); }));
  // Band and mode are both unusable, so neither index may move: 4 and 1 are still the operator's
  // own choice.
  EXPECT_FALSE(rig::FollowRig(true).changed);
  EXPECT_EQ(4, BandIndex());
  EXPECT_EQ(1, ModeIndex());

  // Outside the call field the move waits; then it is taken up.
  ASSERT_TRUE(daemon_.Set({"F", "28030000"}));
  ASSERT_TRUE(Eventually([] { return Reads(28'030'000, "RTTY"); }));
  // This call must leave the move pending. If it marked the reading as seen, the next call would
  // find nothing new and the band would stay on 20 m.
  EXPECT_FALSE(rig::FollowRig(false).changed);
  EXPECT_EQ(4, BandIndex());
  EXPECT_TRUE(rig::FollowRig(true).changed);
  // The mode is still RTTY, which the contest lacks, so the band alone accounts for the change:
  // 28,030,000 Hz gives 10 m, index 6.
  EXPECT_EQ(6, BandIndex());
  EXPECT_EQ("10 ", CurrentRecord().Band.view());
}

TEST_F(Rig, ALoggedQsoBeingReEditedIsNeverChanged) {
  RIGTEST_REQUIRE_HAMLIB();
  SelectLogWindow();
  entryqso::LogQso({.call = "PA3XYZ", .band = entryqso::k20, .mode = entryqso::kSsb});
  // QSO 1 is made current before the rig starts, so the very first reading already meets a logged
  // QSO. Rig and QSO differ in both band and mode, so a leak of either would show.
  SetCurQso(1);  // re-editing QSO 1
  StartAt("3520000", "CW");

  EXPECT_FALSE(rig::FollowRig(true).changed);
  EXPECT_EQ(4, BandIndex());
  EXPECT_EQ(1, ModeIndex());
  const QsoRecord& after = Slot(1);
  EXPECT_EQ("20 ", after.Band.view());
  EXPECT_EQ("SSB", after.Mode.view());
  EXPECT_EQ("59 ", after.Rs.view());

  SetCurQso(2);  // back on the new QSO: the rig's band and mode now
  // The reading held back during the edit is not lost: 3,520,000 Hz and CW now give indexes 2 and
  // 2, without the rig having moved again.
  EXPECT_TRUE(rig::FollowRig(true).changed);
  EXPECT_EQ(2, BandIndex());
  EXPECT_EQ(2, ModeIndex());
  EXPECT_EQ("20 ", Slot(1).Band.view());
}

TEST_F(Rig, ALinkGoingDownGivesOneNoteAndTheCellsSaySo) {
  RIGTEST_REQUIRE_HAMLIB();
  StartAt("14025000", "CW");
  // A first connection is silent; only a link that was down announces its return.
  EXPECT_TRUE(rig::FollowRig(true).note.empty());
  daemon_.Stop();
  ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kDown; }));
  const std::string note = rig::FollowRig(true).note;
  // A find from the end limited to position 0 tests the start alone, as the reason that follows
  // may vary.
  EXPECT_EQ(0u, note.rfind("Rig control: ", 0)) << note;
  EXPECT_TRUE(rig::FollowRig(true).note.empty()) << "once";
  // This text is 19 characters long, just like the one with a frequency, so it covers the old
  // digits completely.
  EXPECT_EQ(" RIG  off line     ",
            headless::Text(rig::kFrequencyColumn, rig::kFrequencyRow, rig::kFrequencyWidth));
  EXPECT_EQ(4, BandIndex()) << "band and mode stay as they were";
  EXPECT_EQ(2, ModeIndex());

  // Back again: the note that the link is down is replaced, once.
  const int port = daemon_.port();
  ASSERT_TRUE(daemon_.Start(port));
  ASSERT_TRUE(daemon_.Set({"F", "14025000"}));
  // The frequency is the same as before the break, so the link state is what tells that the rig is
  // back.
  ASSERT_TRUE(Eventually([] { return rig::CurrentRigReading().link == Link::kUp; }));
  ShowNote(kNoteRow, note);
  ShowNote(kNoteRow, rig::FollowRig(true).note);
  std::string shown = "RIG CONTROL: CONNECTED";
  // The expected text is brought to the down note's length, with blanks where that note was
  // longer, so leftover letters would fail the comparison.
  shown.resize(note.size(), ' ');
  EXPECT_EQ(shown, headless::Text(15, kNoteRow, static_cast<int>(note.size())))
      << "none of the down note stays";
  EXPECT_TRUE(rig::FollowRig(true).note.empty()) << "once";
}

TEST_F(Rig, EachNewQsoKeepsTheRigsFrequencyWhenItIsInTheQsosBand) {
  RIGTEST_REQUIRE_HAMLIB();
  StartAt("7020000", "CW");
  SelectLogWindow();
  entryqso::LogQso({.call = "PA1A", .band = entryqso::k40, .mode = entryqso::kCw});
  // The rig is still on 7,020,000 Hz, outside 20 m, so this QSO gets no frequency: 0 in memory and
  // no line in the file.
  entryqso::LogQso({.call = "PA2A", .band = entryqso::k20, .mode = entryqso::kCw});  // the band set by hand
  EXPECT_EQ(7'020'000u, QsoFrequencyHz(1));
  EXPECT_EQ(0u, QsoFrequencyHz(2));
  // A number that was never logged also gives 0, the value for "not known".
  EXPECT_EQ(0u, QsoFrequencyHz(3000));
  EXPECT_EQ("1 7020000\r\n", testdir::ReadBytes("TEST.FRQ"));

  // Read back at start; the last line of a number wins, lines that are no pair are skipped.
  testdir::WriteBytes("TEST.FRQ",
                      "1 7020000\r\n2 14025000\r\njunk\r\n3 x\r\n0 7000000\r\n2 14030500\r\n5 3525000");
  // Of the seven lines, "junk", "3 x" and the one for QSO 0 are passed over. QSO 2 appears twice
  // and ends on 14,030,500 Hz.
  rig::LoadQsoFrequencies();
  EXPECT_EQ(7'020'000u, QsoFrequencyHz(1));
  EXPECT_EQ(14'030'500u, QsoFrequencyHz(2));
  EXPECT_EQ(0u, QsoFrequencyHz(3));
  // The last line has no line end, as after a write that broke off, and still counts.
  EXPECT_EQ(3'525'000u, QsoFrequencyHz(5));
}

TEST(RigFrequency, KilohertzWithTwoDecimals) {
  EXPECT_EQ("14025.00", rig::KilohertzText(14'025'000));
  EXPECT_EQ("1838.15", rig::KilohertzText(1'838'150));
  // 7,000,005 Hz is 7000.005 kHz; the half is rounded up, where cutting off would give 7000.00.
  EXPECT_EQ("7000.01", rig::KilohertzText(7'000'005));
}

}  // namespace
