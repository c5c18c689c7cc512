#pragma once
// Walking valid UTF-8 text by code points and by extended grapheme
// clusters (the platform's Unicode segmentation).

#include <cstddef>
#include <string_view>

namespace selvo::library::detail {

// The byte length of the sequence whose lead byte is `lead`.
inline std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
}

// Whether `pos` lies on a character boundary of `text`.
inline bool is_char_boundary(std::string_view text, std::size_t pos) {
  return pos == 0 || pos >= text.size() || (static_cast<unsigned char>(text[pos]) & 0xC0) != 0x80;
}

// Decodes the code point at `pos` and advances `pos` past it.
char32_t decode_at(std::string_view text, std::size_t& pos);
// Decodes the code point that ends at `end` and moves `end` to its start.
char32_t decode_before(std::string_view text, std::size_t& end);

bool is_white_space(char32_t c);

// The grapheme clusters of one text. Holds the calling thread's break
// iterator while alive, so at most one may exist per thread at a time.
class Graphemes final {
 public:
  explicit Graphemes(std::string_view text);
  ~Graphemes();
  Graphemes(const Graphemes&) = delete;
  Graphemes& operator=(const Graphemes&) = delete;

  // The end of the cluster that starts at the boundary `pos` (< size).
  std::size_t next_end(std::size_t pos);
  // The start of the cluster that ends at the boundary `pos` (> 0).
  std::size_t previous_start(std::size_t pos);

 private:
  std::string_view text_;
  void* text_handle_ = nullptr;
};

}  // namespace selvo::library::detail
