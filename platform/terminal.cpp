// The terminal backend (see terminal.h): ncursesw output through an 80 x 25
// pad, raw byte input through KeyDecoder, resize handling and the terminal's
// reset at the end, also from a crash. Foreground only, apart from the two
// signal handlers, which only write to a pipe or the tty.
#define NCURSES_WIDECHAR 1
#include "platform/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/exit.h"
#include "platform/keyboard.h"
#include "platform/keydecoder.h"
#include "platform/monotonic.h"
#include "platform/video.h"
#include "platform/wakeup.h"
#include "platform/writeall.h"

namespace terminal {

namespace {

// Modes sent at start when TERM is not the Linux console: keypad transmit
// (smkx, from terminfo), xterm modifyOtherKeys 1 (Ctrl-Enter distinct) and
// metaSendsEscape, saved first so it can be given back.
constexpr char kModesOn[] = "\x1b[>4;1m\x1b[?1036s\x1b[?1036h";
constexpr char kModesOff[] = "\x1b[>4m\x1b[?1036r";

// The cursor's shape: a block when the BIOS shape spans more than the bottom
// lines of the cell (insert mode), an underline otherwise. DECSCUSR (steady
// block 2, steady underline 4, 0 the terminal's own) for xterm, VTE, Konsole
// and tmux; the Linux console has its own "CSI ? n c" (6 block, 2 underline),
// and terminfo's cnorm gives its default back.
constexpr char kBlockCursor[] = "\x1b[2 q";
constexpr char kUnderlineCursor[] = "\x1b[4 q";
constexpr char kTerminalCursor[] = "\x1b[0 q";
constexpr char kLinuxBlockCursor[] = "\x1b[?6c";
constexpr char kLinuxUnderlineCursor[] = "\x1b[?2c";
constexpr bool BlockShape(std::uint16_t shape) { return (shape & 0x1F) - (shape >> 8 & 0x1F) > 2; }
static_assert(BlockShape(0x001F) && !BlockShape(0x1E1F) && !BlockShape(0x0607));

// DOS colour order (black, blue, green, cyan, red, magenta, brown, grey) to
// the curses/ANSI order.
constexpr std::array<short, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};
static_assert(kAnsiOf[1] == COLOR_BLUE && kAnsiOf[4] == COLOR_RED && kAnsiOf[6] == COLOR_YELLOW);

constexpr int kCells = video::kCols * video::kRows;
constexpr std::int64_t kMs = 1'000'000;

enum class Colours { kNone, kEight, kSixteen };

// What the crash handler writes and restores; filled before it is installed.
// This, the window-change pipe and the backend below are the real terminal's
// between Start and its end, read by signal handlers: set in place by Open and
// never replaced by a fresh value while a handler may run.
char g_reset[512];
std::size_t g_reset_length = 0;
struct termios g_saved_tty {};
bool g_have_tty = false;

int g_winch_pipe[2] = {-1, -1};

void EmergencyRestore() {
  if (g_reset_length > 0) [[maybe_unused]]
    ssize_t n = write(STDOUT_FILENO, g_reset, g_reset_length);
  if (g_have_tty) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tty);
}

void OnWinch(int) {
  const int saved = errno;
  const char b = 1;
  if (g_winch_pipe[1] >= 0) [[maybe_unused]]
    ssize_t n = write(g_winch_pipe[1], &b, 1);
  errno = saved;
}

