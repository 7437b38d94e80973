// The terminal key decoder: bytes from the terminal in, DOS key codes out.
//
// Called by the terminal backend (foreground) with whatever read() returned,
// and by tests with recorded terminal bytes. It owns no state but the
// decoder object's few kept bytes.
//
// One key is one unit of bytes:
//   - a plain byte: a character, a Ctrl-letter (1..26), Backspace (7Fh or 8);
//   - a UTF-8 character, converted to code page 437 (dropped when it has none);
//   - ESC [ params intermediates final (CSI) or ESC O params final (SS3), read
//     whole; a sequence the tables below do not know is dropped whole;
//   - ESC [ [ A .. E, the Linux console's F1..F5.
// Esc in front of a unit is a prefix: Esc + letter or digit = Alt of it, Esc +
// Enter = Ctrl-Enter, Esc + a sequence = the key with Alt, Esc Esc + a sequence
// = the key with Ctrl. The prefixes are how terminals send Alt, and the way
// round keys a desktop or terminal keeps for itself. Esc before anything else
// is just Esc, and a lone Esc waits for Timeout().
//
// Modifiers DOS has no code for are folded to the nearest key: the BIOS
// order Alt, then Ctrl, then Shift decides for the function keys; for the
// cursor block Alt counts as Ctrl (Alt-PgUp = Ctrl-PgUp) and Shift is dropped
// (Shift-PgUp = PgUp, Shift-Ins = Ins).
#include "platform/keydecoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"

