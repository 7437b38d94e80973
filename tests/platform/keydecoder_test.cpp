// Key decoder: recorded terminal bytes, the alternatives for swallowed keys,
// Esc timing, UTF-8 text, unknown and broken sequences.
#include "platform/keydecoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Codes = std::vector<key::Code>;

// Feeds the bytes in one piece (or one byte per Feed), then lets the Esc timeout pass.
Codes Decode(std::string_view bytes, KeyDecoderOptions options = {}, bool byte_by_byte = false) {
  // A new decoder for each call, so no prefix or half sequence carries over from an earlier input.
  KeyDecoder d(options);
  Codes out;
  if (byte_by_byte) {
    // The view points at the loop variable, so it is valid for this one Feed call; bytes of an
    // unfinished sequence have to be kept by the decoder itself.
    for (char c : bytes) d.Feed(std::string_view(&c, 1), out);
  } else {
    d.Feed(bytes, out);
  }
  // Time passes once, after the last byte. Within the input nothing is decided by the timeout,
  // even when the bytes come one by one.
  d.Timeout(out);
  EXPECT_FALSE(d.Pending());
  return out;
}

// Codes are compared as text so that a failed check prints readable hex numbers: Esc and Up after
// each other show as two groups of four digits, and an empty list as (none).
std::string Hex(const Codes& codes) {
  std::string s;
  char buf[8];
  for (key::Code c : codes) {
    std::snprintf(buf, sizeof buf, "%04X ", c);
    s += buf;
  }
  return s.empty() ? "(none)" : s;
}

// --- Recordings --------------------------------------------------------------

struct Recorded {
  std::string name;
  std::string bytes;  // empty: the terminal kept the key for itself
};

// "NAME  1b 4f 50  | \EOP;" or "NAME  <nothing>".
std::vector<Recorded> ReadBytesFile(const std::filesystem::path& path) {
  std::vector<Recorded> keys;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // The part after the bar is a readable form of the same bytes and is cut off. Without a bar,
    // find gives npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('|')));
    Recorded r;
    // A blank line has no first word and is skipped.
    if (!(words >> r.name)) continue;
    // Each word is one byte in hex, so 1b 4f 50 gives Esc, O, P. A word starting with '<' ends the
    // list, which leaves the bytes empty for <nothing>.
    std::string word;
    while (words >> word && word[0] != '<') r.bytes += static_cast<char>(std::stoi(word, nullptr, 16));
    keys.push_back(r);
  }
  // A file that cannot be opened gives an empty list; the caller's check on the number of keys
  // catches that.
  return keys;
}

// "NAME \x1b[[A" with \xHH, \r, \n, \t escapes, or "NAME <none>".
std::vector<Recorded> ReadSeqFile(const std::filesystem::path& path) {
  std::vector<Recorded> keys;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // The name ends at the first blank, so key names in this format contain none. A line without a
    // blank gives a key without bytes.
    const std::size_t blank = line.find(' ');
    Recorded r{line.substr(0, blank), ""};
    const std::string text = blank == std::string::npos ? "" : line.substr(blank + 1);
    for (std::size_t i = 0; i < text.size() && text != "<none>"; ++i) {
      // A backslash at the very end of the line has nothing to escape and is taken as it stands.
      if (text[i] != '\\' || i + 1 >= text.size()) {
        r.bytes += text[i];
      } else if (text[i + 1] == 'x') {
        // Takes exactly two hex digits. For \x1b the index moves 3 here and 1 in the loop header,
        // past all four characters.
        r.bytes += static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16));
        i += 3;
      } else {
        const char e = text[++i];
        // An escaped character other than r, n and t stands for itself, so a doubled backslash
        // gives one.
        r.bytes += e == 'r' ? '\r' : e == 'n' ? '\n' : e == 't' ? '\t' : e;
      }
    }
    keys.push_back(r);
  }
  return keys;
}

// The recordings committed with the project.
const std::filesystem::path kRecordingsDir = MORLIK_SOURCE_DIR "/tests/platform/data/terminals";