void InstallWinchHandler() {
  if (g_winch_pipe[0] < 0 && pipe2(g_winch_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    g_winch_pipe[0] = g_winch_pipe[1] = -1;
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a waiting poll() wakes at once
  sigaction(SIGWINCH, &sa, nullptr);
}

bool DrainPipe(int fd) {
  bool any = false;
  char buf[64];
  while (fd >= 0 && read(fd, buf, sizeof buf) > 0) any = true;
  return any;
}

// Why the last Start refused the terminal.
enum class Problem : std::uint8_t { kNone, kNotATerminal, kUnknownType, kNoCursorAddressing };
Problem g_problem = Problem::kNone;

// A terminfo string capability, or "" when the terminal has none.
const char* Cap(const char* name) {
  char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? "" : s;
}

// A terminal that is gone gets nothing more said to it: a failed write is dropped.
void Say(const char* s) { platform::WriteAll(STDOUT_FILENO, s); }

void AppendReset(const char* s) {
  const std::size_t n = std::strlen(s);
  if (g_reset_length + n >= sizeof g_reset) return;
  // A byte buffer with its own length, written as it stands: no terminating NUL.
  std::memcpy(g_reset + g_reset_length, s, n);  // NOLINT(bugprone-not-null-terminated-result)
  g_reset_length += n;
}

// With 8 colours pair 0 cannot be redefined; it is made white on black and
// trades places with black on black.
constexpr int SwapPairZero(int index) { return index == 7 ? 0 : index == 0 ? 7 : index; }
static_assert(SwapPairZero(7) == 0 && SwapPairZero(0) == 7 && SwapPairZero(SwapPairZero(12)) == 12);

struct Look {
  attr_t attrs;
  short pair;
};

chtype AcsChar(cp437::Acs acs, char ascii) {
  using cp437::Acs;
  switch (acs) {
    case Acs::kVLine:
      return ACS_VLINE;
    case Acs::kHLine:
      return ACS_HLINE;
    case Acs::kUpperLeft:
      return ACS_ULCORNER;
    case Acs::kUpperRight:
      return ACS_URCORNER;
    case Acs::kLowerLeft:
      return ACS_LLCORNER;
    case Acs::kLowerRight:
      return ACS_LRCORNER;
    case Acs::kLeftTee:
      return ACS_LTEE;
    case Acs::kRightTee:
      return ACS_RTEE;
    case Acs::kTopTee:
      return ACS_TTEE;
    case Acs::kBottomTee:
      return ACS_BTEE;
    case Acs::kPlus:
      return ACS_PLUS;
    case Acs::kBlock:
      return ACS_BLOCK;
    case Acs::kCheckerBoard:
      return ACS_CKBOARD;
    case Acs::kUpArrow:
      return ACS_UARROW;
    case Acs::kDownArrow:
      return ACS_DARROW;
    case Acs::kRightArrow:
      return ACS_RARROW;
    case Acs::kLeftArrow:
      return ACS_LARROW;
    case Acs::kDegree:
      return ACS_DEGREE;
    case Acs::kPlusMinus:
      return ACS_PLMINUS;
    case Acs::kBullet:
      return ACS_BULLET;
    case Acs::kLessEqual:
      return ACS_LEQUAL;
    case Acs::kGreaterEqual:
      return ACS_GEQUAL;
    case Acs::kPi:
      return ACS_PI;
    case Acs::kSterling:
      return ACS_STERLING;
    case Acs::kDiamond:
      return ACS_DIAMOND;
    case Acs::kNone:
      break;
  }
  return static_cast<unsigned char>(ascii);
}

class TerminalBackend final : public platform::Backend {
 public:
  bool Open(const char* program_name, bool keys_cw);
  void Present() override;
  void WaitInput(int timeout_ms) override;
  void Restore() override;

 private:
  void InitColours();
  void SendModes();
  Look LookOf(std::uint8_t attr) const;
  void DrawCell(int col, int row, std::uint16_t cell);
  void CheckSize();
  void ShowTooSmall();
  void HandleResize();
  bool ReadKeys();
  bool ExpireEsc();
  bool PushAll();

  SCREEN* screen_ = nullptr;
  WINDOW* pad_ = nullptr;
  bool started_ = false;
  bool utf8_ = true;
  bool linux_console_ = false;
  Colours colours_ = Colours::kNone;
  std::string program_name_;
  bool keys_cw_ = true;  // Esc passes while the terminal is too small, to stop the CW

  std::array<std::uint16_t, kCells> shadow_{};
  std::uint32_t generation_ = 0;
  bool redraw_all_ = true;  // every cell into the pad (start)
  bool repaint_ = true;     // the whole terminal again (start, resize)
  bool too_small_ = false;
  int cursor_col_ = -1;
  int cursor_row_ = -1;
  int cursor_visible_ = -1;  // -1: not yet set
  int cursor_block_ = -1;    // -1: not yet set

  KeyDecoder decoder_;
  std::vector<key::Code> codes_;
  std::int64_t pending_since_ns_ = 0;
  bool input_closed_ = false;
};

bool TerminalBackend::Open(const char* program_name, bool keys_cw) {
  if (started_) return true;
  g_problem = Problem::kNotATerminal;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;
  // The character set only (UTF-8 or not, for ncurses and the glyphs): number
  // formats, messages and the like stay those of the C locale.
  std::setlocale(LC_CTYPE, "");
  const char* term = std::getenv("TERM");
  linux_console_ = term != nullptr && std::strncmp(term, "linux", 5) == 0;
  if (term == nullptr || *term == '\0') {
    g_problem = Problem::kUnknownType;
    return false;
  }
  g_have_tty = tcgetattr(STDIN_FILENO, &g_saved_tty) == 0;
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) {
    g_problem = Problem::kUnknownType;
    return false;
  }
  set_term(screen_);
  // A terminal that cannot place the cursor is refused before anything is
  // drawn on it: its output would be a garbled stream.
  if (*Cap("cup") == '\0') {
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    if (g_have_tty) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tty);
    g_problem = Problem::kNoCursorAddressing;
    return false;
  }
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  raw();
  noecho();
  nonl();
  typeahead(-1);
  InitColours();
  pad_ = newpad(video::kRows, video::kCols);
  leaveok(pad_, FALSE);
  program_name_ = program_name ? program_name : "MORLIK";
  keys_cw_ = keys_cw;

  g_reset_length = 0;
  if (!linux_console_) {
    AppendReset(kModesOff);
    AppendReset(Cap("rmkx"));
    AppendReset(kTerminalCursor);
  }
  AppendReset("\x1b[0m");
  AppendReset(Cap("cnorm"));
  AppendReset(Cap("rmcup"));
  SendModes();

  decoder_ = KeyDecoder(KeyDecoderOptions{.linux_console = linux_console_});
  started_ = true;
  platform::SetEmergencyRestore(EmergencyRestore);
  platform::InstallSignalHandlers();
  InstallWinchHandler();
  CheckSize();
  return true;
}