namespace {

using key::Code;

constexpr char kEscByte = '\x1b';
// Longest CSI or SS3 sequence kept, counted from its ESC; a longer one is
// swallowed up to its final byte and dropped.
constexpr std::size_t kMaxSequence = 32;
// Esc = Alt, Esc Esc = Ctrl; Escs before those stand for themselves.
constexpr std::size_t kMaxPrefixes = 2;

// Modifier bits, as in xterm's parameter (1 + bits); Meta (8) counts as Alt.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;

// clang-format off
enum class Key : std::uint8_t {
  kNone,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kHome, kEnd, kPgUp, kPgDn, kUp, kDown, kLeft, kRight, kIns, kDel,
  kBackTab,  // Shift-Tab
  kKpEnter,  // the keypad's Enter in application mode
};
// clang-format on

constexpr bool IsFunctionKey(Key k) { return k >= Key::kF1 && k <= Key::kF12; }
constexpr int FunctionNumber(Key k) { return static_cast<int>(k) - static_cast<int>(Key::kF1) + 1; }
constexpr Key FunctionKey(int n) { return static_cast<Key>(static_cast<int>(Key::kF1) + n - 1); }

static_assert(FunctionNumber(Key::kF12) == 12 && FunctionKey(8) == Key::kF8);

// CSI n ~ (VT220 numbering; 25..34 are how the console, rxvt and PuTTY send
// Shift-F3..F10, the Fn + 10 strings).
struct NumberKey {
  std::uint16_t number;
  Key key;
  unsigned mods;
};
constexpr NumberKey kTildeKeys[] = {
    {1, Key::kHome, 0},     {2, Key::kIns, 0},      {3, Key::kDel, 0},      {4, Key::kEnd, 0},
    {5, Key::kPgUp, 0},     {6, Key::kPgDn, 0},     {7, Key::kHome, 0},     {8, Key::kEnd, 0},
    {11, Key::kF1, 0},      {12, Key::kF2, 0},      {13, Key::kF3, 0},      {14, Key::kF4, 0},
    {15, Key::kF5, 0},      {17, Key::kF6, 0},      {18, Key::kF7, 0},      {19, Key::kF8, 0},
    {20, Key::kF9, 0},      {21, Key::kF10, 0},     {23, Key::kF11, 0},     {24, Key::kF12, 0},
    {25, Key::kF3, kShift}, {26, Key::kF4, kShift}, {28, Key::kF5, kShift}, {29, Key::kF6, kShift},
    {31, Key::kF7, kShift}, {32, Key::kF8, kShift}, {33, Key::kF9, kShift}, {34, Key::kF10, kShift},
};

// CSI [1;m] final and SS3 [m] final.
struct FinalKey {
  char final;
  Key key;
};
constexpr FinalKey kCsiFinals[] = {
    {'A', Key::kUp},   {'B', Key::kDown}, {'C', Key::kRight},   {'D', Key::kLeft},
    {'H', Key::kHome}, {'F', Key::kEnd},  {'P', Key::kF1},      {'Q', Key::kF2},
    {'R', Key::kF3},   {'S', Key::kF4},   {'Z', Key::kBackTab},
};
constexpr FinalKey kSs3Finals[] = {
    {'A', Key::kUp},   {'B', Key::kDown}, {'C', Key::kRight},   {'D', Key::kLeft},
    {'H', Key::kHome}, {'F', Key::kEnd},  {'P', Key::kF1},      {'Q', Key::kF2},
    {'R', Key::kF3},   {'S', Key::kF4},   {'M', Key::kKpEnter},
};
// The Linux console's ESC [ [ A .. E.
constexpr FinalKey kConsoleFinals[] = {
    {'A', Key::kF1}, {'B', Key::kF2}, {'C', Key::kF3}, {'D', Key::kF4}, {'E', Key::kF5},
};

// Keypad keys in application mode (SS3 final): the character they stand for.
struct KeypadChar {
  char final;
  char text;
};
constexpr KeypadChar kKeypadChars[] = {
    {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'}, {'o', '/'},
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'X', '='},
};

// The cursor block: its plain code, and the code with Ctrl (or Alt).
struct CursorCodes {
  Key key;
  Code plain;
  Code ctrl;
};
constexpr CursorCodes kCursorCodes[] = {
    {Key::kHome, key::kHome, key::kCtrlHome}, {Key::kEnd, key::kEnd, key::kCtrlEnd},
    {Key::kPgUp, key::kPgUp, key::kCtrlPgUp}, {Key::kPgDn, key::kPgDn, key::kCtrlPgDn},
    {Key::kLeft, key::kLeft, key::kCtrlLeft}, {Key::kRight, key::kRight, key::kCtrlRight},
    {Key::kUp, key::kUp, key::kCtrlUp},       {Key::kDown, key::kDown, key::kCtrlDown},
    {Key::kIns, key::kIns, key::kCtrlIns},    {Key::kDel, key::kDel, key::kCtrlDel},
};

// Letters typed in their Greek form that code page 437 shows with its own glyph.
struct Alias {
  char32_t ch;
  std::uint8_t byte;
};
constexpr Alias kCp437Aliases[] = {{0x03B2, 0xE1}, {0x03BC, 0xE6}, {0x2126, 0xEA}};

template <typename Entry, std::size_t N, typename K>
constexpr const Entry* Find(const Entry (&table)[N], K wanted, K Entry::*field) {
  for (const Entry& e : table) {
    if (e.*field == wanted) return &e;
  }
  return nullptr;
}

// --- Codes -------------------------------------------------------------------

bool IsLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }

// A byte on its own: characters as they are; the two Backspaces are 8; NUL is Ctrl-@.
Code PlainByte(unsigned char b) {
  if (b == 0) return key::kCtrlAt;
  if (b == 0x7F) return key::kBackspace;
  return b;
}

// What Esc (or 8-bit Alt) before a character makes of it; 0 when DOS has no Alt for it.
Code AltOf(char32_t c) {
  if (IsLetter(c)) return key::AltLetter(static_cast<char>(c));
  if (IsDigit(c)) return key::AltDigit(static_cast<char>(c));
  if (c == '\r' || c == '\n') return key::kCtrlEnter;  // Alt-Enter, the way round a lost Ctrl-Enter
  return 0;
}