// What every recorded key name must give.
struct Expected {
  const char* name;
  key::Code code;
};
// Searched by name after the ambiguous keys. A recorded name that is in neither table fails the
// test, so a new recording with a new key needs a row here.
const Expected kExpected[] = {
    {"F1", key::F(1)},
    {"F2", key::F(2)},
    {"F5", key::F(5)},
    {"F10", key::F(10)},
    {"F11", key::F(11)},
    {"F12", key::F(12)},
    {"Shift-F1", key::ShiftF(1)},
    {"Shift-F10", key::ShiftF(10)},
    {"Shift-F11", key::ShiftF(11)},
    {"Shift-F12", key::ShiftF(12)},
    {"Ctrl-F1", key::CtrlF(1)},
    {"Ctrl-F4", key::CtrlF(4)},
    {"Alt-F1", key::AltF(1)},
    {"Alt-F4", key::AltF(4)},
    {"Alt-F8", key::AltF(8)},
    {"Home", key::kHome},
    {"Up", key::kUp},
    {"PgUp", key::kPgUp},
    {"Left", key::kLeft},
    {"Right", key::kRight},
    {"End", key::kEnd},
    {"Down", key::kDown},
    {"PgDn", key::kPgDn},
    {"Ins", key::kIns},
    {"Del", key::kDel},
    {"Ctrl-Left", key::kCtrlLeft},
    {"Ctrl-Right", key::kCtrlRight},
    {"Ctrl-End", key::kCtrlEnd},
    {"Ctrl-PgDn", key::kCtrlPgDn},
    {"Ctrl-Home", key::kCtrlHome},
    {"Ctrl-PgUp", key::kCtrlPgUp},
    {"Shift-PgUp", key::kPgUp},  // DOS gives Shift-PgUp and Shift-Ins the plain codes
    {"Shift-Ins", key::kIns},
    {"Alt-1", key::AltDigit('1')},
    {"Alt-W", key::AltLetter('W')},
    {"Alt-X", key::AltLetter('X')},
    {"Alt-M", key::AltLetter('M')},
    {"Ctrl-D", 4},
    {"Ctrl-L", 12},
    {"Ctrl-N", 14},
    {"Ctrl-S", 19},
    {"Ctrl-Q", 17},
    {"Ctrl-C", 3},
    {"Ctrl-Z", 26},
    {"Enter", key::kEnter},
    {"Ctrl-Enter", key::kCtrlEnter},
    {"Ctrl-J", key::kCtrlEnter},
    {"Esc", key::kEsc},
    {"Backspace", key::kBackspace},
    {"Tab", key::kTab},
    {"Shift-Tab", key::kShiftTab},
    {"KP-Enter", key::kEnter},
};

// Keys a terminal sends in a form that cannot be told from another key.
struct Ambiguous {
  const char* file;
  const char* name;
  // An int and not a key::Code, so that -1 stays apart from the real codes.
  int code;  // what it decodes to; -1 for nothing
  const char* why;
  // When set, the row is passed over in runs with eight_bit_alt, and the key then has to give its
  // normal code from kExpected.
  bool only_text_alt = false;  // only while eight_bit_alt is off
};
// Recordings in which Ctrl-Enter arrives as a plain CR. One that is not listed here has to give
// Ctrl-Enter its own code.
constexpr const char* kCrTerminals[] = {"xterm-default", "xterm-app",   "xterm-1036", "vtepure",      "gnome",
                                        "konsole",       "konsole-app", "xtmux-off",  "linux-console"};
// Recordings in which Alt sets the top bit of the character instead of sending Esc before it.
// kTerminalRuns has each of them twice, with eight_bit_alt off and on.
constexpr const char* kEightBitTerminals[] = {"xterm-default", "xterm-app", "xterm-mok1", "xtmux-off",
                                              "xtmux-on"};