void TerminalBackend::InitColours() {
  colours_ = Colours::kNone;
  if (!has_colors() || start_color() == ERR) return;
  auto map = [](int c) { return static_cast<short>(kAnsiOf[c & 7] + (c & 8)); };
  if (COLORS >= 16 && COLOR_PAIRS >= 129) {
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg) init_pair(static_cast<short>(1 + bg * 16 + fg), map(fg), map(bg));
    colours_ = Colours::kSixteen;
  } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int index = 1; index < 64; ++index) {
      const int combination = SwapPairZero(index);
      init_pair(static_cast<short>(index), map(combination % 8), map(combination / 8));
    }
    colours_ = Colours::kEight;
  }
}

void TerminalBackend::SendModes() {
  if (linux_console_) return;
  std::fflush(stdout);
  Say(Cap("smkx"));
  Say(kModesOn);
}

Look TerminalBackend::LookOf(std::uint8_t attr) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  Look look{attr & 0x80 ? A_BLINK : A_NORMAL, 0};
  switch (colours_) {
    case Colours::kSixteen:
      look.pair = static_cast<short>(1 + bg * 16 + fg);
      break;
    case Colours::kEight:
      look.pair = static_cast<short>(SwapPairZero(bg * 8 + (fg & 7)));
      if (fg & 8) look.attrs |= A_BOLD;
      break;
    case Colours::kNone:
      if (fg & 8) look.attrs |= A_BOLD;
      if (bg != 0) look.attrs |= A_REVERSE;
      break;
  }
  return look;
}

void TerminalBackend::DrawCell(int col, int row, std::uint16_t cell) {
  const auto ch = static_cast<std::uint8_t>(cell & 0xFF);
  const Look look = LookOf(static_cast<std::uint8_t>(cell >> 8));
  if (utf8_) {
    const wchar_t text[2] = {static_cast<wchar_t>(cp437::ToUnicode(ch)), L'\0'};
    cchar_t cc;
    setcchar(&cc, text, look.attrs, look.pair, nullptr);
    mvwadd_wch(pad_, row, col, &cc);  // ERR at the pad's last cell, but the cell is written
    return;
  }
  const cp437::Fallback fb = cp437::NarrowFallback(ch);
  mvwaddch(pad_, row, col, AcsChar(fb.acs, fb.ascii) | look.attrs | COLOR_PAIR(look.pair));
}