// A character above ASCII in code page 437; 0 when it has none.
Code Cp437Of(char32_t ch) {
  if (const int byte = cp437::FromUnicode(ch); byte >= 0x80) return static_cast<Code>(byte);
  const Alias* a = Find(kCp437Aliases, ch, &Alias::ch);
  return a != nullptr ? a->byte : 0;
}

// A typed character (UTF-8 text).
Code TextCode(char32_t ch, const KeyDecoderOptions& options) {
  if (options.eight_bit_alt && ch >= 0xA0 && ch <= 0xFF) {
    // xterm's Alt sets bit 7 of the character; only letters and digits have an Alt code.
    if (const Code alt = AltOf(ch - 0x80); alt != 0 && alt != key::kCtrlEnter) return alt;
  }
  if (ch < 0x80) return ch >= 0x20 && ch < 0x7F ? static_cast<Code>(ch) : 0;
  return Cp437Of(ch);
}

// A character key with modifiers, as CSI-u and xterm's modifyOtherKeys report it.
Code CharCode(char32_t ch, unsigned mods) {
  const bool alt = (mods & kAlt) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  if (ch == '\r') return alt || ctrl ? key::kCtrlEnter : key::kEnter;
  if (ch == '\t') return (mods & kShift) != 0 ? key::kShiftTab : key::kTab;
  if (ch == 0x7F || ch == 0x08) return key::kBackspace;
  if (ch < 0x20) return PlainByte(static_cast<unsigned char>(ch));
  if (IsLetter(ch)) {
    if (alt) return key::AltLetter(static_cast<char>(ch));
    if (ctrl) return key::Ctrl(static_cast<char>(ch));
    if ((mods & kShift) != 0 && ch >= 'a') return static_cast<Code>(ch - 32);
    return static_cast<Code>(ch);
  }
  if (IsDigit(ch) && alt) return key::AltDigit(static_cast<char>(ch));
  if (ch < 0x7F) return static_cast<Code>(ch);
  return Cp437Of(ch);
}

// A function, cursor or editing key with modifiers.
Code KeyCode(Key k, unsigned mods) {
  const bool alt = (mods & kAlt) != 0;
  const bool ctrl = (mods & kCtrl) != 0;
  if (IsFunctionKey(k)) {
    const int n = FunctionNumber(k);
    if (alt) return key::AltF(n);
    if (ctrl) return key::CtrlF(n);
    if ((mods & kShift) != 0) return key::ShiftF(n);
    return key::F(n);
  }
  if (k == Key::kBackTab) return key::kShiftTab;
  if (k == Key::kKpEnter) return alt || ctrl ? key::kCtrlEnter : key::kEnter;
  const CursorCodes* c = Find(kCursorCodes, k, &CursorCodes::key);
  if (c == nullptr) return 0;
  return alt || ctrl ? c->ctrl : c->plain;
}

// xterm's modifier parameter (1 + bits) as our bits.
unsigned ModsOf(std::uint32_t param) {
  if (param < 2) return 0;
  const unsigned bits = param - 1;
  return (bits & (kShift | kAlt | kCtrl)) | ((bits & 8) != 0 ? kAlt : 0);
}

unsigned PrefixMods(std::size_t prefixes) { return prefixes == 0 ? 0 : prefixes == 1 ? kAlt : kCtrl; }

// --- Sequences ---------------------------------------------------------------

// What one CSI or SS3 sequence stands for.
struct Event {
  Key key = Key::kNone;  // a function, cursor or editing key
  char32_t ch = 0;       // or a character key (when key is kNone)
  unsigned mods = 0;
};

struct Sequence {
  enum Status { kNeedMore, kOverflow, kNotSequence, kDone } status;
  std::size_t used = 0;  // bytes from the ESC; for kDone and kOverflow
  Event event{};         // for kDone; neither key nor ch when unknown
};