constexpr const char* kTmuxTerminals[] = {"tmux-off", "tmux-on", "xtmux-off", "xtmux-on"};
// The lookup goes by the recording's name and not by its options, so both linux-console runs, with
// and without the linux_console option, have to give these codes.
const Ambiguous kConsoleAmbiguous[] = {
    {"linux-console", "Shift-F1", key::F(11), "the console sends F11 for Shift-F1"},
    {"linux-console", "Shift-F11", key::F(11), "the console sends F11 for Shift-F11"},
    {"linux-console", "Shift-F12", key::F(12), "the console sends F12 for Shift-F12"},
    {"linux-console", "Ctrl-F1", key::F(1), "the console sends F1 for Ctrl-F1"},
    {"linux-console", "Ctrl-F4", key::F(4), "the console sends F4 for Ctrl-F4"},
    {"linux-console", "Ctrl-Left", key::kLeft, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Ctrl-Right", key::kRight, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Ctrl-Home", key::kHome, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Ctrl-End", key::kEnd, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Ctrl-PgUp", key::kPgUp, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Ctrl-PgDn", key::kPgDn, "the console has no Ctrl-cursor keys"},
    {"linux-console", "Shift-Tab", key::kTab, "the console sends Tab for Shift-Tab"},
};

// Joins the console rows with rows made for each terminal in the three lists above, so that a
// quirk shared by several terminals is written once.
std::vector<Ambiguous> AmbiguousKeys() {
  std::vector<Ambiguous> all(std::begin(kConsoleAmbiguous), std::end(kConsoleAmbiguous));
  for (const char* t : kCrTerminals)
    all.push_back({t, "Ctrl-Enter", key::kEnter, "Ctrl-Enter sends CR, as Enter"});
  for (const char* t : kTmuxTerminals) {
    all.push_back({t, "KP-Enter", key::kCtrlEnter, "tmux sends LF for KP-Enter outside keypad mode"});
  }
  for (const char* t : kEightBitTerminals) {
    // The character is the key plus 0x80: '1' is 0x31 and gives 0xB1, the plus-minus sign, which
    // code page 437 has at 0xF1. In the same way 'w', 0x77, becomes 0xF7, the division sign, at
    // 0xF6 in the code page.
    all.push_back({t, "Alt-1", 0xF1, "8-bit Alt-1 is the text character U+00B1", true});
    all.push_back({t, "Alt-W", 0xF6, "8-bit Alt-W is the text character U+00F7", true});
    all.push_back({t, "Alt-X", -1, "8-bit Alt-X is U+00F8, which code page 437 lacks", true});
    all.push_back({t, "Alt-M", 0xA1, "8-bit Alt-M is the text character U+00ED", true});
  }
  return all;
}

// One pass over one recording. The same file may appear several times with different options.
struct TerminalRun {
  const char* file;  // without the extension
  KeyDecoderOptions options;
};
const TerminalRun kTerminalRuns[] = {
    {"xterm-default", {}},
    {"xterm-default", {.eight_bit_alt = true}},
    {"xterm-app", {}},
    {"xterm-app", {.eight_bit_alt = true}},
    {"xterm-mok1", {}},
    {"xterm-mok1", {.eight_bit_alt = true}},
    {"xterm-1036", {}},
    {"vtepure", {}},
    {"gnome", {}},
    {"konsole", {}},
    {"konsole-app", {}},
    {"tmux-off", {}},
    {"tmux-on", {}},
    {"xtmux-off", {}},
    {"xtmux-off", {.eight_bit_alt = true}},
    {"xtmux-on", {}},
    {"xtmux-on", {.eight_bit_alt = true}},
    {"linux-console", {.linux_console = true}},
    {"linux-console", {}},  // the console's strings collide with no other terminal's
};

// The codes a recorded key must give, and why when it is a known ambiguity.
std::pair<Codes, std::string> ExpectedFor(const TerminalRun& run, const std::string& name) {
  // The ambiguous keys are searched first because they override the general table: Shift-F1 from
  // linux-console is expected as F11, although kExpected has its own Shift-F1 code.
  for (const Ambiguous& a : AmbiguousKeys()) {
    if (name == a.name && std::string_view(run.file) == a.file &&
        !(a.only_text_alt && run.options.eight_bit_alt)) {
      // A code of -1 becomes an empty list: the key's bytes must be consumed without giving a key.
      return {a.code < 0 ? Codes{} : Codes{static_cast<key::Code>(a.code)}, a.why};
    }
  }
  for (const Expected& e : kExpected) {
    if (name == e.name) return {{e.code}, ""};
  }
  // Fails the test instead of passing over the key, so a misspelled name in a recording cannot go
  // unnoticed.
  ADD_FAILURE() << "no expected code for the recorded key " << name;
  return {};
}

// Every recorded key is decoded three ways: in one piece, one byte at a time, and, except for Esc,
// in one long stream with the others. The last shows that each sequence ends exactly where the
// next one begins.
TEST(KeyDecoder, RecordedTerminalKeysBecomeDosKeys) {
  ASSERT_TRUE(std::filesystem::is_directory(kRecordingsDir)) << kRecordingsDir;
  for (const TerminalRun& run : kTerminalRuns) {
    const std::string file = run.file;
    SCOPED_TRACE(file + (run.options.eight_bit_alt ? " with eight_bit_alt" : "") +
                 (run.options.linux_console ? " with linux_console" : ""));
    const std::filesystem::path seq = kRecordingsDir / (file + ".seq");
    // The escaped .seq form is used where it exists, otherwise the hex form.
    const auto keys = std::filesystem::exists(seq) ? ReadSeqFile(seq)
                                                   : ReadBytesFile(kRecordingsDir / (file + ".bytes.txt"));
    // Both readers return an empty list for a file they cannot open, and without this check the
    // loop below would then pass without testing anything.
    ASSERT_GT(keys.size(), 30u) << "recording missing or unreadable";
    std::string stream;  // every key but Esc, back to back
    Codes stream_expected;
    for (const Recorded& k : keys) {
      SCOPED_TRACE(k.name);
      if (k.bytes.empty()) continue;  // the terminal kept this key for itself
      const auto [want, ambiguity] = ExpectedFor(run, k.name);
      SCOPED_TRACE(ambiguity);
      EXPECT_EQ(Hex(want), Hex(Decode(k.bytes, run.options)));
      EXPECT_EQ(Hex(want), Hex(Decode(k.bytes, run.options, true))) << "fed one byte at a time";
      // In the stream a lone Esc would be taken as the prefix of the key behind it and turn that
      // into an Alt or Ctrl key.
      if (k.name == "Esc") continue;
      stream += k.bytes;
      stream_expected.insert(stream_expected.end(), want.begin(), want.end());
    }
    EXPECT_EQ(Hex(stream_expected), Hex(Decode(stream, run.options))) << "all keys in one read";
  }
}

// --- Sequences and alternatives ----------------------------------------------

struct Row {
  // A view, not a copy: rows built from temporary strings are valid only during the CheckRows call
  // they are written in.
  std::string_view bytes;
  Codes codes;
  const char* why;
};

// Each row runs twice, whole and byte by byte, because the place where a read ends must not change
// the result.
void CheckRows(const std::vector<Row>& rows, KeyDecoderOptions options = {}) {
  for (const Row& r : rows) {
    SCOPED_TRACE(r.why);
    EXPECT_EQ(Hex(r.codes), Hex(Decode(r.bytes, options)));
    EXPECT_EQ(Hex(r.codes), Hex(Decode(r.bytes, options, true))) << "fed one byte at a time";
  }
}

// The modifier number is 1 plus a sum: Shift 1, Alt 2, Ctrl 4, Meta 8. So 6 is Shift and Ctrl and
// gives Ctrl-F1, 7 is Alt and Ctrl and gives Alt-F1, and 10 is Shift and Meta, again Alt-F1. DOS
// has one code for a key with one modifier, so the decoder has to choose.
TEST(KeyDecoder, TerminalSequencesBecomeDosKeys) {
  // In the CSI-u form the character comes first and the modifier second: 119;3 is 'w' with Alt,
  // and 100;5 is 'd' with Ctrl, which gives 100 - 96 = 4. The modifyOtherKeys form turns them
  // round behind a fixed 27, so 27;5;100 is the same Ctrl-D.
  CheckRows({
      {"\x1bOH\x1bOF", {key::kHome, key::kEnd}, "Home, End in application mode"},
      {"\x1b[7~\x1b[8~", {key::kHome, key::kEnd}, "rxvt Home, End"},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~",
       {key::F(1), key::F(2), key::F(3), key::F(4)},
       "F1..F4, VT220 form"},
      {"\x1b[17~\x1b[18~\x1b[20~", {key::F(6), key::F(7), key::F(9)}, "F6, F7, F9"},
      {"\x1b[15;2~\x1b[20;2~", {key::ShiftF(5), key::ShiftF(9)}, "Shift-F5, Shift-F9"},
      {"\x1b[1;5Q\x1b[1;5R\x1b[15;5~\x1b[24;5~",
       {key::CtrlF(2), key::CtrlF(3), key::CtrlF(5), key::CtrlF(12)},
       "Ctrl-F2, F3, F5, F12"},
      {"\x1b[1;3Q\x1b[1;3R\x1b[23;3~", {key::AltF(2), key::AltF(3), key::AltF(11)}, "Alt-F2, F3, F11"},
      {"\x1bO2P\x1bO5Q\x1bO3R", {key::ShiftF(1), key::CtrlF(2), key::AltF(3)}, "Konsole's SS3 forms"},
      {"\x1b[1;6P\x1b[1;7P\x1b[1;4P",
       {key::CtrlF(1), key::AltF(1), key::AltF(1)},
       "Ctrl-Shift, Ctrl-Alt, Alt-Shift F1: Alt, then Ctrl, then Shift"},
      {"\x1b[1;9P\x1b[1;10P", {key::AltF(1), key::AltF(1)}, "Meta counts as Alt"},
      {"\x1b[1;2A\x1b[1;2D\x1b[5;2~\x1b[6;2~\x1b[2;2~\x1b[3;2~\x1b[1;2H",
       {key::kUp, key::kLeft, key::kPgUp, key::kPgDn, key::kIns, key::kDel, key::kHome},
       "Shift on the cursor block"},
      {"\x1b[1;3D\x1b[1;3C\x1b[5;3~\x1b[6;3~\x1b[1;3H\x1b[1;3F",
       {key::kCtrlLeft, key::kCtrlRight, key::kCtrlPgUp, key::kCtrlPgDn, key::kCtrlHome, key::kCtrlEnd},
       "Alt on the cursor block is Ctrl"},
      {"\x1b[1;5A\x1b[1;5B\x1b[2;5~\x1b[3;5~",
       {key::kCtrlUp, key::kCtrlDown, key::kCtrlIns, key::kCtrlDel},
       "Ctrl-Up, Down, Ins, Del keep their own codes"},
      {"\x1b[Z", {key::kShiftTab}, "Shift-Tab"},
      {"\x1bOM\x1bO5M", {key::kEnter, key::kCtrlEnter}, "KP-Enter, Ctrl-KP-Enter"},
      {"\x1bOp\x1bOy\x1bOk\x1bOm\x1bOn", {'0', '9', '+', '-', '.'}, "keypad in application mode"},
      {"\x1b[[C\x1b[[E", {key::F(3), key::F(5)}, "console F3, F5"},
      {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~",
       {key::ShiftF(3), key::ShiftF(4), key::ShiftF(5), key::ShiftF(6), key::ShiftF(7), key::ShiftF(8),
        key::ShiftF(9), key::ShiftF(10)},
       "Fn + 10 strings: Shift-F3..F10"},
      {"\x1b[13;5u\x1b[27;5;13~\x1b[13;3u\x1b[13;2u", {10, 10, 10, 13}, "Ctrl-Enter, Alt-Enter, Shift-Enter"},
      {"\x1b[119;3u\x1b[49;3u\x1b[100;5u\x1b[27;5;100~\x1b[97;2u",
       {key::AltLetter('w'), key::AltDigit('1'), 4, 4, 'A'},
       "CSI-u and modifyOtherKeys characters"},
      {"\x1b[9;2u\x1b[127u\x1b[27u\x1b[228u",
       {key::kShiftTab, 8, 27, 0x84},
       "CSI-u Shift-Tab, Backspace, Esc, ä"},
  });
}