void TerminalBackend::CheckSize() {
  const bool small = LINES < video::kRows || COLS < video::kCols;
  if (small) {
    too_small_ = true;
    ShowTooSmall();
    return;
  }
  too_small_ = false;
  repaint_ = true;
}

void TerminalBackend::ShowTooSmall() {
  const std::string need = program_name_ + " needs a terminal of at least 80 x 25";
  const std::string now = "(now " + std::to_string(COLS) + " x " + std::to_string(LINES) + ")";
  std::vector<std::string> lines;
  if (static_cast<int>(need.size() + 1 + now.size()) <= COLS) {
    lines.push_back(need + " " + now);
  } else {
    lines.push_back(need);
    lines.push_back(now);
  }
  lines.push_back(keys_cw_ ? "Keys are ignored until then; Esc stops the CW."
                           : "Keys are ignored until then.");
  wattrset(stdscr, A_NORMAL);
  werase(stdscr);
  const int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int length = std::min(static_cast<int>(lines[i].size()), COLS);
    mvwaddnstr(stdscr, top + static_cast<int>(i), std::max(0, (COLS - length) / 2), lines[i].c_str(), length);
  }
  curs_set(0);
  cursor_visible_ = -1;
  wnoutrefresh(stdscr);
  doupdate();
}

void TerminalBackend::HandleResize() {
  if (!DrainPipe(g_winch_pipe[0])) return;
  struct winsize ws {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  CheckSize();
}

void TerminalBackend::Present() {
  if (!started_) return;
  HandleResize();
  if (too_small_) return;
  bool changed = repaint_;
  const std::uint32_t generation = video::Generation();
  if (redraw_all_ || generation != generation_) {
    generation_ = generation;  // read first: a write during the copy bumps it again
    for (int row = 0; row < video::kRows; ++row) {
      for (int col = 0; col < video::kCols; ++col) {
        const std::uint16_t cell = video::Cell(col, row);
        std::uint16_t& seen = shadow_[row * video::kCols + col];
        if (!redraw_all_ && seen == cell) continue;
        seen = cell;
        DrawCell(col, row, cell);
        changed = true;
      }
    }
    redraw_all_ = false;
  }
  const int col = std::clamp(console::CursorScreenCol(), 0, video::kCols - 1);
  const int row = std::clamp(console::CursorScreenRow(), 0, video::kRows - 1);
  const int visible = CursorVisible() ? 1 : 0;
  if (visible != cursor_visible_) {
    curs_set(visible);
    cursor_visible_ = visible;
    cursor_block_ = -1;  // showing it may have given the terminal's own shape back (cnorm)
    changed = true;
  }
  const int block = BlockShape(BiosCursorShape()) ? 1 : 0;
  const bool reshape = visible == 1 && block != cursor_block_;
  if (reshape) {
    cursor_block_ = block;
    changed = true;
  }
  if (col != cursor_col_ || row != cursor_row_) {
    cursor_col_ = col;
    cursor_row_ = row;
    changed = true;
  }
  if (!changed) return;
  if (repaint_) {
    // A larger terminal keeps the picture at the top left and blank elsewhere.
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    wnoutrefresh(stdscr);
    touchwin(pad_);
    repaint_ = false;
  }
  wmove(pad_, row, col);
  pnoutrefresh(pad_, 0, 0, 0, 0, video::kRows - 1, video::kCols - 1);
  doupdate();
  if (reshape) {
    std::fflush(stdout);
    if (linux_console_)
      Say(block ? kLinuxBlockCursor : kLinuxUnderlineCursor);
    else
      Say(block ? kBlockCursor : kUnderlineCursor);
  }
}

// While the screen cannot be shown, keys are dropped (the operator cannot see
// what they would do); in a program that keys only Esc passes, so it still
// stops the CW at once.
bool TerminalBackend::PushAll() {
  bool any = false;
  for (key::Code code : codes_) {
    if (too_small_ && (!keys_cw_ || code != key::kEsc)) continue;
    keyboard::Push(code);
    any = true;
  }
  codes_.clear();
  return any;
}

// Reads what the terminal sent; true when keys arrived.
bool TerminalBackend::ReadKeys() {
  char buf[256];
  const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return false;
  if (n <= 0) {
    // End of input or an error: the terminal is gone, as with a hangup.
    input_closed_ = true;
    platform::RequestTermination(SIGHUP);
    return false;
  }
  decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), codes_);
  if (decoder_.Pending()) pending_since_ns_ = monotonic::NowNs();
  return PushAll();
}

