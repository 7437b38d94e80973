// The exports read back by independent readers from the package registries:
// two ADIF parsers (npm tcadif and adif-parser-ts) and two Cabrillo readers
// (npm cabrillo, which reads the template's columns, and the Cabrillo reader
// of TrustedQSL's library, which splits at blanks). Every field of every QSO
// is compared with the log. scripts/install-deps.sh installs them; without
// them the test fails under CI and is skipped elsewhere.
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "logger/outputs/adif.h"
#include "logger/outputs/cabrillo.h"
#include "logger/outputs/outputfile.h"
#include "tests/findtool.h"
#include "tests/logger/outputs/outputs_fixture.h"
#include "toolkit/utility.h"

namespace {

using outputs_test::Qso;

const std::string kReaders = std::string(MORLIK_SOURCE_DIR) + "/tests/logger/outputs/readers";
const std::string kNodeModules = std::string(MORLIK_SOURCE_DIR) + "/build/npm/node_modules";
constexpr const char* kTqslLibrary = "/usr/lib/trustedqsl/libtqsllib.so";

bool NodeReaders(std::initializer_list<const char*> packages) {
  if (std::system("command -v node >/dev/null 2>&1") != 0) return false;
  for (const char* p : packages)
    if (!std::filesystem::exists(kNodeModules + "/" + p + "/package.json")) return false;
  return true;
}

// The script's output lines; the exit status in *status.
std::vector<std::string> RunNode(const std::string& script, const std::string& file, int* status) {
  const std::string command =
      "NODE_PATH='" + kNodeModules + "' node '" + kReaders + "/" + script + "' '" + file + "'";
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (out == nullptr) return lines;
  std::string line;
  for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out)) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  *status = pclose(out);
  return lines;
}

class Readers : public outputs_test::Outputs {
 protected:
  void SetUp() override {
    Outputs::SetUp();
    // The kinds of QSO the log holds: both modes, every band, the century
    // rule, a 13- and a 14-character call, a duplicate.
    Log({"PA0ZZZ", "241196", "1205", "80 ", "CW ", "599", "599", "NH"});
    Log({"PA3XYZ", "060626", "0001", "160", "SSB", "59 ", "57 ", "GR"});
    Log({"PA1A", "010100", "2359", "40 ", "CW ", "599", "579", "FR"});
    Log({"PA1B", "311290", "1000", "20 ", "CW ", "589", "599", "DR"});
    Log({"DL/PA0ZZZ/QRP", "060626", "1001", "15 ", "SSB", "55 ", "59 ", "OV"});
    Log({"OH2/PA0ZZZ/QRP", "060626", "1002", "10 ", "CW ", "599", "599", "LB"});
    Log({"PA0ZZZ", "241196", "1206", "80 ", "CW ", "599", "599", "NH", 0});
    SetQsoFrequencyHz(4, 14'025'000);
  }

  // What a reader must find for slot n, in its words.
  static std::string AdifExpected(std::uint16_t n) {
    const QsoRecord& r = Slot(n);
    return UpperText(RemoveChar(r.Call.view(), ' ') + "|" + FullDate(r.Date.view()) + "|" + r.Utc.str() +
                     "|" + AdifBand(r.Band.view()) + "|" + RemoveChar(r.Mode.view(), ' ') + "|" +
                     RemoveChar(r.Rs.view(), ' ') + "|" + RemoveChar(r.Rr.view(), ' '));
  }
  static std::string BandOfFrequency(std::uint32_t khz) {
    for (int b = kBandCount; b >= 1; --b)
      if (khz >= kBandEdgeKhz[b]) return RemoveChar(BandCodes[b], ' ') + "M";
    return "";
  }
};

