// toolkit_demo: the screen toolkit in a real terminal. A main screen with a
// double frame; Enter opens a menu pop-up, from which a second pop-up (the
// first turns single-framed), a line input, an error box and the screen saver
// are reached. Alt-M or S starts the screen saver from the main screen; Esc
// there ends the program.
#include <cstdio>
#include <string>

#include "platform/console.h"
#include "platform/exit.h"
#include "platform/keycodes.h"
#include "platform/sidetone.h"
#include "platform/terminal.h"
#include "platform/video.h"
#include "toolkit/utility.h"
#include "toolkit/video.h"
#include "toolkit/window.h"

namespace {

constexpr char kSaverText[] = "MORLIK toolkit demo ver 1.0\xE1  op.PA0XYZ";

std::string g_last_line = "(none yet)";

void DrawMainScreen() {
  SetTextWindow(1, 1, 80, 25);
  SetBackground(0);
  SetTextColour(7);
  ClearWindow();
  for (int row = 1; row <= 25; ++row) PutRun(63, row, 18, 176, 0x03);
  DrawDoubleFrame(1, 1, 61, 18, 11);
  PutString(4, 1, " TOOLKIT DEMO ", 0x0B);
  PutString(3, 3, "Direct video, framed pop-ups that nest and restore,", 0x07);
  PutString(3, 4, "menus with hot keys, line input and the screen saver.", 0x07);
  PutString(3, 6, "Last line typed: ", 0x07);
  PutString(20, 6, g_last_line, 0x0E);
  PutString(3, 8, "Colours:", 0x07);
  for (int c = 0; c < 16; ++c) PutRun(12 + 3 * c, 8, 2, 219, static_cast<std::uint8_t>(c));
  PutHotkeyLabel(3, 20, "Enter  open the menu", 0x07, 0x0F);
  PutHotkeyLabel(3, 21, "S      screen saver (also Alt-M)", 0x07, 0x0F);
  PutHotkeyLabel(3, 22, "Esc    quit", 0x07, 0x0F);
  PlaceCursor(1, 25);
}

void SecondPopup() {
  SetBackground(4);
  SetTextColour(15);
  OpenPopup(30, 9, 72, 16, " S E C O N D ", 14, 12);
  ClearWindow();
  PutText(2, 2, "The menu's frame is single-line now,");
  PutText(2, 3, "its title in the frame colour.");
  PutText(2, 5, "Any key closes this pop-up.");
  CursorHide();
  ReadKeyCode();
  CursorShow();
  ClosePopup();
}

void TypeALine() {
  SetBackground(1);
  SetTextColour(15);
  OpenPopup(16, 14, 56, 18, " LINE INPUT ", 11, 15);
  ClearWindow();
  PutText(2, 2, "Call:");
  SetTextColour(14);
  LineInput(g_last_line, 8, 2, 12, "PA0XYZ");
  ClosePopup();
}

void RunSaver() {
  ScreenSaver(kSaverText);
  ReadKeyCode();  // the key that ended the saver
}

void MenuPopup() {
  SetBackground(1);
  SetTextColour(15);
  OpenPopup(5, 3, 40, 12, " M E N U ", 14, 11);
  ClearWindow();
  const char* lines[] = {"1. Second pop-up", "2. Line input", "3. Error box", "4. Screen saver", "5. Back"};
  for (int i = 0; i < 5; ++i) PutText(4, i + 2, lines[i]);
  PutString(2, 8, "\x18\x19, 1..5 move; Enter chooses", 0x17);
  int line = 0;
  for (;;) {
    const int choice = MenuChoice(2, 2, 33, 6, line, 0x70, "12345");
    if (choice == 255 || choice == 4) break;
    line = choice;
    if (choice == 0) SecondPopup();
    if (choice == 1) TypeALine();
    if (choice == 2) ErrorBox(" No printer here - ");
    if (choice == 3) RunSaver();
  }
  ClosePopup();
}

}  // namespace

int main() {
  sidetone::PlayOnSoundDevice();
  if (!terminal::Start("MORLIK")) {
    std::fprintf(stderr, "toolkit_demo: stdin and stdout must be a terminal\n");
    return 1;
  }
  video::Reset();
  console::Reset();
  InitPopups();
  DrawMainScreen();
  for (;;) {
    const std::uint16_t code = ReadKeyCode();
    if (code == key::kEsc) platform::ExitProgram(0);
    if (code == key::kEnter) {
      MenuPopup();
      PutString(20, 6, g_last_line + std::string(20, ' '), 0x0E);  // the window is the whole screen again
    }
    if (code == 's' || code == 'S' || code == key::AltLetter('M')) {
      RunSaver();
      SetTextColour(7);
    }
  }
}