TEST(KeyDecoder, ControlBytesAreOrdinaryKeys) {
  // Both 0x7F and 0x08 have to give 8, since terminals differ in what Backspace sends. The zero
  // byte is written with an explicit length, because a view made from the literal alone would end
  // before it.
  CheckRows({
      {"\x13\x11\x03\x1a", {19, 17, 3, 26}, "Ctrl-S, Ctrl-Q, Ctrl-C, Ctrl-Z"},
      {"\x7f\x08", {8, 8}, "both Backspaces"},
      {"\r\n\t", {13, 10, 9}, "Enter, Ctrl-J (= Ctrl-Enter), Tab"},
      {std::string_view("\0", 1), {key::kCtrlAt}, "Ctrl-@ / Ctrl-Space"},
      {"aZ5 ~", {'a', 'Z', '5', ' ', '~'}, "ASCII text"},
  });
}

// Esc bytes before a key are counted from the key backwards. In four Escs followed by OP the last
// belongs to the F1 sequence, the two before it make Ctrl, and the first is left over as an Esc
// key. Before a cursor key one Esc and two Escs both mean Ctrl.
TEST(KeyDecoder, EscPrefixReachesSwallowedKeys) {
  // Some literals are split because a hex escape takes in every hex digit that follows: written
  // together, \x1b and 1 would be read as a single number. The same holds for \x01 before a digit
  // or the letter a in the next test.
  CheckRows({
      {"\x1bw\x1bW\x1b"
       "1\x1b"
       "0",
       {key::AltLetter('W'), key::AltLetter('W'), key::AltDigit('1'), key::AltDigit('0')},
       "Esc + letter or digit = Alt"},
      {"\x1b\x1bOP\x1b\x1b[1;2S\x1b\x1b[19~",
       {key::AltF(1), key::AltF(4), key::AltF(8)},
       "Esc + Fn = Alt-Fn"},
      {"\x1b\x1b[[A\x1b\x1b[[D", {key::AltF(1), key::AltF(4)}, "Esc + console F1, F4"},
      {"\x1b\x1b\x1bOP\x1b\x1b\x1bOS\x1b\x1b\x1b[[B",
       {key::CtrlF(1), key::CtrlF(4), key::CtrlF(2)},
       "Esc Esc + Fn = Ctrl-Fn"},
      {"\x1b\x1b\x1b\x1bOP", {key::kEsc, key::CtrlF(1)}, "a third Esc before the prefixes is Esc"},
      {"\x1b\x1b[5~\x1b\x1b[D\x1b\x1b\x1b[6~\x1b\x1b[1~",
       {key::kCtrlPgUp, key::kCtrlLeft, key::kCtrlPgDn, key::kCtrlHome},
       "Esc + cursor key = Ctrl-cursor key"},
      {"\x1b\r\x1b\n", {10, 10}, "Alt-Enter = Ctrl-Enter"},
      {"\x1b\x1b[Z", {key::kShiftTab}, "Esc + Shift-Tab"},
  });
}

