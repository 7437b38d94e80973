// The station network against a real, private mosquitto: this process is
// station B (headless, in-process); mosquitto_pub and mosquitto_sub stand in
// for the station's other computers.
#include "logger/net/stationnet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "logger/app/startup.h"
#include "logger/commands/commandwords.h"
#include "logger/commands/statuspanel.h"
#include "logger/log/contest.h"
#include "logger/log/logstore.h"
#include "logger/log/logwindow.h"
#include "logger/log/parameters.h"
#include "logger/log/stationlog.h"
#include "logger/rules/scoring.h"
#include "platform/keycodes.h"
#include "platform/notes.h"
#include "tests/logger/entryqso.h"
#include "tests/logger/net/broker.h"
#include "tests/logger/tempdir.h"
#include "toolkit/window.h"

namespace {

using net::NetState;

// A well-formed QSO line of another station.
std::string Line(char letter, int nr, std::uint64_t version, std::string_view call,
                 std::string_view prov = "NH", std::string_view band = "80 ") {
  return "1|" + std::string(1, letter) + "|" + std::to_string(nr) + "|" + std::to_string(version) +
         "|020127|1200|" + std::string(band) + "|" + std::string(call) + "|599|599|" + std::string(prov) +
         "|CW |" + std::string(prov) + "|1";
}

class StationNet : public testdir::InTempDir {
 protected:
  void SetUp() override {
    InTempDir::SetUp();
    ResetModules();
    SetContestName("VARN");
    SetQsoCapacity(3001);
    AllocateLog();
    SelectLogWindow();
    broker_ = std::make_unique<brokertest::Broker>(dir_ / "broker");
    settings_.host = "127.0.0.1";
    settings_.station = 'B';
  }
  void TearDown() override {
    net::ResetNetwork();
    broker_.reset();
    ResetModules();
    InTempDir::TearDown();
  }
  void Start() {
    settings_.port = broker_->port();
    net::LoadStationLog(settings_);
    net::StartNetwork(settings_);
  }
  // Services the network as the key wait does, until done() or 8 s.
  bool Until(const std::function<bool()>& done) {
    return rigtest::Eventually([&] {
      net::ServiceNetwork();
      return done();
    });
  }
  // A new QSO on the entry line, logged.
  static void LogOwn(std::string_view call, std::string_view prov) {
    entryqso::LogQso({.call = call,
                      .band = entryqso::k40,
                      .mode = entryqso::kCw,
                      .prov = prov,
                      .utc = "1300",
                      .date = "020127"});
  }
  static bool Noted(std::string_view text) {
    const auto& lines = notes::ThisRun();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::unique_ptr<brokertest::Broker> broker_;
  portfile::NetSettings settings_;
};

TEST_F(StationNet, OthersQsosAreCountedAndKeptAndOwnQsosPublished) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  ASSERT_TRUE(broker_->Start());
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/qso/1", Line('A', 1, 5, "PA0AAA", "GR")));
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp && station::Count() == 1; }));
  EXPECT_EQ(1, BandQsos(2));  // counted on 80 m
  EXPECT_EQ(1, MultCount(2));

  // A re-edit at A replaces the QSO; the old version arriving late changes nothing.
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/qso/1", Line('A', 1, 9, "PA0AAB", "GR")));
  ASSERT_TRUE(Until([] { return station::All().size() == 1 && station::All()[0]->record.Call == "PA0AAB"; }));
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/qso/1", Line('A', 1, 5, "PA0AAA", "GR"), false));
  ASSERT_TRUE(broker_->Publish("morlik/VARN/C/qso/2", Line('C', 2, 1, "PA0CCC", "NH", "40 ")));
  ASSERT_TRUE(Until([] { return station::Count() == 2; }));
  EXPECT_EQ("PA0AAB", station::All()[0]->record.Call.view());

  // Own QSOs go out, retained, and are acknowledged.
  LogOwn("PA0BBB", "UT");
  ASSERT_TRUE(Until([] { return net::ToSend() == 0; }));
  std::string why;
  const auto mine = station::DecodeQso(broker_->Retained("morlik/VARN/B/qso/1"), &why);
  ASSERT_TRUE(mine.has_value()) << why;
  EXPECT_EQ("PA0BBB", mine->record.Call.view());
  EXPECT_NE(std::string::npos, net::StatusText().find("NET up B AC 0 to send")) << net::StatusText();
  ShowNetworkFields();  // right of the status panel's title frame
  EXPECT_EQ("NET UP", headless::Text(56, 1, 6)) << headless::Dump();
  EXPECT_EQ("AC    ", headless::Text(56, 2, 6));

  // The word NET lists the computers, this one first.
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/status", "1|on|PA3OPA|80 |CW |3525000|1", false));
  ASSERT_TRUE(Until([] { return net::Stations().size() == 3 && net::Stations()[1].on; }));
  headless::Run([] { RunCommandWord("NET"); });
  const std::string screen = headless::Dump();
  EXPECT_NE(std::string::npos, screen.find(" B*")) << screen;
  EXPECT_NE(std::string::npos, screen.find(" A  PA3OPA             80   CW        3525.0      1 on"))
      << screen;
  EXPECT_NE(std::string::npos, screen.find(" C                                         -      1 off"))
      << screen;

  // A restart with the broker gone still counts the others' QSOs.
  net::StopNetwork();
  broker_->Stop();
  net::ResetNetwork();
  EXPECT_EQ(0u, station::Count());
  settings_.port = broker_->port();
  net::LoadStationLog(settings_);
  EXPECT_EQ(2u, station::Count());
  EXPECT_EQ("PA0AAB", station::All()[0]->record.Call.view());
}

