// Tests of the emulated ports: configured from the port file, read and
// written.
#include "platform/ports.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/headless.h"
#include "platform/simport.h"
#include "platform/sysclock.h"
#include "platform/timer.h"

namespace {

namespace fs = std::filesystem;

// The key lines sit in the port's control register, not at its base: base + 4 for a serial port,
// so 0x3FC for COM1, and base + 2 for a parallel port, so 0x37A for LPT1.
constexpr std::uint16_t kCom1 = 0x3F8 + 4;
constexpr std::uint16_t kCom2 = 0x2F8 + 4;
constexpr std::uint16_t kLpt1 = 0x378 + 2;

// The port routines as the programs compute them from the BIOS data area.
int ComPortCount() { return (bios::PeekByte(0x11) >> 1) & 7; }
// The byte at 0x11 is the high half of the equipment word at 0x10, so its top two bits are bits 14
// and 15 of the word.
int LptPortCount() { return bios::PeekByte(0x11) >> 6; }
// Four words for the serial ports start at offset 0 and the parallel ones follow at 8: COM3 is
// read at 4 and LPT2 at 10. A base of 0 means that the port is absent.
std::uint16_t ComPortBase(int n) { return bios::PeekWord(static_cast<std::uint16_t>(2 * (n - 1))); }
std::uint16_t LptPortBase(int n) { return bios::PeekWord(static_cast<std::uint16_t>(8 + 2 * (n - 1))); }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Joined(const std::vector<std::string>& notes) {
  std::string out;
  for (const std::string& n : notes) out += n + "\n";
  return out;
}

// Every test runs in its own empty directory with its own configuration
// directory, so no port file of the machine or the user is read, and with a
// fake device folder, so no device of the machine is opened.
class Ports : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/morlik-ports-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    devices_ = dir_ / "dev";
    fs::create_directories(devices_);
    fs::create_directories(dir_ / "work");
    // Kept for TearDown, which must leave the temporary folder before it deletes it.
    old_cwd_ = fs::current_path();
    fs::current_path(dir_ / "work");
    const char* xdg = getenv("XDG_CONFIG_HOME");
    // Remembers whether the variable was set at all, as a variable set to an empty text must be
    // put back and not removed.
    had_xdg_ = xdg != nullptr;
    if (xdg) old_xdg_ = xdg;
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    headless::Start();
  }
  void TearDown() override {
    // Released while the folder still exists, because Release writes the changes that a simulation
    // file has not yet got.
    ports::Release();
    headless::Stop();
    fs::current_path(old_cwd_);
    if (had_xdg_) {
      setenv("XDG_CONFIG_HOME", old_xdg_.c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(dir_);
  }
  // A bare device name in the text, such as "ttyUSB0", is looked up in this fake folder. A full
  // path is taken as it stands.
  std::vector<std::string> Configure(const std::string& text) {
    return ports::ConfigureFromText(text, devices_.string());
  }
  void Touch(const fs::path& p, const std::string& text = "") { std::ofstream(p) << text; }

  fs::path dir_, devices_, old_cwd_;
  std::string old_xdg_;
  bool had_xdg_ = false;
};

TEST_F(Ports, SimulatedPortRecordsEveryWriteWithTheMonotonicTime) {
  ASSERT_TRUE(Configure("COM1=sim\nLPT1=sim\n").empty());
  // The clock moves only when the test advances it, so the recorded times can be compared exactly.
  const std::int64_t t0 = sysclock::MonotonicNs();
  PortOut(kCom1, 0x01);
  headless::AdvanceClockNs(5'000'000);
  // The same value again still makes a record. The simulation file differs: it gets a line only
  // when the value changes.
  PortOut(kCom1, 0x01);
  headless::AdvanceClockNs(1'000'000);
  PortOut(kCom1, 0x00);
  const std::vector<ports::Change> rec = ports::Recorded(kCom1);
  ASSERT_EQ(3u, rec.size());
  EXPECT_EQ(t0, rec[0].monotonic_ns);
  EXPECT_EQ(1, rec[0].value);
  EXPECT_EQ(t0 + 5'000'000, rec[1].monotonic_ns);
  EXPECT_EQ(t0 + 6'000'000, rec[2].monotonic_ns);
  EXPECT_EQ(0, rec[2].value);
  EXPECT_TRUE(ports::Recorded(kLpt1).empty());

  ports::ClearRecorded();
  EXPECT_TRUE(ports::Recorded(kCom1).empty());
}

TEST_F(Ports, RegistersReadBackAndOneBitChangesKeepTheOthers) {
  Configure("COM1=sim\nLPT1=sim\n");
  EXPECT_EQ(0x00, PortIn(kCom1)) << "serial lines start down";
  EXPECT_EQ(0x0C, PortIn(kLpt1)) << "parallel starts with select-in set: key up";

  // 0x0B has bits 0, 1 and 3 set. Clearing bit 0 gives 0x0A, which works only if reading returns
  // what was last written.
  PortOut(kCom1, 0x0B);
  PortOut(kCom1, static_cast<std::uint8_t>(PortIn(kCom1) & ~0x01));  // DTR off, RTS stays
  EXPECT_EQ(0x0A, PortIn(kCom1));
  // On the parallel port bit 3 is the other way round: clearing it presses the key. 0x0C becomes
  // 0x04, and setting bit 0 then gives 0x05.
  PortOut(kLpt1, static_cast<std::uint8_t>(PortIn(kLpt1) & ~0x08));  // key down
  PortOut(kLpt1, static_cast<std::uint8_t>(PortIn(kLpt1) | 0x01));
  EXPECT_EQ(0x05, PortIn(kLpt1));

  struct Row {
    std::uint16_t port;
    const char* why;
  };
  const Row nothing[] = {{kCom2, "COM2 not configured"},
                         {0x3F8, "COM1's data register"},
                         {0x379, "LPT1's status register"},
                         {0x20, "interrupt controller"},
                         {0x61, "speaker gate"}};
  // A write to a port that nobody serves is dropped and a read gives 0xFF, as the 0x00 written
  // just before does not come back.
  for (const Row& r : nothing) {
    SCOPED_TRACE(r.why);
    PortOut(r.port, 0x00);
    EXPECT_EQ(0xFF, PortIn(r.port));
  }
  EXPECT_EQ(0x0A, PortIn(kCom1));
  // Two reads in a row differ in bit 0, so a loop that waits for either state gets out.
  EXPECT_NE(PortIn(0x3DA) & 1, PortIn(0x3DA) & 1) << "a wait for the retrace bit ends";
}

TEST_F(Ports, PortFortySetsTheTimerReload) {
  Configure("");
  // The low byte goes first: 5957 is 0x1745, so 0x45 and then 0x17.
  PortOut(0x40, 5957 & 0xFF);
  PortOut(0x40, 5957 >> 8);
  EXPECT_EQ(5957, timer::Reload());
}

TEST_F(Ports, BiosDataAreaListsThePortsByTheirNumbers) {
  struct Row {
    const char* text;
    int com_count, lpt_count;
    std::uint16_t com[4];
    std::uint16_t lpt[3];
  };
  // The count is the highest port number present, not how many there are: COM3 alone gives 3, with
  // bases of 0 for COM1 and COM2. The device missing for COM1 leaves a 0 in the same way. PRN2
  // alone gives two parallel ports, both with a base.
  const Row rows[] = {
      {"COM1=sim\nCOM2=sim\nLPT1=sim\n", 2, 1, {0x3F8, 0x2F8, 0, 0}, {0x378, 0, 0}},
      {"", 0, 0, {0, 0, 0, 0}, {0, 0, 0}},
      {"COM1=sim\nCOM2=sim\nCOM3=sim\nCOM4=sim\nLPT1=sim\nLPT2=sim\nLPT3=sim",
       4,
       3,
       {0x3F8, 0x2F8, 0x3E8, 0x2E8},
       {0x378, 0x278, 0x3BC}},
      {"COM3=sim\n", 3, 0, {0, 0, 0x3E8, 0}, {0, 0, 0}},
      {"COM1=ttyUSB9\nCOM2=sim\n", 2, 0, {0, 0x2F8, 0, 0}, {0, 0, 0}},
      {"PRN2=file:labels.txt\n", 0, 2, {0, 0, 0, 0}, {0x378, 0x278, 0}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Each row is configured on top of the one before, so an old base that was not cleared would
    // show up here.
    Configure(r.text);
    EXPECT_EQ(r.com_count, ComPortCount());
    EXPECT_EQ(r.lpt_count, LptPortCount());
    for (int n = 1; n <= 4; ++n) EXPECT_EQ(r.com[n - 1], ComPortBase(n)) << "COM" << n;
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(r.lpt[n - 1], LptPortBase(n)) << "LPT" << n;
    EXPECT_EQ(r.com_count, (bios::PeekWord(0x10) >> 9) & 7) << "equipment word bits 9..11";
    EXPECT_EQ(r.lpt_count, bios::PeekWord(0x10) >> 14) << "equipment word bits 14..15";
    EXPECT_EQ(3, bios::PeekByte(0x49));
    EXPECT_EQ(80, bios::PeekWord(0x4A));
  }
}

TEST_F(Ports, DevicesThatCannotWorkAreAbsentWithANote) {
  // An ordinary file can be opened but is no device, so COM1 gets a different note from the paths
  // that do not exist.
  Touch(devices_ / "ttyUSB0");
  const std::vector<std::string> notes =
      Configure("COM1=ttyUSB0\nCOM2=/nonexistent/ttyUSB1\nLPT1=parport0\n# fine\nCOM5=sim\n");
  const std::string all = Joined(notes);
  EXPECT_NE(std::string::npos, all.find("port file line 5: unknown port \"COM5\"")) << all;
  EXPECT_NE(std::string::npos, all.find("COM1: " + (devices_ / "ttyUSB0").string() + " is not a device"))
      << all;
  EXPECT_NE(std::string::npos, all.find("COM2: /nonexistent/ttyUSB1 cannot be opened: No such file")) << all;
  EXPECT_NE(std::string::npos, all.find("LPT1: " + (devices_ / "parport0").string() + " cannot be opened"))
      << all;
  // One note for each of the four bad lines. The comment line is counted in the numbering but
  // gives none.
  EXPECT_EQ(4u, notes.size()) << all;
  EXPECT_EQ(0, ComPortCount());
  EXPECT_EQ(0, LptPortCount());
  EXPECT_EQ(0xFF, PortIn(kCom1));
}

TEST_F(Ports, DetectionLooksOnlyInItsFolderAndSkipsWhatIsNoSerialLine) {
  // A pty is a character device that does not answer the modem-control request.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(0, grantpt(master));
  ASSERT_EQ(0, unlockpt(master));
  fs::create_symlink(ptsname(master), devices_ / "ttyACM0");
  Touch(devices_ / "ttyUSB0");
  Touch(devices_ / "ttyS0");  // a UART without hardware stays quiet
  Touch(devices_ / "ttyUSBx");
  Touch(devices_ / "parport0");

  // With no port file in the working or the configuration directory, Configure searches the device
  // folder instead.
  const std::vector<std::string> notes = ports::Configure(devices_.string());
  // The master side has to stay open until Configure is done, because the terminal behind the link
  // goes away with it.
  close(master);
  const std::string all = Joined(notes);
  EXPECT_NE(std::string::npos, all.find((devices_ / "ttyUSB0").string() + " is not a device")) << all;
  EXPECT_NE(std::string::npos, all.find((devices_ / "ttyACM0").string() + " does not answer")) << all;
  EXPECT_NE(std::string::npos, all.find((devices_ / "parport0").string() + " is not a device")) << all;
  EXPECT_EQ(std::string::npos, all.find("ttyS0")) << all;
  EXPECT_EQ(std::string::npos, all.find("ttyUSBx")) << all;
  EXPECT_EQ(0, ComPortCount());
  EXPECT_EQ(0, LptPortCount());
}

TEST_F(Ports, APortFileDecidesAloneCurrentDirectoryFirst) {
  fs::create_directories(dir_ / "config" / "morlik");
  Touch(dir_ / "config" / "morlik" / "ports.cfg", "COM1=sim\nCOM2=sim\n");
  ports::Configure(devices_.string());
  EXPECT_EQ(2, ComPortCount()) << "the user's port file";

  Touch("ports.cfg", "LPT1=sim\n");  // any case of PORTS.CFG in the current directory
  ports::Configure(devices_.string());
  EXPECT_EQ(0, ComPortCount());
  EXPECT_EQ(1, LptPortCount());

  // The earlier ports.cfg with LPT1 is still there, so the count of 0 shows that the name in
  // capitals is taken first.
  Touch("PORTS.CFG", "# nothing\n");
  EXPECT_TRUE(ports::Configure(devices_.string()).empty());
  EXPECT_EQ(0, LptPortCount()) << "an empty port file means no ports";

  fs::remove("PORTS.CFG");
  // A directory of that name cannot be read as a file even by root, whom file permissions would
  // not stop. The result is no ports, not a fall back to ports.cfg or to the user's file.
  fs::create_directory("PORTS.CFG");
  const std::vector<std::string> notes = ports::Configure(devices_.string());
  ASSERT_EQ(1u, notes.size());
  EXPECT_EQ("PORTS.CFG cannot be read: no ports", notes[0]);
  EXPECT_EQ(0, LptPortCount()) << "a port file that cannot be read means no ports";
}

TEST_F(Ports, AllKeyLinesUpReleasesEveryLineAndHoldsThemUp) {
  Configure("COM1=sim\nCOM2=sim\nLPT1=sim\n");
  PortOut(kCom1, 0x03);
  PortOut(kCom2, 0x01);
  PortOut(kLpt1, 0x04);
  // Leaves only the writes of the release itself in the record, so that their order can be
  // checked.
  ports::ClearRecorded();

  // The lines go up one at a time: COM1 goes from 0x03 to 0x02 and then 0x00, LPT1 from 0x04 to
  // 0x0C and then 0x0D.
  ports::AllKeyLinesUp();
  EXPECT_EQ(0x00, PortIn(kCom1));
  EXPECT_EQ(0x00, PortIn(kCom2));
  EXPECT_EQ(0x0D, PortIn(kLpt1));
  const std::vector<ports::Change> serial = ports::Recorded(kCom1);
  ASSERT_EQ(2u, serial.size());
  EXPECT_EQ(0x02, serial[0].value) << "DTR first";
  EXPECT_EQ(0x00, serial[1].value);
  const std::vector<ports::Change> parallel = ports::Recorded(kLpt1);
  ASSERT_EQ(2u, parallel.size());
  EXPECT_EQ(0x0C, parallel[0].value) << "bit 3 first";
  EXPECT_EQ(0x0D, parallel[1].value);

  // A keyer tick that still runs after the exit path cannot key again.
  PortOut(kCom1, 0x03);
  // 0x05 has bit 3 clear, which would press the key, but the register stays at 0x0D.
  PortOut(kLpt1, 0x05);
  EXPECT_EQ(0x00, PortIn(kCom1));
  EXPECT_EQ(0x0D, PortIn(kLpt1));

  // Clearing the record also ends the hold, so the next write to COM1 takes effect again.
  ports::ClearRecorded();  // a machine reset
  PortOut(kCom1, 0x01);
  EXPECT_EQ(0x01, PortIn(kCom1));
}

TEST_F(Ports, EmergencyKeyUpPutsTheLinesUp) {
  Configure("COM1=sim\nLPT1=sim\n");
  PortOut(kCom1, 0x0B);
  PortOut(kLpt1, 0x04);
  ports::EmergencyKeyUp();
  // Only bits 0 and 1 are cleared, so 0x0B leaves 0x08. The lines are then held as after
  // AllKeyLinesUp: the later write of 0x01 reads back as 0x00.
  EXPECT_EQ(0x08, PortIn(kCom1));
  EXPECT_EQ(0x0D, PortIn(kLpt1));
  PortOut(kCom1, 0x01);
  EXPECT_EQ(0x00, PortIn(kCom1));
}

TEST_F(Ports, SimFileGetsOneLinePerChangeOnFlushAndAtTheExitPath) {
  const fs::path file = dir_ / "keying.txt";
  ASSERT_TRUE(Configure("COM2=sim:" + file.string() + "\n").empty());
  const std::int64_t t0 = sysclock::MonotonicNs();
  PortOut(kCom2, 0x01);
  headless::AdvanceClockNs(1000);
  PortOut(kCom2, 0x01);  // the same value again: no line
  headless::AdvanceClockNs(1000);
  PortOut(kCom2, 0x00);
  ports::FlushSimFiles();
  EXPECT_EQ(std::to_string(t0) + " 1\n" + std::to_string(t0 + 2000) + " 0\n", ReadAll(file));

  PortOut(kCom2, 0x03);
  // Writes the file without a call of FlushSimFiles. The value 3 and the two release steps 2 and 0
  // are added after the earlier lines, all with the same time because the clock has not moved.
  ports::AllKeyLinesUp();
  EXPECT_EQ(std::to_string(t0) + " 1\n" + std::to_string(t0 + 2000) + " 0\n" + std::to_string(t0 + 2000) +
                " 3\n" + std::to_string(t0 + 2000) + " 2\n" + std::to_string(t0 + 2000) + " 0\n",
            ReadAll(file));

  const std::vector<std::string> notes = Configure("COM1=sim:/nonexistent/dir/k.txt\n");
  ASSERT_EQ(1u, notes.size());
  EXPECT_NE(std::string::npos, notes[0].find("COM1: /nonexistent/dir/k.txt cannot be opened")) << notes[0];
  EXPECT_EQ(1, ComPortCount()) << "the port itself still works";
}

TEST_F(Ports, RingKeepsTheNewestWrites) {
  Configure("COM1=sim\n");
  // Ten writes more than the ring holds push out the values 0 to 9, so the oldest one left is 10.
  const std::size_t total = ports::kSimChanges + 10;
  for (std::size_t i = 0; i < total; ++i) {
    PortOut(kCom1, static_cast<std::uint8_t>(i & 0xFF));
    headless::AdvanceClockNs(1);
  }
  const std::vector<ports::Change> rec = ports::Recorded(kCom1);
  ASSERT_EQ(ports::kSimChanges, rec.size());
  EXPECT_EQ(10 & 0xFF, rec.front().value);
  EXPECT_EQ((total - 1) & 0xFF, rec.back().value);
  // The clock moves 1 ns after each write, so the span of the times proves that no write is
  // missing in between.
  EXPECT_EQ(rec.front().monotonic_ns + static_cast<std::int64_t>(rec.size()) - 1, rec.back().monotonic_ns);
}

TEST_F(Ports, KeyerThreadWritesWhileTheForegroundReadsAndTheFileIsWritten) {
  const fs::path file = dir_ / "keying.txt";
  // A burst far faster than keying: the ring holds all of it between two flushes.
  ports::ConfigureFromText("COM1=sim:" + file.string() + "\n", devices_.string(), 1 << 15);
  std::thread keyer([] {
    for (int i = 0; i < 20000; ++i) {
      timer::Guard guard;
      // The values run 1, 0, 1 and so on. Starting with 1 matters: the line starts at 0, and a
      // first write of 0 would be no change and give no line.
      PortOut(kCom1, static_cast<std::uint8_t>((i + 1) & 1));
    }
  });
  for (int i = 0; i < 50; ++i) {
    (void)PortIn(kCom1);
    (void)ports::Recorded(kCom1);
    ports::FlushSimFiles();
  }
  // The thread must be finished before Release, which writes out what the fifty flushes did not
  // catch. Otherwise late writes would be missing from the count.
  keyer.join();
  ports::Release();
  const std::string text = ReadAll(file);
  EXPECT_EQ(20000, std::count(text.begin(), text.end(), '\n')) << "every change reached the file";
}

}  // namespace
