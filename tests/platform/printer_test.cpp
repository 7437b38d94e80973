// Tests of the printers: file, device and print queue, their readiness and
// the jobs they get.
#include "platform/printer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ports.h"
#include "tests/seam.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The print service's commands as scripts in a folder: a command runs the
// script of its name, started by the system's runner.
class ScriptedCommands final : public printer::CommandRunner {
 public:
  explicit ScriptedCommands(const fs::path& dir) : dir_(dir) {}
  printer::CommandResult Run(const std::vector<std::string>& args, std::string_view input,
                             int timeout_ms) override {
    // Only the name of the command is turned into a path in the folder. The other arguments, the
    // input and the time limit go to the real runner unchanged, so the tests run real processes.
    std::vector<std::string> scripted = args;
    scripted[0] = (dir_ / args[0]).string();
    return printer::SystemCommands().Run(scripted, input, timeout_ms);
  }

 private:
  fs::path dir_;
};

// Printers of the port file, with the print service's commands replaced by
// small scripts that the test writes.
class Printer : public ::testing::Test {
 protected:
  void TearDown() override {
    // The ports let go of their files before the folder is deleted.
    ports::Release();
    fs::remove_all(dir_);
  }
  void Configure(const std::string& text) {
    notes_ = ports::ConfigureFromText(text, (dir_ / "dev").string());
  }
  fs::path Script(const std::string& name, const std::string& body) {
    const fs::path p = dir_ / name;
    // Opening the file empties it, so a test can replace a script of the same name between two
    // calls.
    std::ofstream(p) << "#!/bin/sh\n" << body;
    fs::permissions(p, fs::perms::owner_all);
    return p;
  }
  // A fake lpstat answering -p and -a with the given texts and exit status.
  void FakeLpstat(const std::string& p_text, const std::string& a_text, int status = 0) {
    // The texts are put between single quotes in the script, so they may hold line breaks but no
    // single quote.
    Script("lpstat",
           "case \"$*\" in\n"
           "  *-p*) printf '%s\\n' '" +
               p_text +
               "' ;;\n"
               "  *-a*) printf '%s\\n' '" +
               a_text +
               "' ;;\n"
               "esac\nexit " +
               std::to_string(status) + "\n");
  }
  // Sends the set-up bytes through the BIOS and a label through the device, as the label printer does.
  bool PrintLabel(int printer, const std::string& text, std::string* error) {
    // These three bytes are the "\x1b@\x0f" at the head of each expected label. The BIOS call
    // counts printers from 0 while the device names count from 1, so printer 1 is "lpt2", in small
    // letters to show that case does not matter.
    for (std::uint8_t b : {27, 64, 15}) printer::BiosPrintChar(printer, b);
    printer::PrinterDevice lpt;
    EXPECT_TRUE(lpt.Open(printer == 0 ? "LPT1" : "lpt2"));
    lpt.Write(text);
    // Errors of the whole job come out here, not at Open or Write.
    return lpt.Close(error);
  }

  static fs::path MakeDir() {
    char tmpl[] = "/tmp/morlik-printer-XXXXXX";
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a path.
    if (mkdtemp(tmpl) == nullptr) ADD_FAILURE() << "no temporary folder";
    return tmpl;
  }

  // The order of these members matters: they are built from top to bottom, so the folder exists
  // before commands_ takes its path, and installed_ gets the address of a runner that is already
  // built. They are destroyed in reverse, so installed_ goes before the runner it points to.
  fs::path dir_ = MakeDir();
  std::vector<std::string> notes_;

 private:
  ScriptedCommands commands_{dir_};
  seam::Installed<printer::UseCommandRunner> installed_{&commands_};
};

TEST_F(Printer, FilePrinterIsAlwaysReadyAndGetsEachLabelWhole) {
  const fs::path out = dir_ / "labels.txt";
  Configure("PRN1=file:" + out.string() + "\n");
  // 0x90 is bit 7, not busy, and bit 4, selected: the status of a ready printer.
  EXPECT_EQ(0x90, printer::BiosPrinterStatus(0));
  std::string error;
  ASSERT_TRUE(PrintLabel(0, "To radio :      PA0ABC\r\n\r\n", &error)) << error;
  ASSERT_TRUE(PrintLabel(0, "second\r\n", &error)) << error;
  // The set-up bytes from the BIOS call and the text from the device arrive in the order they were
  // sent, and the second label is added after the first.
  EXPECT_EQ("\x1b@\x0fTo radio :      PA0ABC\r\n\r\n\x1b@\x0fsecond\r\n", ReadAll(out));

  // Opening and closing the device to check it sends nothing.
  const std::string before = ReadAll(out);
  printer::PrinterDevice lpt;
  ASSERT_TRUE(lpt.Open("LPT1"));
  ASSERT_TRUE(lpt.Close(&error));
  EXPECT_EQ(before, ReadAll(out));
  EXPECT_FALSE(lpt.Open("COM1"));
}