TEST_F(StationNet, BadInputIsDroppedWithANoteAndNeverCounted) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  ASSERT_TRUE(broker_->Start());
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp; }));
  struct Row {
    std::string topic, payload, note;
  };
  const Row rows[] = {
      {"morlik/VARN/A/qso/1", "garbage", "wrong number of fields"},
      {"morlik/VARN/A/qso/2", Line('A', 3, 1, "PA0LIE"), "differs from the topic"},
      {"morlik/VARN/A/qso/4", Line('C', 4, 1, "PA0LIE"), "differs from the topic"},
      {"morlik/VARN/A/qso/5", Line('A', 5, 1, "PA0\x1b[2J"), "control character"},
      {"morlik/VARN/A/qso/6", std::string(600, 'x'), "payload too long"},
      {"morlik/VARN/A/frob", "x", "unknown topic"},
      {"morlik/VARN/ab/qso/1", Line('A', 1, 1, "PA0XX"), "no station letter"},
      {"morlik/VARN/A/status", "1|maybe", "status not understood"},
  };
  for (const Row& r : rows) ASSERT_TRUE(broker_->Publish(r.topic, r.payload, false)) << r.topic;
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/qso/9", Line('A', 9, 1, "PA0OK")));
  ASSERT_TRUE(Until([] { return station::Count() == 1; }));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.topic);
    EXPECT_TRUE(Noted(r.note));
  }
  EXPECT_EQ("PA0OK", station::All()[0]->record.Call.view());
  // Nothing raw on the screen, and the log holds no other station's QSO.
  EXPECT_EQ(std::string::npos, headless::Dump().find("PA0LIE"));
  EXPECT_EQ(1, NextQso());
}

TEST_F(StationNet, TheSameLetterOnASecondComputerIsRefused) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  ASSERT_TRUE(broker_->Start());
  // Another computer holds B since long before this one started.
  ASSERT_TRUE(broker_->Publish("morlik/VARN/B/claim", "1|shack2:/home/op/varn|1000"));
  LogOwn("PA0BBB", "UT");
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kRefused; }));
  EXPECT_TRUE(Noted("letter B is held by shack2:/home/op/varn"));
  EXPECT_NE(std::string::npos, headless::Dump().find("NET OFF: LETTER B IN USE")) << headless::Dump();
  EXPECT_EQ("1|shack2:/home/op/varn|1000", broker_->Retained("morlik/VARN/B/claim"));
  EXPECT_EQ("", broker_->Retained("morlik/VARN/B/qso/1"));  // it published no QSO
}

TEST_F(StationNet, ABrokerDownAtStartAndKilledLaterLosesNothing) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  const int port = rigtest::FreePort();
  broker_->Start(port);
  broker_->Kill();
  Start();  // nobody listens
  LogOwn("PA0BBB", "UT");
  ASSERT_TRUE(Until([] { return net::State() == NetState::kDown || net::State() == NetState::kConnecting; }));
  net::ServiceNetwork();
  EXPECT_EQ(1u, net::ToSend());
  ShowNetworkFields();
  EXPECT_NE(std::string::npos, headless::Text(56, 1, 6).find("   1")) << headless::Dump();
  ASSERT_TRUE(broker_->Start(port));
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp && net::ToSend() == 0; }));
  EXPECT_NE("", broker_->Retained("morlik/VARN/B/qso/1"));

  // kill -9: the broker loses what it had not saved; the station publishes
  // everything again when it is back.
  LogOwn("PA0BCB", "DR");
  ASSERT_TRUE(Until([] { return net::ToSend() == 0; }));
  broker_->Kill();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kDown; }));
  ASSERT_TRUE(broker_->Start(port));
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp && net::ToSend() == 0; }));
  std::string why;
  for (int nr : {1, 2}) {
    const std::string topic = "morlik/VARN/B/qso/" + std::to_string(nr);
    std::string got;
    ASSERT_TRUE(rigtest::Eventually([&] { return !(got = broker_->Retained(topic)).empty(); })) << topic;
    EXPECT_TRUE(station::DecodeQso(got, &why).has_value()) << why;
  }
}