struct Params {
  std::array<std::uint32_t, 4> value{};
  std::size_t count = 0;  // parameters given (an empty one counts)
  bool foreign = false;   // private marker or intermediate: a report, not a key
};

constexpr bool IsParamByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool IsIntermediate(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool IsFinal(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

void AddParamByte(unsigned char c, Params& p, bool& in_sub) {
  if (p.count == 0) p.count = 1;
  if (c == ';') {
    ++p.count;
    in_sub = false;
  } else if (c == ':') {
    in_sub = true;  // kitty's sub-parameters: only the main value matters
  } else if (c >= '<') {
    p.foreign = true;
  } else if (!in_sub && p.count <= p.value.size()) {
    std::uint32_t& v = p.value[p.count - 1];
    v = std::min<std::uint32_t>(v * 10 + (c - '0'), 1000000);
  }
}

// Reads parameter (and, for CSI, intermediate) bytes from s[i] up to the final
// byte. Returns kDone with used = one past the final, kDone with used = i when
// a byte that belongs to no sequence cut it short (unknown), or kNeedMore /
// kOverflow.
Sequence ReadBody(std::string_view s, std::size_t i, bool allow_intermediates, Params& p, char& final) {
  bool in_sub = false;
  for (;; ++i) {
    if (i >= kMaxSequence) return {Sequence::kOverflow, i};
    if (i >= s.size()) return {Sequence::kNeedMore};
    const auto c = static_cast<unsigned char>(s[i]);
    if (IsParamByte(c)) {
      AddParamByte(c, p, in_sub);
    } else if (allow_intermediates && IsIntermediate(c)) {
      p.foreign = true;
    } else if (IsFinal(c)) {
      final = static_cast<char>(c);
      return {Sequence::kDone, i + 1};
    } else {
      return {Sequence::kDone, i};  // cut short: dropped, the byte is read anew
    }
  }
}

Event CsiEvent(const Params& p, char final) {
  if (p.foreign) return {};
  if (final == '~') {
    if (p.value[0] == 27 && p.count >= 3) return {Key::kNone, p.value[2], ModsOf(p.value[1])};
    const NumberKey* n =
        Find(kTildeKeys, static_cast<std::uint16_t>(std::min<std::uint32_t>(p.value[0], 0xFFFF)),
             &NumberKey::number);
    if (n == nullptr) return {};
    return {n->key, 0, n->mods | ModsOf(p.value[1])};
  }
  if (final == 'u') return {Key::kNone, p.value[0], ModsOf(p.value[1])};
  const FinalKey* f = Find(kCsiFinals, final, &FinalKey::final);
  if (f == nullptr) return {};
  return {f->key, 0, ModsOf(p.value[1])};
}

Event Ss3Event(const Params& p, char final) {
  if (p.foreign) return {};
  // Konsole puts the modifier straight after the O (ESC O 5 P).
  const unsigned mods = ModsOf(p.count >= 2 ? p.value[1] : p.value[0]);
  if (const FinalKey* f = Find(kSs3Finals, final, &FinalKey::final)) return {f->key, 0, mods};
  if (const KeypadChar* k = Find(kKeypadChars, final, &KeypadChar::final))
    return {Key::kNone, char32_t(k->text), 0};
  return {};
}

// s begins with ESC [ or ESC O.
Sequence ParseSequence(std::string_view s) {
  if (s.size() < 3) return {Sequence::kNeedMore};
  Params p;
  char final = 0;
  if (s[1] == 'O') {
    if (!IsParamByte(s[2]) && !IsFinal(s[2])) return {Sequence::kNotSequence};
    Sequence q = ReadBody(s, 2, false, p, final);
    if (q.status == Sequence::kDone && final != 0) q.event = Ss3Event(p, final);
    return q;
  }
  if (s[2] == '[') {  // the Linux console's F1..F5
    if (s.size() < 4) return {Sequence::kNeedMore};
    const FinalKey* f = Find(kConsoleFinals, s[3], &FinalKey::final);
    if (f != nullptr) return {Sequence::kDone, 4, {f->key}};
    return {Sequence::kDone, IsFinal(s[3]) ? 4u : 3u};
  }
  Sequence q = ReadBody(s, 2, true, p, final);
  if (q.status == Sequence::kDone && final != 0) q.event = CsiEvent(p, final);
  return q;
}

// --- Units -------------------------------------------------------------------

// The result of decoding one unit at the front of the kept bytes.
struct Step {
  std::size_t used = 0;  // 0: the unit is not complete yet
  bool discard = false;  // an over-long sequence: swallow the rest of it
};

void PushEscs(std::size_t n, std::vector<Code>& out) { out.insert(out.end(), n, key::kEsc); }

Step DecodeEsc(std::string_view s, std::vector<Code>& out) {
  std::size_t escs = 0;
  while (escs < s.size() && s[escs] == kEscByte) ++escs;
  if (escs > kMaxPrefixes + 1) {  // more Escs than prefixes: the first is a plain Esc
    out.push_back(key::kEsc);
    return {1};
  }
  if (escs == s.size()) return {};
  const std::size_t prefixes = escs - 1;
  const auto next = static_cast<unsigned char>(s[escs]);
  if (next == '[' || next == 'O') {
    const Sequence q = ParseSequence(s.substr(prefixes));
    if (q.status == Sequence::kNeedMore) return {};
    if (q.status == Sequence::kOverflow) {
      PushEscs(prefixes, out);
      return {prefixes + q.used, true};
    }
    if (q.status == Sequence::kDone) {
      const unsigned mods = q.event.mods | PrefixMods(prefixes);
      Code c = 0;
      if (q.event.key != Key::kNone) {
        c = KeyCode(q.event.key, mods);
      } else if (q.event.ch != 0) {
        c = CharCode(q.event.ch, mods);
      }
      if (c == 0) {
        PushEscs(prefixes, out);  // an unknown sequence keeps the Escs typed before it
      } else {
        out.push_back(c);
      }
      return {prefixes + q.used};
    }
  }
  if (const Code alt = AltOf(next); alt != 0) {
    PushEscs(escs - 1, out);
    out.push_back(alt);
    return {escs + 1};
  }
  PushEscs(escs, out);  // Esc before a key that has no Alt form: both keys
  return {escs};
}

// Length of the UTF-8 character that byte b starts; 0 when it starts none.
std::size_t Utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

Step DecodeUtf8(std::string_view s, const KeyDecoderOptions& options, std::vector<Code>& out) {
  const auto lead = static_cast<unsigned char>(s[0]);
  const std::size_t length = Utf8Length(lead);
  if (length == 0) return {1};  // a stray byte: dropped
  // The second byte's range excludes overlong forms and surrogates.
  const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  char32_t ch = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {};
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return {i};  // broken: dropped
    ch = (ch << 6) | (c & 0x3F);
  }
  if (const Code code = TextCode(ch, options); code != 0) out.push_back(code);
  return {length};
}

Step DecodeUnit(std::string_view s, const KeyDecoderOptions& options, std::vector<Code>& out) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == kEscByte) return DecodeEsc(s, out);
  if (b < 0x80) {
    out.push_back(PlainByte(b));
    return {1};
  }
  return DecodeUtf8(s, options, out);
}