// The prefix counts its presses, Alt, Ctrl, Shift and then none, and is used up by the next key,
// so every key in a row needs its own. It applies to the decoded key: a function key's whole
// escape sequence may follow it.
TEST(KeyDecoder, CtrlAPrefixHasNoTimeLimit) {
  CheckRows({
      {"\x01\x1bOS\x01x\x01"
       "1",
       {key::AltF(4), key::AltLetter('X'), key::AltDigit('1')},
       "Ctrl-A + key = Alt-key"},
      {"\x01\x01\x1bOP\x01\x01\x1b[1;5S",
       {key::CtrlF(1), key::CtrlF(4)},
       "twice = Ctrl (already Ctrl stays Ctrl)"},
      {"\x01\x01\x01\x1bOP\x01\x01\x01\x1b[24~", {key::ShiftF(1), key::ShiftF(12)}, "three times = Shift"},
      {"\x01\r\x01\x01\x1b[5~", {key::kCtrlEnter, key::kCtrlPgUp}, "Ctrl-Enter, Ctrl-PgUp"},
      {"\x01\x01\x01\x01"
       "a",
       {'a'},
       "a fourth Ctrl-A clears the prefix"},
      {"\x01+", {'+'}, "a key with no Alt form stays as it is"},
  });
}

TEST(KeyDecoder, EscCancelsTheCtrlAPrefix) {
  KeyDecoder d;
  std::vector<key::Code> out;
  // The Esc is held back at first, because it could begin the sequence of the key that the prefix
  // is meant for.
  d.Feed("\x01\x1b", out);
  // Now the Esc counts as a key of its own. It clears the prefix and is used up by that.
  d.Timeout(out);
  d.Feed("\x1b[A", out);
  EXPECT_EQ(Hex({key::kUp}), Hex(out)) << "no Esc comes out, and Up stays plain";
}