TEST_F(Printer, MissingPrintersAndDevicesAreNeverReady) {
  std::ofstream(dir_ / "not-a-printer") << "x";
  Configure("PRN1=/nonexistent/lp0\nPRN2=" + (dir_ / "not-a-printer").string() + "\n");
  // Only the missing path gives a note when the port file is read. The ordinary file does exist,
  // and it fails later, when its status is asked for.
  ASSERT_EQ(1u, notes_.size());
  EXPECT_EQ("PRN1: /nonexistent/lp0 is not there", notes_[0]);
  EXPECT_EQ(0x08, printer::BiosPrinterStatus(0)) << "device missing";
  EXPECT_EQ(0x08, printer::BiosPrinterStatus(1)) << "status cannot be read";
  EXPECT_EQ(0x08, printer::BiosPrinterStatus(2)) << "not configured";
  EXPECT_EQ(0x08, printer::BiosPrinterStatus(-1));

  std::string error;
  EXPECT_FALSE(PrintLabel(0, "x\r\n", &error));
  EXPECT_NE(std::string::npos, error.find("/nonexistent/lp0 cannot be opened")) << error;

  printer::PrinterDevice lpt3;
  // Opening a printer that is not configured succeeds, and the reason for the failure is given by
  // Close.
  ASSERT_TRUE(lpt3.Open("LPT3"));
  lpt3.Write("text");
  EXPECT_FALSE(lpt3.Close(&error));
  EXPECT_EQ("LPT3: no printer (PRN3= in the port file)", error);
}

TEST_F(Printer, QueueStatusFollowsThePrintService) {
  Configure("PRN1=queue:Epson\n");
  struct Row {
    const char* p;
    const char* a;
    int status;
    std::uint8_t expected;
    const char* why;
  };
  // A printer is ready when it is enabled and its queue accepts jobs, so one that is printing
  // still gives 0x90. 0x08 is the error bit, and an alert of empty media adds 0x20 for paper,
  // giving 0x28.
  const Row rows[] = {
      {"printer Epson is idle.  enabled since Sat 06 Jun 2026", "Epson accepting requests since Sat", 0, 0x90,
       "ready"},
      {"printer Epson now printing Epson-3.  enabled since Sat", "Epson accepting requests since Sat", 0,
       0x90, "busy with another job but enabled"},
      {"printer Epson disabled since Sat 06 Jun 2026 -", "Epson accepting requests since Sat", 0, 0x08,
       "stopped"},
      {"printer Epson is idle.  enabled since Sat", "Epson not accepting requests since Sat", 0, 0x08,
       "rejecting jobs"},
      {"printer Epson disabled since Sat -\n\tAlerts: media-empty-error", "Epson accepting requests since", 0,
       0x28, "out of paper"},
      {"", "", 1, 0x08, "unknown queue"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    FakeLpstat(r.p, r.a, r.status);
    EXPECT_EQ(r.expected, printer::BiosPrinterStatus(0));
  }
  // Without the script the command cannot be started at all, which must read as not ready.
  fs::remove(dir_ / "lpstat");
  EXPECT_EQ(0x08, printer::BiosPrinterStatus(0)) << "lpstat missing";
}

TEST_F(Printer, QueueGetsOneRawJobPerLabelWithoutAShell) {
  // The script numbers each job by how many are already in the folder, so the first is job0 and a
  // second call would leave a job1. It saves its arguments one to a line and its input as the job.
  Script("lp", "n=$(ls " + dir_.string() +
                   " | grep -c '^job')\n"
                   "printf '%s\\n' \"$@\" > " +
                   dir_.string() +
                   "/args\n"
                   "cat > " +
                   dir_.string() + "/job$n\n");
  Configure("PRN2=queue:Epson_LX-300\n");
  std::string error;
  ASSERT_TRUE(PrintLabel(1, "line 1\r\nline 2\r\n", &error)) << error;
  // The queue name is an argument of its own, and raw asks the print service to pass the bytes on
  // unchanged.
  EXPECT_EQ("-d\nEpson_LX-300\n-o\nraw\n", ReadAll(dir_ / "args"));
  EXPECT_EQ("\x1b@\x0fline 1\r\nline 2\r\n", ReadAll(dir_ / "job0"));
  EXPECT_FALSE(fs::exists(dir_ / "job1")) << "one job for one label";

  // What the command writes to its error output must reach the user behind the name of the queue.
  Script("lp", "echo 'lp: The printer or class does not exist.' >&2\nexit 1\n");
  EXPECT_FALSE(PrintLabel(1, "x\r\n", &error));
  EXPECT_EQ("print queue Epson_LX-300: lp: The printer or class does not exist.", error);
}

TEST_F(Printer, PrintersCountInTheEquipmentWord) {
  Configure("PRN1=file:a\nPRN2=queue:b\n");
  // Printers count as parallel ports: two of them put 2 in the top two bits of the byte at 0x11.
  EXPECT_EQ(2, bios::PeekByte(0x11) >> 6);
  EXPECT_EQ(2, printer::HighestConfigured());
}

}  // namespace