TEST_F(Readers, AdifParsersFindEveryFieldOfEveryQso) {
  TESTTOOLS_REQUIRE(NodeReaders({"tcadif", "adif-parser-ts"}), "the npm ADIF parsers");
  ASSERT_TRUE(ExportAdif());
  int status = -1;
  const std::vector<std::string> lines = RunNode("read_adif.js", (dir_ / "TEST.ADI").string(), &status);
  ASSERT_EQ(0, status) << "a parser refused the file";
  std::vector<std::string> expected;
  for (const char* parser : {"tcadif", "adif-parser-ts"})
    for (std::uint16_t n = 1; n < NextQso(); ++n)
      expected.push_back(std::string(parser) + " " + AdifExpected(n));
  EXPECT_EQ(expected, lines);
}

TEST_F(Readers, CabrilloColumnReaderFindsEveryField) {
  TESTTOOLS_REQUIRE(NodeReaders({"cabrillo"}), "the npm Cabrillo reader");
  // Its columns are the template's: the 14-character call is for the
  // blank-separated reader below.
  ReleaseLog();
  SetQsoCapacity(3001);
  AllocateLog();
  ZeroTallies();
  ClearQsoFrequencies();
  Log({"PA0ZZZ", "241196", "1205", "80 ", "CW ", "599", "599", "NH"});
  Log({"PA3XYZ", "060626", "0001", "160", "SSB", "59 ", "57 ", "GR"});
  Log({"DL/PA0ZZZ/QRP", "010100", "1001", "15 ", "SSB", "55 ", "59 ", "OV"});
  Log({"PA0ZZZ", "241196", "1206", "80 ", "CW ", "599", "599", "NH", 0});
  SetQsoFrequencyHz(2, 1'834'700);
  ASSERT_TRUE(ExportCabrillo());
  int status = -1;
  const std::vector<std::string> lines = RunNode("read_cabrillo.js", (dir_ / "TEST.CBR").string(), &status);
  ASSERT_EQ(0, status);
  std::map<std::string, std::string> tags;
  std::vector<std::string> qsos;
  for (const std::string& line : lines) {
    if (line.starts_with("QSO "))
      qsos.push_back(line.substr(4));
    else if (const std::size_t eq = line.find('='); eq != std::string::npos)
      tags[line.substr(0, eq)] = line.substr(eq + 1);
  }
  EXPECT_EQ("3.0", tags["CABRILLO-VERSION"]);
  EXPECT_EQ("VARN", tags["CONTEST"]);
  EXPECT_EQ("PA0ABC", tags["CALLSIGN"]);
  EXPECT_EQ("SINGLE-OP", tags["CATEGORY-OPERATOR"]);
  EXPECT_EQ("ALL", tags["CATEGORY-BAND"]);
  EXPECT_EQ("MIXED", tags["CATEGORY-MODE"]);  // the log holds CW and SSB QSOs
  EXPECT_EQ(std::to_string(Score()), tags["CLAIMED-SCORE"]);
  EXPECT_EQ("PA0ABC", tags["OPERATORS"]);
  EXPECT_EQ("JAN JANSEN", tags["NAME"]);
  EXPECT_EQ("DORPSSTRAAT 1, ZWOLLE", tags["ADDRESS"]);
  const std::vector<std::string> expected = {
      "3500|CW|1996-11-24|1205|PA0ABC|599|001|PA0ZZZ|599|NH",
      "1834|PH|2026-06-06|0001|PA0ABC|59|002|PA3XYZ|57|GR",
      "21000|PH|2000-01-01|1001|PA0ABC|55|003|DL/PA0ZZZ/QRP|59|OV",
      "3500|CW|1996-11-24|1206|PA0ABC|599|004|PA0ZZZ|599|NH",
  };
  EXPECT_EQ(expected, qsos);
}

// The few entry points of TrustedQSL's Cabrillo reader the test calls.
struct TqslField {
  char name[65];
  char value[41];
};
enum TqslCabrilloStatus { kTqslNoError = 0, kTqslEof = 1, kTqslEndOfRecord = 6 };
constexpr int kTqslHf = 0;
struct Tqsl {
  int (*init)();
  int (*set_map_entry)(const char* contest, int field, int type);
  int (*begin)(void** cab, const char* file);
  int (*field)(void* cab, TqslField* field, int* status);
  int (*end)(void** cab);
};

