#pragma once
// Reading and writing UTF-8, with one policy for ill-formed input everywhere:
// each maximal subpart of an ill-formed sequence (the longest run of bytes
// that could still begin a well-formed sequence, or a single byte when none
// can) decodes as one U+FFFD of its own length. So decoding never stops,
// every byte belongs to exactly one character, a byte that cannot continue a
// sequence always starts one, and slices taken at character boundaries
// concatenate back to the input.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace selvo::utils::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

struct Decoded {
  char32_t c;
  std::uint8_t len;  // bytes consumed, 1 to 4
};

namespace detail {
// The character at `s` whose lead byte is at least 0x80, with `available`
// (>= 1) bytes readable.
Decoded decode_multibyte(const unsigned char* s, std::size_t available) noexcept;
std::size_t prev_boundary_multibyte(std::string_view text, std::size_t pos) noexcept;
}  // namespace detail

constexpr bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The character starting at `pos` (< text.size()).
inline Decoded decode(std::string_view text, std::size_t pos) {
  const auto byte = static_cast<unsigned char>(text[pos]);
  if (byte < 0x80) return {byte, 1};
  return detail::decode_multibyte(reinterpret_cast<const unsigned char*>(text.data()) + pos,
                                  text.size() - pos);
}

// The character starting at `pos` (< text.size()); `pos` moves past it.
inline char32_t next(std::string_view text, std::size_t& pos) {
  const Decoded d = decode(text, pos);
  pos += d.len;
  return d.c;
}

// Whether `d`, decoded at `pos`, replaces an ill-formed sequence rather than
// being a literal U+FFFD (the only well-formed way to decode to U+FFFD is its
// three bytes EF BF BD; an ill-formed run of three has a four-byte lead).
inline bool is_ill_formed(std::string_view text, std::size_t pos, Decoded d) {
  return d.c == kReplacement && !(d.len == 3 && static_cast<unsigned char>(text[pos]) == 0xEF);
}

// Whether `d`, decoded at `pos`, is a well-formed sequence cut short by the
// end of the text (more bytes could still complete it).
inline bool is_cut_short(std::string_view text, std::size_t pos, Decoded d) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  return pos + d.len == text.size() && lead >= 0xC2 && lead <= 0xF4 && is_ill_formed(text, pos, d);
}

// The start of the character that ends at `pos` (0 < pos <= text.size(),
// `pos` on a boundary).
inline std::size_t prev_boundary(std::string_view text, std::size_t pos) {
  if (static_cast<unsigned char>(text[pos - 1]) < 0x80) return pos - 1;
  return detail::prev_boundary_multibyte(text, pos);
}

// The character that ends at `pos` (0 < pos <= text.size(), on a boundary).
inline Decoded decode_before(std::string_view text, std::size_t pos) {
  return decode(text, prev_boundary(text, pos));
}

// The largest character boundary at or before `pos`, which is clamped to the
// text's length first.
std::size_t floor_boundary(std::string_view text, std::size_t pos) noexcept;

// Whether a character starts or the text ends at `pos`.
inline bool is_boundary(std::string_view text, std::size_t pos) {
  return pos >= text.size() || !is_continuation(text[pos]) || floor_boundary(text, pos) == pos;
}

// The length of the longest well-formed prefix of the text.
std::size_t valid_prefix(std::string_view text) noexcept;

// Whether the whole text is well-formed.
inline bool is_valid(std::string_view text) { return valid_prefix(text) == text.size(); }

// The number of characters in the text.
std::size_t count(std::string_view text) noexcept;

// The text with every ill-formed sequence replaced by U+FFFD.
std::string to_valid(std::string_view text);

// Byte length of the encoding of a scalar value.
constexpr std::size_t encoded_len(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

// Appends the UTF-8 form of `c`, which must be a scalar value (at most
// U+10FFFF and not a surrogate).
void append(std::string& out, char32_t c);

// The UTF-8 form of `c` alone.
inline std::string encode(char32_t c) {
  std::string out;
  append(out, c);
  return out;
}

// The characters of a text in order, each with its byte offset:
// `for (auto it = chars(text).begin(); ...)` or a range-for over the
// characters alone.
class Chars final {
 public:
  class iterator final {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = char32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = char32_t;

    iterator() = default;
    iterator(std::string_view text, std::size_t pos) : text_(text), pos_(pos) { load(); }

    char32_t operator*() const { return current_.c; }
    // The byte offset and length of the current character.
    std::size_t offset() const { return pos_; }
    std::size_t size() const { return current_.len; }

    iterator& operator++() {
      pos_ += current_.len;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.pos_ == b.pos_; }

   private:
    void load() {
      if (pos_ < text_.size()) current_ = decode(text_, pos_);
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    Decoded current_{0, 0};
  };

  explicit Chars(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

inline Chars chars(std::string_view text) { return Chars(text); }

}  // namespace selvo::utils::utf8