// --- Esc timing --------------------------------------------------------------

TEST(KeyDecoder, LoneEscWaitsForTheTimeout) {
  KeyDecoder d;
  Codes out;
  d.Feed("\x1b", out);
  // One Esc byte may be the key itself, the prefix of another key or the start of a sequence, so
  // nothing can come out yet.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  EXPECT_EQ(Hex({27}), Hex(out));
  EXPECT_FALSE(d.Pending());
  d.Timeout(out);  // nothing kept: nothing to decide
  EXPECT_EQ(1u, out.size());
}

TEST(KeyDecoder, EscTimeoutCases) {
  struct Case {
    // Each piece stands for one read from the terminal.
    std::vector<std::string_view> feeds;  // Timeout() after the last
    Codes codes;
    const char* why;
  };
  // In Esc Esc x both Escs are held after the first read; x then takes the second as its Alt
  // prefix and the first comes out as a key. Esc O could begin a sequence, and at the timeout it
  // falls back to Alt-O. Esc [ has no such Alt code and gives both keys. Once parameters have
  // followed the bracket, it can only be a sequence, and the timeout drops it.
  const Case cases[] = {
      {{"\x1b\x1b"}, {27, 27}, "Esc Esc typed fast stays two Escs"},
      {{"\x1b\x1b\x1b\x1b\x1b"}, {27, 27, 27, 27, 27}, "five Escs"},
      {{"\x1b", "x"}, {key::AltLetter('x')}, "Esc, then x in the next read, before the timeout"},
      {{"\x1b\x1b", "x"}, {27, key::AltLetter('x')}, "Esc Esc x"},
      {{"\x1b\t\x1b "}, {27, 9, 27, ' '}, "Esc before a key without an Alt form: both keys"},
      {{"\x1b\x7f"}, {27, 8}, "Esc, Backspace"},
      {{"\x1b[", ""}, {27, '['}, "Esc [ alone"},
      {{"\x1bO"}, {key::AltLetter('O')}, "Esc O alone is Alt-O"},
      {{"\x1bO\t"}, {key::AltLetter('O'), 9}, "Esc O before a byte that ends no sequence"},
      {{"\x1b[1;", ""}, {}, "an unfinished sequence is dropped"},
      {{"\x1b\x1b[1;"}, {27}, "... but not the Esc before it"},
      {{"\x1b\x1b[I"}, {27}, "Esc, then a focus report"},
      {{"\x1b[1", ";5", "P"}, {key::CtrlF(1)}, "a sequence over three reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    KeyDecoder d;
    Codes out;
    // The same decoder takes all the pieces, so a sequence split over reads has to be put together
    // from what it kept.
    for (std::string_view f : c.feeds) d.Feed(f, out);
    d.Timeout(out);
    EXPECT_EQ(Hex(c.codes), Hex(out));
    EXPECT_FALSE(d.Pending());
  }
}

// --- Unknown and broken input ------------------------------------------------

TEST(KeyDecoder, UnknownSequencesAreDroppedWhole) {
  // The letters in and behind the sequences mark where each one ends: x must come out and nothing
  // else, so neither may a byte of the sequence leak out as text nor may the key behind it be
  // lost. For bracketed paste the marks go and the pasted text stays.
  CheckRows({
      {"\x1b[11^x", {'x'}, "rxvt Ctrl-F1"},
      {"\x1b[Ix\x1b[Oy", {'x', 'y'}, "focus in and out"},
      {"\x1b[57399ux", {'x'}, "kitty's private-use key"},
      {"\x1b[?1;2cx", {'x'}, "a device attributes report"},
      {"\x1b[<0;10;5Mx", {'x'}, "an SGR mouse report"},
      {"\x1b[200~x\x1b[201~", {'x'}, "bracketed paste marks"},
      {"\x1b[99~\x1b[Ex\x1bOa", {'x'}, "unknown numbers and finals"},
      {"\x1b[[Zx", {'x'}, "unknown console final"},
      {"\x1b[1;\x03", {3}, "a sequence cut short by a control byte is dropped, the byte kept"},
      {"\x1b[\x1b[A", {key::kUp}, "a sequence cut short by a new one"},
  });
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWhole) {
  // Far more digits than a real sequence has. When the decoder gives up on it, it still has to
  // skip to the final byte, or the remaining digits would come out as typed text.
  const std::string digits(100, '1');
  CheckRows({
      {"\x1b[" + digits + "~x", {'x'}, "100 parameter bytes"},
      {"\x1b\x1b[" + digits + ";5Hx", {27, 'x'}, "with an Esc before it"},
      {"\x1bO" + digits + "Px", {'x'}, "an SS3 sequence"},
  });
  // Its rest lost after a timeout: typing goes on normally.
  KeyDecoder d;
  Codes out;
  // No final byte this time, so the decoder is still inside the sequence when the input stops.
  d.Feed("\x1b[" + digits, out);
  EXPECT_TRUE(d.Pending());
  d.Timeout(out);
  // Had the timeout not ended the sequence, this 5 would count as one more parameter digit and
  // vanish.
  d.Feed("5", out);
  EXPECT_EQ(Hex({'5'}), Hex(out));
}

// --- Text --------------------------------------------------------------------

TEST(KeyDecoder, Utf8TextBecomesCodePage437) {
  // Each character is decoded to its code point and then looked up in the code page: C3 9F is
  // U+00DF and gives 0xE1, the code that Greek beta shares. Characters without a place there give
  // no key and no substitute. In C3 followed by x, the x cannot continue the character, so the
  // lead byte is dropped and x is kept. The smiling face sits at 1 in the code page, which as a
  // key would be Ctrl-A.
  CheckRows({
      {"\xc3\x9f", {0xE1}, "ß"},
      {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x84\xc3\x96\xc3\x9c", {0x84, 0x94, 0x81, 0x8E, 0x99, 0x9A}, "umlauts"},
      {"\xc3\xa9\xc3\xb1\xc2\xa3\xc2\xb1\xc2\xb0", {0x82, 0xA4, 0x9C, 0xF1, 0xF8}, "é ñ £ ± °"},
      {"\xe2\x94\x80\xe2\x96\x88", {0xC4, 0xDB}, "line drawing and block"},
      {"\xce\xb2", {0xE1}, "Greek beta is the ß glyph"},
      {"\xe2\x82\xac\xf0\x9f\x98\x80x", {'x'}, "€ and emoji: not in code page 437"},
      {"\x80\xbf\xc0\x80\xff"
       "a",
       {'a'},
       "stray continuation, overlong and invalid bytes"},
      {"\xc3x\xe2\x94y", {'x', 'y'}, "a character cut short"},
      {"\xed\xa0\x80z", {'z'}, "a surrogate"},
      {"\xe2\x98\xba", {}, "☺: code page 437 has it only as a control code"},
  });
}

TEST(KeyDecoder, EightBitAltOption) {
  // With the option on, 0x80 is taken off a character from U+0080 to U+00FF and the rest is read
  // as the Alt key: 0xF7 gives 0x77, 'w', and 0xE4 gives 0x64, 'd'. For 0xDF the rest is 0x5F, an
  // underscore, which has no Alt code, so the character stays text.
  const KeyDecoderOptions eight{.eight_bit_alt = true};
  CheckRows(
      {
          {"\xc3\xb7\xc2\xb1\xc3\xb8\xc3\xad\xc2\xb0",
           {key::AltLetter('w'), key::AltDigit('1'), key::AltLetter('x'), key::AltLetter('m'),
            key::AltDigit('0')},
           "xterm's 8-bit Alt-W, Alt-1, Alt-X, Alt-M, Alt-0"},
          {"\xc3\x97", {key::AltLetter('W')}, "Alt-Shift-W"},
          {"\xc3\x9f\xc2\xa3", {0xE1, 0x9C}, "ß and £ have no Alt letter behind them: still text"},
          {"\xc3\xa4", {key::AltLetter('d')}, "the cost: ä reads as Alt-D"},
          {"\xce\xb2", {0xE1}, "characters above U+00FF are text"},
      },
      eight);
  // The same bytes as the first key above, this time with the default options.
  CheckRows({{"\xc3\xb7", {0xF6}, "off by default: ÷ is text"}});
}

}  // namespace
