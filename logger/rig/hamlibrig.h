// The radio opened directly through hamlib (RIG=hamlib:MODEL:DEVICE:SPEED):
// a rig handle for the poll thread (frequency, mode, the radio's own CW
// keyer), the plan of what the radio's keyer is told for what the sequencer
// handed over, and the list of hamlib's models for --list-rigs.
//
// A HamlibRig is used by the rig's poll thread only (hamlib handles are not
// shared between threads). hamlib's own messages are kept off the terminal.
// The namespace is not rig: hamlib's header declares a struct of that name.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "logger/keyer/textkeyer.h"
#include "platform/portfile.h"

namespace radio {

class HamlibRig {
 public:
  HamlibRig() = default;
  ~HamlibRig() { Close(); }
  HamlibRig(const HamlibRig&) = delete;
  HamlibRig& operator=(const HamlibRig&) = delete;

  // Opens the model on its device; false with the reason for the note
  // ("unknown rig model 99999", "cannot open /dev/ttyUSB0: ...").
  bool Open(const portfile::RigAddress& address, int timeout_ms, std::string* why);
  void Close();
  bool IsOpen() const { return rig_ != nullptr; }
  // Frequency and mode; false with the reason when the radio does not answer.
  bool Read(std::uint64_t* hz, std::string* mode, std::string* why);
  // Frequency and mode (hamlib's mode name); a refusal is left to the next reading.
  void Tune(std::uint64_t hz, const std::string& mode);
  // The model has a CW keyer hamlib can send text to.
  bool CanSendMorse() const;
  bool SendMorse(const std::string& text);
  void StopMorse();
  void SetKeySpeed(int wpm);

 private:
  void* rig_ = nullptr;  // RIG*
};

// One thing the radio's keyer is told.
struct MorseStep {
  enum Kind { kStop, kSpeed, kText } kind;
  int speed = 0;     // kSpeed: WPM
  std::string text;  // kText
  bool operator==(const MorseStep&) const = default;
};
// The steps for a batch; base_wpm is the speed set at once (kept across
// batches), which "-" returns to.
std::vector<MorseStep> PlanMorse(const textkeyer::Batch& batch, int* base_wpm);
// How long the radio takes for a character at wpm (PARIS timing, the
// character gap included; a blank is the rest of a word space).
int MorseMs(char c, int wpm);

// hamlib's models by number: "  3073  Icom        IC-7300", one a line.
void ListModels(std::ostream& out);

}  // namespace radio
