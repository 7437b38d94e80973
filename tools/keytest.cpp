// keytest: the terminal backend on its own. Draws a code page 437 demo (a
// double frame, blocks, arrows, colours, a blinking word) and then shows
// every key read as its DOS code ("key 0;59", "key 97"). Alt-X, or Esc three
// times in a row, ends it. A second thread counts on row 25 as the keyer
// thread's clock does (character bytes only), so the redraw while waiting for
// a key is seen. The end-to-end key test drives it in tmux.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/terminal.h"
#include "platform/video.h"

namespace {

// Code page 437 text at a 1-based screen position, in one attribute.
void Put(int col, int row, std::string_view text, std::uint8_t attr) {
  for (char c : text) {
    video::SetCell(col - 1, row - 1, static_cast<std::uint16_t>(static_cast<std::uint8_t>(c) | attr << 8));
    ++col;
  }
}

void DrawFrame() {
  constexpr std::uint8_t kFrame = 0x1F;  // white on blue
  const std::string title = " CP437 demo ";
  std::string top = "\xC9" + std::string(78, '\xCD') + "\xBB";
  top.replace(3, title.size(), title);
  Put(1, 1, top, kFrame);
  for (int row = 2; row <= 4; ++row) Put(1, row, "\xBA" + std::string(78, ' ') + "\xBA", kFrame);
  Put(1, 5, "\xC8" + std::string(78, '\xCD') + "\xBC", kFrame);
  Put(3, 2,
      "blocks \xB0\xB1\xB2\xDB\xDC\xDD\xDE\xDF  arrows \x18\x19\x1A\x1B  sharp s \xE1  lines "
      "\xDA\xC4\xC2\xBF\xB3",
      kFrame);
  Put(3, 3, "colours", kFrame);
  Put(11, 3, "red", 0x4F);
  Put(15, 3, "green", 0x2A);
  Put(21, 3, "yellow", 0x0E);
  Put(28, 3, "cyan", 0x13);
  Put(33, 3, "BLINK", 0x80 | 0x1E);
  Put(3, 4, "Alt-X or Esc three times ends.", kFrame);
}

// Writes a counter at the end of row 25 every 200 ms, from its own thread.
void StartCounter() {
  Put(62, 25, "counter 0000", 0x07);
  std::thread([] {
    for (unsigned n = 0;; n = (n + 1) % 10000) {
      const std::string digits = std::to_string(10000 + n).substr(1);
      for (int i = 0; i < 4; ++i)
        video::Poke(((24 * video::kCols) + 69 + i) * 2, static_cast<std::uint8_t>(digits[i]));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }).detach();
}

std::string Describe(std::uint8_t ch, std::uint8_t scan) {
  if (ch == 0) return "key 0;" + std::to_string(scan);
  return "key " + std::to_string(ch);
}

}  // namespace

int main() {
  if (!terminal::Start("MORLIK")) {
    std::fprintf(stderr, "keytest: stdin and stdout must be a terminal\n");
    return 1;
  }
  video::Reset();
  console::Reset();
  DrawFrame();
  StartCounter();
  SetTextWindow(1, 7, 80, 24);
  int count = 0;
  int escapes = 0;
  for (;;) {
    const std::uint8_t ch = ReadKeyChar();
    const std::uint8_t scan = ch == 0 ? ReadKeyChar() : 0;
    WriteLine(Describe(ch, scan) + " (#" + std::to_string(++count) + ")");
    escapes = ch == 27 ? escapes + 1 : 0;
    if (escapes == 3 || (ch == 0 && scan == 45)) platform::ExitProgram(0);
  }
}