// A lone Esc (or an unfinished sequence) whose timeout passed; true when keys came of it.
bool TerminalBackend::ExpireEsc() {
  if (!decoder_.Pending() || monotonic::NowNs() - pending_since_ns_ < kEscTimeoutMs * kMs) return false;
  decoder_.Timeout(codes_);
  return PushAll();
}

void TerminalBackend::WaitInput(int timeout_ms) {
  if (!started_) return;
  const std::int64_t deadline = monotonic::NowNs() + static_cast<std::int64_t>(std::max(timeout_ms, 0)) * kMs;
  for (;;) {
    if (ExpireEsc()) return;
    int wait_ms = 0;
    if (timeout_ms != 0) {
      constexpr std::int64_t kForever = INT64_MAX;
      std::int64_t wait_ns = kForever;
      if (timeout_ms > 0) wait_ns = std::min(wait_ns, deadline - monotonic::NowNs());
      if (decoder_.Pending())
        wait_ns = std::min(wait_ns, pending_since_ns_ + kEscTimeoutMs * kMs - monotonic::NowNs());
      wait_ms = wait_ns == kForever
                    ? -1
                    : static_cast<int>(std::clamp<std::int64_t>((wait_ns + kMs - 1) / kMs, 0, INT32_MAX));
    }
    // Armed before the screen is brought up to date, so a change made after it wakes the wait.
    video::ArmChangeSignal();
    Present();  // nothing is sent when nothing changed
    struct pollfd fds[5] = {{input_closed_ ? -1 : STDIN_FILENO, POLLIN, 0},
                            {platform::SignalWakeFd(), POLLIN, 0},
                            {g_winch_pipe[0], POLLIN, 0},
                            {wakeup::Fd(), POLLIN, 0},
                            {video::ChangeFd(), POLLIN, 0}};
    const int ready = poll(fds, 5, wait_ms);
    video::DisarmChangeSignal();
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      if (fds[2].revents & POLLIN) Present();  // handles the resize
      if (fds[1].revents & POLLIN) return;     // a signal: the caller runs CheckSignals
      if (fds[3].revents & POLLIN) {           // another thread's wake-up: the caller looks
        wakeup::Drain();
        return;
      }
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
        if (ReadKeys() || input_closed_) return;
      }
    }
    if (ExpireEsc()) return;
    if (timeout_ms == 0) return;
    if (timeout_ms > 0 && monotonic::NowNs() >= deadline) return;
  }
}

void TerminalBackend::Restore() {
  if (!started_) return;
  started_ = false;
  signal(SIGWINCH, SIG_DFL);
  if (!linux_console_) {
    Say(kModesOff);
    Say(Cap("rmkx"));
    Say(kTerminalCursor);
  }
  curs_set(1);
  endwin();
  delwin(pad_);
  pad_ = nullptr;
  delscreen(screen_);
  screen_ = nullptr;
  if (g_have_tty) tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tty);
  platform::SetEmergencyRestore(nullptr);
}

TerminalBackend g_backend;

}  // namespace

std::string StartProblem(const char* program_name) {
  const char* term = std::getenv("TERM");
  const std::string type = term != nullptr && *term != '\0' ? std::string("TERM=") + term : "no TERM";
  const std::string name = program_name != nullptr ? program_name : "the program";
  switch (g_problem) {
    case Problem::kNotATerminal:
      return name + " needs a terminal (its input and output are not one)";
    case Problem::kUnknownType:
      return name + " cannot use this terminal: " + type +
             " is no known terminal type; set TERM to your terminal's, such as xterm-256color";
    case Problem::kNoCursorAddressing:
      return name + " cannot use this terminal: " + type +
             " cannot place the cursor; run it in a terminal emulator (xterm, tmux, screen) or the Linux "
             "console";
    case Problem::kNone:
      break;
  }
  return name + " needs a terminal";
}

bool Start(const char* program_name, bool keys_cw) {
  if (!g_backend.Open(program_name, keys_cw)) return false;
  platform::SetBackend(&g_backend);
  return true;
}

}  // namespace terminal
