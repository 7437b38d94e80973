// Tests of the port file's parser.
#include "platform/portfile.h"

#include <gtest/gtest.h>

namespace {

using portfile::Family;
using portfile::Kind;

TEST(PortFile, EveryLineFormIsRead) {
  struct Row {
    const char* line;
    Family family;
    int number;
    Kind kind;
    const char* path;
  };
  // Between them the rows show that port names and kind words match in any case, and that blanks
  // around the name and the value are dropped while a blank inside a path stays, as in "labels
  // out.txt". A trailing comment and a carriage return are cut off. A device without a folder,
  // such as "ttyACM0", is handed on as written.
  const Row rows[] = {
      {"COM1=/dev/ttyUSB0", Family::kCom, 1, Kind::kDevice, "/dev/ttyUSB0"},
      {"  com2 =  ttyACM0  ", Family::kCom, 2, Kind::kDevice, "ttyACM0"},
      {"COM3=sim", Family::kCom, 3, Kind::kSim, ""},
      {"COM4=SIM:/tmp/keying.txt", Family::kCom, 4, Kind::kSimFile, "/tmp/keying.txt"},
      {"LPT1=/dev/parport0", Family::kLpt, 1, Kind::kDevice, "/dev/parport0"},
      {"lpt3 = sim", Family::kLpt, 3, Kind::kSim, ""},
      {"PRN1=/dev/usb/lp0", Family::kPrn, 1, Kind::kDevice, "/dev/usb/lp0"},
      {"PRN2=queue:Epson_LX-300.1", Family::kPrn, 2, Kind::kQueue, "Epson_LX-300.1"},
      {"prn1=file:labels out.txt", Family::kPrn, 1, Kind::kFile, "labels out.txt"},
      {"COM1=/dev/ttyS0   # the rig's interface\r", Family::kCom, 1, Kind::kDevice, "/dev/ttyS0"},
      {"COM3=WinKeyer: /dev/ttyUSB1", Family::kCom, 3, Kind::kWinkeyer, "/dev/ttyUSB1"},
      {"com4=RIGCW", Family::kCom, 4, Kind::kRigCw, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const portfile::Parsed p = portfile::Parse(r.line);
    EXPECT_TRUE(p.notes.empty()) << (p.notes.empty() ? "" : p.notes.front());
    ASSERT_EQ(1u, p.entries.size());
    EXPECT_EQ(r.family, p.entries[0].family);
    EXPECT_EQ(r.number, p.entries[0].number);
    EXPECT_EQ(r.kind, p.entries[0].kind);
    EXPECT_EQ(r.path, p.entries[0].path);
    EXPECT_EQ(1, p.entries[0].line);
  }
}

TEST(PortFile, BadLinesGiveANoteWithTheirLineAndAreSkipped) {
  struct Row {
    const char* line;
    const char* note_part;
  };
  // Each row has one thing wrong: the form of the line, the port's number or family, the missing
  // name, or a kind that does not suit the port. COM takes 1 to 4 and LPT 1 to 3, so COM0, COM5
  // and LPT4 are just outside the range.
  const Row rows[] = {
      {"COM1 /dev/ttyUSB0", "no '='"},
      {"COM5=sim", "unknown port \"COM5\""},
      {"COM0=sim", "unknown port"},
      {"LPT4=sim", "unknown port"},
      {"AUX1=sim", "unknown port"},
      {"COM=sim", "unknown port"},
      {"=sim", "unknown port"},
      {"COM1=", "no name"},
      {"COM1=sim:", "no name"},
      {"PRN1=queue:", "no name"},
      {"PRN1=sim", "cannot be simulated"},
      {"COM2=file:/tmp/x", "for printers"},
      {"LPT1=queue:lp0", "for printers"},
      {"PRN2=queue:a;rm -rf ~", "print queue names"},
      {"PRN2=queue:-d", "print queue names"},
      {"PRN2=queue:a b", "print queue names"},
      {"LPT1=winkeyer:/dev/ttyUSB1", "key for a serial port"},
      {"PRN1=rigcw", "key for a serial port"},
      {"COM1=winkeyer:", "no name"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const portfile::Parsed p = portfile::Parse(std::string("# header\n\n") + r.line + "\nCOM4=sim\n");
    ASSERT_EQ(1u, p.notes.size());
    // rfind with position 0 looks at the start of the string alone, so the result 0 means that the
    // note begins with this text.
    EXPECT_EQ(0u, p.notes[0].rfind("line 3: ", 0)) << p.notes[0];
    EXPECT_NE(std::string::npos, p.notes[0].find(r.note_part)) << p.notes[0];
    ASSERT_EQ(1u, p.entries.size()) << "the good line after the bad one is still read";
    EXPECT_EQ(4, p.entries[0].number);
  }
}

TEST(PortFile, LastLineForAPortWinsAndEntriesComeInPortOrder) {
  const portfile::Parsed p =
      portfile::Parse("PRN1=file:a\nLPT1=sim\nCOM2=sim\nCOM1=/dev/ttyUSB0\nCOM2=/dev/ttyUSB1\n");
  ASSERT_EQ(1u, p.notes.size());
  // The note stands under the later line and names the earlier one, the one that lost.
  EXPECT_EQ("line 5: COM2 given again; line 3 is ignored", p.notes[0]);
  ASSERT_EQ(4u, p.entries.size());
  EXPECT_EQ("COM1", portfile::PortName(p.entries[0].family, p.entries[0].number));
  EXPECT_EQ("/dev/ttyUSB1", p.entries[1].path);
  EXPECT_EQ(Family::kLpt, p.entries[2].family);
  EXPECT_EQ(Family::kPrn, p.entries[3].family);
}

TEST(PortFile, NotesShowOnlyPrintableTextAndEmptyFilesAreFine) {
  // The length counts the nine bytes of the literal. Each of the three unprintable bytes becomes
  // one '?' in the note, and the blanks between them stay.
  const portfile::Parsed p = portfile::Parse(std::string("\x01\x02 junk \xff", 9));
  ASSERT_EQ(1u, p.notes.size());
  EXPECT_EQ("line 1: no '=' in \"?? junk ?\"", p.notes[0]);
  // The length 13 carries the zero byte and the 'b' after it into the parser. Without it the
  // string would end at "/dev/a" and be a good line.
  EXPECT_TRUE(portfile::Parse(std::string("COM1=/dev/a\0b", 13)).entries.empty());
  for (const char* text : {"", "\n\n", "   # only a comment\n", "#COM1=sim"}) {
    SCOPED_TRACE(text);
    const portfile::Parsed q = portfile::Parse(text);
    EXPECT_TRUE(q.entries.empty());
    EXPECT_TRUE(q.notes.empty());
  }
}

}  // namespace

namespace {

TEST(PortFile, RigLineNamesTheDaemonsHostAndPort) {
  struct Row {
    const char* line;
    const char* host;  // nullptr: refused with a note
    int port;
  };
  // A port must be a whole number from 1 to 65535, and both sides of that range are tried. An IPv6
  // address needs brackets, which are not part of the host that comes out. A host that is empty,
  // starts with '-' or holds a blank is refused.
  const Row rows[] = {
      {"RIG=127.0.0.1:4532", "127.0.0.1", 4532},
      {" rig = shack-pi.local:4533 # the radio", "shack-pi.local", 4533},
      {"RIG=[::1]:65535", "::1", 65535},
      {"RIG=127.0.0.1", nullptr, 0},
      {"RIG=127.0.0.1:0", nullptr, 0},
      {"RIG=127.0.0.1:65536", nullptr, 0},
      {"RIG=:4532", nullptr, 0},
      {"RIG=-oProxy:4532", nullptr, 0},
      {"RIG=a b:4532", nullptr, 0},
      {"RIG=host:45x2", nullptr, 0},
      {"RIG=[zz]:4532", nullptr, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    // The COM1 line shows that a refused RIG line does not cost the ports after it, and the count
    // of one shows that RIG itself never becomes a port entry.
    const portfile::Parsed p = portfile::Parse(std::string(r.line) + "\nCOM1=sim\n");
    EXPECT_EQ(1u, p.entries.size());
    if (r.host == nullptr) {
      EXPECT_FALSE(p.rig.has_value());
      ASSERT_EQ(1u, p.notes.size());
      EXPECT_NE(std::string::npos, p.notes[0].find("line 1: RIG: not HOST:PORT")) << p.notes[0];
      continue;
    }
    EXPECT_TRUE(p.notes.empty()) << (p.notes.empty() ? "" : p.notes.front());
    ASSERT_TRUE(p.rig.has_value());
    EXPECT_EQ(r.host, p.rig->host);
    EXPECT_EQ(r.port, p.rig->port);
  }
  // As with the ports, the later line wins and the note names the earlier one.
  const portfile::Parsed twice = portfile::Parse("RIG=a:1\nRIG=b:2\n");
  ASSERT_TRUE(twice.rig.has_value());
  EXPECT_EQ("b", twice.rig->host);
  ASSERT_EQ(1u, twice.notes.size());
  EXPECT_EQ("line 2: RIG given again; line 1 is ignored", twice.notes[0]);
}

TEST(PortFile, RigLineOpensAHamlibModelDirectly) {
  using Settings = std::vector<std::pair<std::string, std::string>>;
  // Model 0 can mark the refused rows because "hamlib:0" is itself refused, so no good row needs
  // that number.
  struct Row {
    const char* line;
    int model;  // 0: refused with a note
    const char* device;
    int speed;
    Settings settings;
  };
  // After the model come the device, the speed and the name=value settings, each of which may be
  // left out. A device path can hold colons of its own: the by-path row must come out whole with
  // speed 0, although pieces of it such as "00" and "1" look like numbers. In the data_bits row a
  // setting follows the device directly, without a speed.
  const Row rows[] = {
      {"RIG=hamlib:3073:/dev/ttyUSB0:19200", 3073, "/dev/ttyUSB0", 19200, {}},
      {"RIG=HAMLIB:1", 1, "", 0, {}},
      {"RIG=hamlib:3073:/dev/ttyUSB0:19200:civaddr=0x94:ptt_type=RIG",
       3073,
       "/dev/ttyUSB0",
       19200,
       {{"civaddr", "0x94"}, {"ptt_type", "RIG"}}},
      {"RIG=hamlib:2014:/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
       2014,
       "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
       0,
       {}},
      {"RIG=hamlib:1:/dev/ttyUSB0:data_bits=8", 1, "/dev/ttyUSB0", 0, {{"data_bits", "8"}}},
      {"RIG=hamlib:", 0, "", 0, {}},
      {"RIG=hamlib:IC7300:/dev/ttyUSB0", 0, "", 0, {}},
      {"RIG=hamlib:0", 0, "", 0, {}},
      {"RIG=hamlib:3073:/dev/ttyUSB0:19200:=x", 0, "", 0, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const portfile::Parsed p = portfile::Parse(r.line);
    if (r.model == 0) {
      EXPECT_FALSE(p.rig.has_value());
      ASSERT_EQ(1u, p.notes.size());
      EXPECT_EQ(0u, p.notes[0].rfind("line 1: RIG: ", 0)) << p.notes[0];
      continue;
    }
    EXPECT_TRUE(p.notes.empty()) << (p.notes.empty() ? "" : p.notes.front());
    ASSERT_TRUE(p.rig.has_value());
    EXPECT_TRUE(p.rig->Direct());
    EXPECT_EQ(r.model, p.rig->model);
    EXPECT_EQ(r.device, p.rig->device);
    EXPECT_EQ(r.speed, p.rig->speed);
    // The settings are compared as a list of pairs, so their order in the line counts too.
    EXPECT_EQ(r.settings, p.rig->settings);
  }
}

}  // namespace

TEST(PortFile, NetLinesGiveTheBrokerAndTheStationLetter) {
  struct Row {
    const char* text;
    const char* host;  // nullptr: no station network, with a note
    int port;
    bool tls;
    char station;
  };
  const Row rows[] = {
      {"NET=127.0.0.1\nSTATION=a\n", "127.0.0.1", 1883, false, 'A'},
      {"net = broker.lan:1884\nstation = 7 # the run station\n", "broker.lan", 1884, false, '7'},
      {"NET=mqtts://broker.lan\nSTATION=B\nNETCA=ca.pem\n", "broker.lan", 8883, true, 'B'},
      {"NET=[::1]:1999\nSTATION=C\n", "::1", 1999, false, 'C'},
      {"NET=127.0.0.1\n", nullptr, 0, false, 0},                                // no letter
      {"STATION=A\n", nullptr, 0, false, 0},                                    // no broker
      {"NET=127.0.0.1\nSTATION=AB\n", nullptr, 0, false, 0},                    // two letters
      {"NET=127.0.0.1\nSTATION=-\n", nullptr, 0, false, 0},                     // no letter or digit
      {"NET=127.0.0.1:0\nSTATION=A\n", nullptr, 0, false, 0},                   // bad port
      {"NET=mqtts://broker.lan\nSTATION=B\n", nullptr, 0, false, 0},            // TLS without a CA file
      {"NET=127.0.0.1\nSTATION=A\nNETPASS=\n", "127.0.0.1", 1883, false, 'A'},  // empty file refused alone
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const portfile::Parsed p = portfile::Parse(r.text);
    if (r.host == nullptr) {
      EXPECT_FALSE(p.net.has_value());
      // Here the test asks just for some note, since the rows fail for different reasons.
      EXPECT_FALSE(p.notes.empty());
      continue;
    }
    // The notes are not checked for good rows, because the row with the empty NETPASS may well
    // have one.
    ASSERT_TRUE(p.net.has_value());
    EXPECT_EQ(r.host, p.net->host);
    EXPECT_EQ(r.port, p.net->port);
    EXPECT_EQ(r.tls, p.net->tls);
    EXPECT_EQ(r.station, p.net->station);
  }
  // The user and the password file are optional. The parser hands on the path of the file, not a
  // password.
  const portfile::Parsed full =
      portfile::Parse("NET=127.0.0.1\nSTATION=A\nNETUSER=op1\nNETPASS=/home/op/.pass\n");
  ASSERT_TRUE(full.net.has_value());
  EXPECT_EQ("op1", full.net->user);
  EXPECT_EQ("/home/op/.pass", full.net->pass_file);
  EXPECT_TRUE(full.notes.empty());
}
