// The machine's one reset: every platform module that a run changes gets its
// start value back from headless::Start, the reset every fixture runs.
#include "platform/machine.h"

#include <gtest/gtest.h>

#include "platform/dosclock.h"
#include "platform/dossystem.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/notes.h"
#include "platform/ports.h"
#include "platform/timer.h"
#include "platform/video.h"

namespace {

void Noop() {}

TEST(ResetMachine, EveryModuleGetsItsStartValueBack) {
  // This first call gives the run a known baseline, so what is checked below comes from the
  // changes made here.
  headless::Start();
  const char* args[] = {"morlik", "DIRTY"};
  SetCommandLine(2, args);
  ReserveMemory(1000);
  keyboard::Push('A');
  keyboard::SetPendingScan(0x3B);
  notes::Log("a note of an earlier run");
  bios::PokeByte(0x49, 7);
  ports::ConfigureFromText("RIG=127.0.0.1:4532\nCOM1=sim\n");
  // Must hold before the second Start: had the settings never been taken, the later check that
  // they are gone would pass without proving anything.
  ASSERT_TRUE(ports::RigAddress() && ports::KeyingDeviceAt(0x3FC)) << "the port file took effect";
  timer::SetVector(0x60, Noop);
  timer::FireTicks(3);
  timer::WriteReloadByte(0x45);
  timer::WriteReloadByte(0x17);
  timer::WriteReloadByte(0x12);  // half a reload: the latch waits for its high byte
  video::SetCell(0, 0, 0x1F41);

  headless::Start();
  // Both values are read before the next two writes, because those writes load a new reload.
  const std::uint64_t raised = timer::Stats().raised;
  const std::uint16_t reload = timer::Reload();
  // Two bytes show whether the latch was cleared. If it was, they are a low and a high byte and
  // give 0xFFFF. If the old 0x12 were still waiting, the first would complete 0xFF12 and the
  // second would wait in its turn.
  timer::WriteReloadByte(0xFF);
  timer::WriteReloadByte(0xFF);
  struct Row {
    bool at_start;
    const char* what;
  };
  const Row rows[] = {
      {ParamCount() == 0 && MaxAvail() == kLargestFreeBlock, "command line and memory"},
      {keyboard::Empty() && !keyboard::HasPendingScan(), "keyboard"},
      {notes::ThisRun().empty(), "notes of this run"},
      {bios::PeekByte(0x49) == 3, "BIOS data area"},
      {!ports::RigAddress() && !ports::KeyingDeviceAt(0x3FC), "ports and the port file's settings"},
      {timer::GetVector(0x60) == nullptr && raised == 0, "vectors and tick counts"},
      {reload == 0 && timer::Reload() == 0xFFFF, "reload and its latch"},
      {video::Cell(0, 0) == 0x0720, "video memory"},
  };
  for (const Row& r : rows) EXPECT_TRUE(r.at_start) << r.what;
  headless::Stop();
}

}  // namespace