// While discarding an over-long sequence: whether byte c is still part of it.
bool SwallowedByDiscard(unsigned char c, bool& done) {
  if (IsParamByte(c) || IsIntermediate(c)) return true;
  done = true;
  return IsFinal(c);
}

// --- The Ctrl-A prefix -------------------------------------------------------

constexpr Code kCtrlA = 1;
constexpr int kMaxCtrlAPrefixes = 3;  // Alt, Ctrl, Shift

// The function key number (1..12) of a plain F-key code, else 0.
int PlainFunctionNumber(Code c) {
  for (int n = 1; n <= 12; ++n)
    if (c == key::F(n)) return n;
  return 0;
}

// A decoded key as it becomes with the prefix's modifier; unchanged when DOS
// has no such combination.
Code WithPrefix(Code c, int prefixes) {
  const unsigned mods = prefixes == 1 ? kAlt : prefixes == 2 ? kCtrl : kShift;
  if (const int n = PlainFunctionNumber(c); n != 0) return KeyCode(FunctionKey(n), mods);
  if (c == key::kEnter || c == key::kCtrlEnter) return mods == kShift ? c : key::kCtrlEnter;
  if (mods == kShift) return c;
  for (const CursorCodes& cc : kCursorCodes)
    if (c == cc.plain) return cc.ctrl;
  if (c < 0x80 && (IsLetter(c) || IsDigit(c))) {
    if (mods == kAlt) return AltOf(c);
    if (IsLetter(c)) return key::Ctrl(static_cast<char>(c));
  }
  return c;
}

}  // namespace

