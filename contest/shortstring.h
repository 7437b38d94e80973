// Short strings: a length byte followed by N character bytes (code page 437),
// the text type of every record field and of most settings. Only the first
// length() characters are significant; the bytes behind them are whatever an
// earlier, longer value left there and are never read.
//
// The type is standard layout and trivially copyable, so records made of it are
// read from and written to files as plain bytes. A length byte above N, which
// only a damaged or foreign file can hold, is read as N: no reader ever looks
// past the N character bytes.
//
// Used from the foreground and, for reading only, from the keyer thread (the
// macros read the record on the entry line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255, "a short string holds 1..255 characters");

 public:
  static constexpr std::size_t kMaxLength = N;

  constexpr ShortString() = default;
  constexpr ShortString(std::string_view text) { assign(text); }  // NOLINT: implicit by design

  // Keeps the first N characters of a longer text. The bytes behind the new
  // length keep their old values, as in the file format.
  constexpr ShortString& operator=(std::string_view text) {
    assign(text);
    return *this;
  }
  constexpr void assign(std::string_view text) {
    const std::size_t n = text.size() < N ? text.size() : N;
    for (std::size_t i = 0; i < n; ++i) chars_[i] = text[i];
    length_ = static_cast<std::uint8_t>(n);
  }
  constexpr void clear() { length_ = 0; }

  constexpr std::size_t length() const { return length_ < N ? length_ : N; }
  constexpr bool empty() const { return length() == 0; }
  constexpr std::string_view view() const { return std::string_view(chars_, length()); }
  std::string str() const { return std::string(view()); }
  // 0-based; only significant characters (i < length()).
  constexpr char operator[](std::size_t i) const { return chars_[i]; }

  template <std::size_t M>
  constexpr bool operator==(const ShortString<M>& other) const {
    return view() == other.view();
  }
  constexpr bool operator==(std::string_view text) const { return view() == text; }

 private:
  std::uint8_t length_ = 0;
  char chars_[N] = {};
};

static_assert(sizeof(ShortString<14>) == 15 && alignof(ShortString<14>) == 1);
static_assert(std::is_standard_layout_v<ShortString<4>> && std::is_trivially_copyable_v<ShortString<4>>);