// A broker whose packets never answer (here: a listener whose queue is full,
// so the connection's first packets are dropped) is down with a note after a
// few seconds, not "connecting" for as long as the system tries.
TEST_F(StationNet, ABrokerThatNeverAnswersIsDownWithANote) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  ASSERT_GE(filler, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ASSERT_EQ(0, bind(listener, reinterpret_cast<sockaddr*>(&at), size));
  ASSERT_EQ(0, listen(listener, 0));
  ASSERT_EQ(0, getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size));
  ASSERT_EQ(0, connect(filler, reinterpret_cast<sockaddr*>(&at), size));  // the queue's one place
  settings_.port = ntohs(at.sin_port);
  net::StartNetwork(settings_);
  EXPECT_EQ(NetState::kConnecting, net::State());
  EXPECT_TRUE(rigtest::Eventually(
      [] {
        net::ServiceNetwork();
        return net::State() == NetState::kDown;
      },
      std::chrono::seconds(15)));
  EXPECT_NE(std::string::npos, headless::Dump().find("NET DOWN: NO ANSWER")) << headless::Dump();
  EXPECT_TRUE(Noted("station network: NET down: no answer"));
  net::ResetNetwork();
  close(filler);
  close(listener);
}

TEST(StationTopics, ContestNamesCannotHoldWildcards) {
  EXPECT_EQ("morlik/VARN/", net::TopicPrefix("VARN"));
  EXPECT_EQ("morlik/A_B_C_/", net::TopicPrefix("A+B#C/"));
}

}  // namespace

namespace {

TEST_F(StationNet, APasswordFileOthersMayReadIsRefusedAndNeverShown) {
  testdir::WriteBytes("broker.pass", "s3cret-word\n");
  ASSERT_EQ(0, chmod("broker.pass", 0644));
  settings_.user = "op1";
  settings_.pass_file = "broker.pass";
  settings_.port = 1;  // never reached: the file is refused first
  net::StartNetwork(settings_);
  EXPECT_EQ(NetState::kRefused, net::State());
  EXPECT_TRUE(Noted("password file broker.pass refused: others may read it (chmod 600)"));
  EXPECT_NE(std::string::npos, headless::Dump().find("NET OFF: PASSWORD FILE REFUSED")) << headless::Dump();
  for (const std::string& line : notes::ThisRun()) EXPECT_EQ(std::string::npos, line.find("s3cret")) << line;
  EXPECT_EQ(std::string::npos, headless::Dump().find("S3CRET"));
}

}  // namespace

namespace {

// openssl in dir: a certificate authority and a server certificate it
// signed for 127.0.0.1, and a second authority with a server certificate of
// its own (server2).
bool MakeCertificates(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  const std::string ssl = testtools::FindTool("openssl"), d = "'" + dir.string() + "/";
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2";
  const std::string quiet = " >/dev/null 2>&1";
  testdir::WriteBytes((dir / "san.cnf").string(), "subjectAltName=IP:127.0.0.1\n");
  const std::string steps[] = {
      ssl + " req -x509" + key + " -subj /CN=station-ca -keyout " + d + "ca.key' -out " + d + "ca.crt'",
      ssl + " req -x509" + key + " -subj /CN=other-ca -keyout " + d + "other.key' -out " + d + "other.crt'",
      ssl + " req" + key + " -subj /CN=127.0.0.1 -keyout " + d + "server.key' -out " + d + "server.csr'",
      ssl + " x509 -req -days 2 -in " + d + "server.csr' -CA " + d + "ca.crt' -CAkey " + d +
          "ca.key' -CAcreateserial -extfile " + d + "san.cnf' -out " + d + "server.crt'",
      ssl + " req" + key + " -subj /CN=127.0.0.1 -keyout " + d + "server2.key' -out " + d + "server2.csr'",
      ssl + " x509 -req -days 2 -in " + d + "server2.csr' -CA " + d + "other.crt' -CAkey " + d +
          "other.key' -CAcreateserial -extfile " + d + "san.cnf' -out " + d + "server2.crt'",
  };
  for (const std::string& step : steps)
    if (std::system((step + quiet).c_str()) != 0) return false;
  return true;
}

TEST_F(StationNet, TlsWithTheBrokersAuthorityConnectsAndAWrongOneIsRefusedWithANote) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  TESTTOOLS_REQUIRE(!testtools::FindTool("openssl").empty(), "openssl");
  const std::filesystem::path tls = dir_ / "tls";
  ASSERT_TRUE(MakeCertificates(tls));
  broker_->UseTls(tls / "server.crt", tls / "server.key");
  ASSERT_TRUE(broker_->Start());
  settings_.tls = true;

