// Turns the bytes a terminal sends for its keys into DOS key codes: plain
// characters (code page 437, converted from UTF-8), control keys, and the
// CSI / SS3 sequences of function, cursor and editing keys with their
// modifiers, as xterm, VTE, Konsole, tmux and the Linux console send them.
// An Esc in front of a key makes it an Alt key (what terminals send for Alt
// anyway, and the way round keys a desktop keeps for itself). A lone Esc is
// Esc once the timeout has passed with nothing after it. Unknown sequences
// are dropped whole, never typed into a field.
//
// Ctrl-A is a prefix with no time limit, for keys that a desktop keeps and
// that are hard to press within the Esc timeout: Ctrl-A then a key is that key
// with Alt, Ctrl-A twice with Ctrl, three times with Shift; Esc after Ctrl-A
// cancels it. (Ctrl-A itself has no use in the programs.)
//
// Pure: no terminal, no clock. The terminal backend feeds it what read()
// returns and calls Timeout() when the Esc timeout expires.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/keycodes.h"

struct KeyDecoderOptions {
  bool linux_console = false;  // TERM=linux: the console's own F-key strings
  bool eight_bit_alt = false;  // read U+00A0..U+00FF as Alt + (character - 0x80)
};

class KeyDecoder {
 public:
  explicit KeyDecoder(KeyDecoderOptions options = {});

  // Decodes as much as the bytes allow; codes are appended to out. Bytes of
  // an unfinished sequence are kept for the next call.
  void Feed(std::string_view bytes, std::vector<key::Code>& out);
  // The Esc timeout passed with bytes still kept: what they stand for alone.
  void Timeout(std::vector<key::Code>& out);
  // Whether bytes are kept that a timeout would decide.
  bool Pending() const;

 private:
  void Decode(std::string_view bytes, std::vector<key::Code>& out);
  void TimeoutKeys(std::vector<key::Code>& out);
  void ApplyCtrlAPrefix(const std::vector<key::Code>& keys, std::vector<key::Code>& out);

  KeyDecoderOptions options_;
  std::string pending_;      // bytes of an unfinished key, at most a sequence long
  bool discarding_ = false;  // swallowing the rest of an over-long sequence
  int ctrl_a_prefixes_ = 0;  // Ctrl-A presses waiting for their key
};