// The child's side: each QSO's fields as one line on out.
void ReadInChild(const Tqsl& t, const std::string& file, FILE* out) {
  void* cab = nullptr;
  // VARN's QSO lines carry the worked call in field 8, as the template's.
  if (t.init() != 0 || t.set_map_entry("VARN", 8, kTqslHf) != 0 || t.begin(&cab, file.c_str()) != 0) {
    std::fputs("ERROR cannot open the file\n", out);
    return;
  }
  std::map<std::string, std::string> qso;
  for (;;) {
    TqslField f{};
    int status = 0;
    if (t.field(cab, &f, &status) != 0) {
      std::fputs("ERROR bad field\n", out);
      break;
    }
    if (status == kTqslEof) break;
    qso[f.name] = f.value;
    if (status == kTqslEndOfRecord) {
      std::string line;
      for (const char* name : {"CALL", "BAND", "MODE", "QSO_DATE", "TIME_ON", "FREQ", "MYCALL"})
        line += (line.empty() ? "" : "|") + qso[name];
      std::fprintf(out, "%s\n", line.c_str());
      qso.clear();
    }
  }
  t.end(&cab);
}

// Each QSO as "CALL|BAND|MODE|QSO_DATE|TIME_ON|FREQ|MYCALL", read in a child
// process so the library's state and allocations stay out of this one.
std::vector<std::string> ReadWithTqsl(void* library, const std::string& file, std::string* error) {
  const Tqsl t{reinterpret_cast<int (*)()>(dlsym(library, "tqsl_init")),
               reinterpret_cast<int (*)(const char*, int, int)>(dlsym(library, "tqsl_setCabrilloMapEntry")),
               reinterpret_cast<int (*)(void**, const char*)>(dlsym(library, "tqsl_beginCabrillo")),
               reinterpret_cast<int (*)(void*, TqslField*, int*)>(dlsym(library, "tqsl_getCabrilloField")),
               reinterpret_cast<int (*)(void**)>(dlsym(library, "tqsl_endCabrillo"))};
  if (!t.init || !t.set_map_entry || !t.begin || !t.field || !t.end) {
    *error = "entry points missing";
    return {};
  }
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    FILE* out = fdopen(pipe_fds[1], "w");
    setenv("HOME", std::filesystem::current_path().c_str(), 1);  // its settings folder
    try {
      ReadInChild(t, file, out);
    } catch (...) {
      std::fputs("ERROR the reader threw\n", out);
    }
    std::fclose(out);
    _exit(0);
  }
  close(pipe_fds[1]);
  std::vector<std::string> lines;
  std::string line;
  char c = 0;
  while (read(pipe_fds[0], &c, 1) == 1) {
    if (c == '\n') {
      if (line.starts_with("ERROR")) *error = line;
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return lines;
}

TEST_F(Readers, TrustedQslCabrilloReaderFindsEveryQso) {
  void* library = dlopen(kTqslLibrary, RTLD_NOW | RTLD_LOCAL);
  TESTTOOLS_REQUIRE(library != nullptr, "TrustedQSL's library (Debian trustedqsl)");
  ASSERT_TRUE(ExportCabrillo());
  std::string error;
  const std::vector<std::string> lines = ReadWithTqsl(library, (dir_ / "TEST.CBR").string(), &error);
  dlclose(library);
  ASSERT_EQ("", error);
  std::vector<std::string> expected;
  for (std::uint16_t n = 1; n < NextQso(); ++n) {
    const QsoRecord& r = Slot(n);
    const std::uint32_t khz = CabrilloFrequencyKhz(n, r);
    char mhz[32];
    std::snprintf(mhz, sizeof mhz, "%f", khz / 1000.0);
    expected.push_back(RemoveChar(r.Call.view(), ' ') + "|" + BandOfFrequency(khz) + "|" +
                       RemoveChar(r.Mode.view(), ' ') + "|" + FullDate(r.Date.view(), "-") + "|" +
                       r.Utc.str() + "|" + mhz + "|PA0ABC");
  }
  EXPECT_EQ(expected, lines);
}

}  // namespace