  // The right authority: the claim goes out and comes back, a QSO is taken.
  settings_.ca_file = (tls / "ca.crt").string();
  LogOwn("PA0BBB", "UT");
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp && net::ToSend() == 0; })) << headless::Dump();
  net::ResetNetwork();

  // Another authority: no connection, a note that says why, logging goes on.
  settings_.ca_file = (tls / "other.crt").string();
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kDown; })) << headless::Dump();
  EXPECT_NE(std::string::npos, headless::Dump().find("NET DOWN: UNTRUSTED CERTIFICATE")) << headless::Dump();
  LogOwn("PA0BCB", "DR");  // its call check redraws the lower area, the note with it
  for (int i = 0; i < 20; ++i) net::ServiceNetwork();
  EXPECT_EQ(2u, net::ToSend()) << "a new start publishes every QSO again; both wait";
  EXPECT_TRUE(Noted("station network: NET down: untrusted certificate"));
  // The broker gets a certificate of that authority: the link keeps trying
  // after the failed handshakes and comes up without a new start.
  broker_->Stop();
  broker_->UseTls(tls / "server2.crt", tls / "server2.key");
  ASSERT_TRUE(broker_->Start());
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp && net::ToSend() == 0; })) << headless::Dump();
  EXPECT_TRUE(Noted("station network: NET up: station B"));
  net::ResetNetwork();

  // A CA file that is not there: no network, said at once.
  settings_.ca_file = (tls / "missing.crt").string();
  Start();
  EXPECT_TRUE(Noted("station network: NETCA file cannot be read"));
  EXPECT_NE(std::string::npos, headless::Dump().find("NET OFF: NETCA FILE CANNOT BE READ"))
      << headless::Dump();
}

}  // namespace

namespace {

TEST_F(StationNet, TalkGoesToTheOthersAndTheirsShowsWithTheLetterNeverRaw) {
  BROKERTEST_REQUIRE_MOSQUITTO();
  std::string why;
  EXPECT_FALSE(net::SendTalk("QRV", &why));
  EXPECT_EQ("NET off: no NET= in the port file", why);
  ASSERT_TRUE(broker_->Start());
  // A retained talk line would come again at every start: never shown.
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/talk", "OLD NEWS", true));
  Start();
  ASSERT_TRUE(Until([] { return net::State() == NetState::kUp; }));

  // Another computer listens; its -d output says when it has subscribed.
  const std::string heard = (dir_ / "talk.out").string();
  const pid_t sub = rigtest::Spawn({"/bin/sh", "-c",
                                    "stdbuf -oL " + testtools::FindTool("mosquitto_sub") +
                                        " -d -h 127.0.0.1 -p " + std::to_string(broker_->port()) +
                                        " -t morlik/VARN/B/talk -C 1 -W 8 > '" + heard + "'"});
  ASSERT_GT(sub, 0);
  ASSERT_TRUE(
      rigtest::Eventually([&] { return testdir::ReadBytes(heard).find("SUBACK") != std::string::npos; }));
  EXPECT_TRUE(net::SendTalk("QRV 40 CW\x07 " + std::string(40, 'X'), &why)) << why;
  EXPECT_EQ(0, rigtest::WaitExit(sub));
  EXPECT_NE(std::string::npos, testdir::ReadBytes(heard).find("\nQRV 40 CW? " + std::string(21, 'X') + "\n"))
      << testdir::ReadBytes(heard);

  // Theirs: shown with the sender's letter, escapes never raw.
  ASSERT_TRUE(broker_->Publish("morlik/VARN/A/talk", "QRX 5\x1b[2J min", false));
  ASSERT_TRUE(Until([] { return Noted("station network: talk from A: QRX 5?[2J min"); }));
  EXPECT_NE(std::string::npos, headless::Dump().find("A: QRX 5?[2J MIN")) << headless::Dump();
  EXPECT_FALSE(Noted("OLD NEWS"));
  EXPECT_EQ(std::string::npos, headless::Dump().find('\x1b'));

  // The word: a line typed into its window goes out; Esc sends nothing.
  headless::Type("QRV 20\r");
  EXPECT_EQ("returned", headless::Run([] { RunCommandWord("TALK"); }).message);
  EXPECT_NE(std::string::npos, headless::Dump().find("TALK SENT")) << headless::Dump();
  headless::PressKeys({key::kEsc});
  EXPECT_EQ("returned", headless::Run([] { RunCommandWord("TALK"); }).message);
  EXPECT_EQ(0, PopupDepth()) << "the window is closed again";
}

}  // namespace