KeyDecoder::KeyDecoder(KeyDecoderOptions options) : options_(options) {}

void KeyDecoder::Feed(std::string_view bytes, std::vector<key::Code>& out) {
  std::vector<key::Code> keys;
  Decode(bytes, keys);
  ApplyCtrlAPrefix(keys, out);
}

void KeyDecoder::ApplyCtrlAPrefix(const std::vector<key::Code>& keys, std::vector<key::Code>& out) {
  for (const key::Code c : keys) {
    if (c == kCtrlA) {
      ctrl_a_prefixes_ = ctrl_a_prefixes_ >= kMaxCtrlAPrefixes ? 0 : ctrl_a_prefixes_ + 1;
      continue;
    }
    if (ctrl_a_prefixes_ == 0) {
      out.push_back(c);
      continue;
    }
    const int prefixes = ctrl_a_prefixes_;
    ctrl_a_prefixes_ = 0;
    if (c == key::kEsc) continue;  // Esc cancels the prefix
    out.push_back(WithPrefix(c, prefixes));
  }
}

void KeyDecoder::Decode(std::string_view bytes, std::vector<key::Code>& out) {
  pending_.append(bytes);
  const std::string_view all(pending_);
  std::size_t pos = 0;
  while (pos < all.size()) {
    if (discarding_) {
      bool done = false;
      if (SwallowedByDiscard(static_cast<unsigned char>(all[pos]), done)) ++pos;
      if (done) discarding_ = false;
      continue;
    }
    const Step step = DecodeUnit(all.substr(pos), options_, out);
    if (step.used == 0) break;
    pos += step.used;
    discarding_ = step.discard;
  }
  pending_.erase(0, pos);
}

void KeyDecoder::Timeout(std::vector<key::Code>& out) {
  std::vector<key::Code> keys;
  TimeoutKeys(keys);
  ApplyCtrlAPrefix(keys, out);
}

void KeyDecoder::TimeoutKeys(std::vector<key::Code>& out) {
  discarding_ = false;  // the rest of a swallowed sequence never came
  const std::string_view kept(pending_);
  std::size_t escs = 0;
  while (escs < kept.size() && kept[escs] == kEscByte) ++escs;
  const std::string_view rest = kept.substr(escs);
  if (rest.empty()) {
    PushEscs(escs, out);  // Esc, or Esc Esc typed fast
  } else if (escs > 0 && rest == "O") {
    PushEscs(escs - 1, out);
    out.push_back(key::AltLetter('O'));
  } else if (escs > 0 && rest == "[") {
    PushEscs(escs, out);
    out.push_back('[');
  } else if (escs > 0) {
    PushEscs(escs - 1, out);  // an unfinished sequence is dropped, the Escs before it are not
  }
  // An unfinished UTF-8 character is dropped.
  pending_.clear();
}

bool KeyDecoder::Pending() const { return !pending_.empty() || discarding_; }
