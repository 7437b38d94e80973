// Tests of the programs' files: each test runs in a fresh temporary folder
// (tests/tempfolder.h) and starts the headless machine with the ports given
// as a port file's text.
#pragma once

#include <string>

#include "platform/ports.h"
#include "tests/tempfolder.h"
#include "toolkit/window.h"

namespace testdir {

class InTempDir : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    InitPopups();  // a scenario that ended inside a dialog leaves its pop-up
    ports::ConfigureFromText(port_text_, (dir_ / "nodev").string());
  }
  void TearDown() override {
    ports::Release();
    InTempFolder::TearDown();
  }
  // Ports of the machine for the next SetUp (two serial, one parallel).
  std::string port_text_ = "COM1=sim\nCOM2=sim\nLPT1=sim\n";
};

}  // namespace testdir
