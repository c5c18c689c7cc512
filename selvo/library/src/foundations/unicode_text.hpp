#pragma once
// Walking valid UTF-8 text by extended grapheme clusters (the platform's
// Unicode segmentation).

#include <cstddef>
#include <string_view>

namespace selvo::library::detail {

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
