#pragma once
// Extended grapheme clusters of UTF-8 text, by the rules of Unicode 15.1
// (UAX #29, GB1 to GB999), including the rule that keeps Indic conjuncts
// (consonant, virama, consonant) in one cluster. The engine segments every
// text through this one implementation, so that string methods, loops and
// layout agree on what a cluster is.
//
// Ill-formed UTF-8: each ill-formed sequence, as utf8.hpp decodes it (one
// U+FFFD per maximal subpart, which is a single byte unless a valid lead
// byte is cut short), is a cluster of its own; nothing joins it, not even a
// combining mark after it. So cluster boundaries are always character
// boundaries and every byte lies in exactly one cluster.
//
// Costs: a table lookup and a few bytes of state per character; nothing is
// allocated.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace selvo::utils::grapheme {

// The end of the first cluster of the text from `pos` on (`pos` < size, on a
// character boundary). The text before `pos` is not looked at.
std::size_t next_end(std::string_view text, std::size_t pos) noexcept;

// Whether a cluster boundary lies at `pos` (<= size, on a character
// boundary); the text's start and end are boundaries.
bool is_boundary(std::string_view text, std::size_t pos) noexcept;

// The greatest cluster boundary before `pos` (0 < pos <= size, on a
// character boundary).
std::size_t previous_start(std::string_view text, std::size_t pos) noexcept;

// The number of clusters.
std::size_t count(std::string_view text) noexcept;

// Whether the text is exactly one cluster (the empty text is not).
inline bool is_single_cluster(std::string_view text) {
  return !text.empty() && next_end(text, 0) == text.size();
}

namespace detail {
// The run of regional indicators last measured by a backward walk: counting
// the run anew for every pair would make a reverse walk over a long run of
// flags quadratic.
struct RegionalRun {
  std::size_t start = 1;
  std::size_t end = 0;
};
std::size_t previous_start(std::string_view text, std::size_t pos, RegionalRun& run) noexcept;
}  // namespace detail

// The clusters in order, as views into the text.
class Clusters final {
 public:
  class iterator final {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    iterator(std::string_view text, std::size_t pos)
        : text_(text), start_(pos), end_(pos < text.size() ? next_end(text, pos) : pos) {}

    std::string_view operator*() const { return text_.substr(start_, end_ - start_); }
    // The byte offset of the current cluster.
    std::size_t offset() const { return start_; }

    iterator& operator++() {
      start_ = end_;
      if (end_ < text_.size()) end_ = next_end(text_, end_);
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.start_ == b.start_; }

   private:
    std::string_view text_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
  };

  explicit Clusters(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, 0}; }
  iterator end() const { return {text_, text_.size()}; }

 private:
  std::string_view text_;
};

// The clusters from the last to the first, as views into the text.
class ReversedClusters final {
 public:
  class iterator final {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    iterator() = default;
    // The clusters that end at or before `pos` (a cluster boundary).
    iterator(std::string_view text, std::size_t pos) : text_(text), end_(pos) { load(); }

    std::string_view operator*() const { return text_.substr(start_, end_ - start_); }
    // The byte offset of the current cluster.
    std::size_t offset() const { return start_; }

    iterator& operator++() {
      end_ = start_;
      load();
      return *this;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.end_ == b.end_; }

   private:
    void load() { start_ = end_ > 0 ? detail::previous_start(text_, end_, run_) : 0; }

    std::string_view text_;
    std::size_t start_ = 0;
    std::size_t end_ = 0;
    detail::RegionalRun run_;
  };

  explicit ReversedClusters(std::string_view text) : text_(text) {}
  iterator begin() const { return {text_, text_.size()}; }
  iterator end() const { return {text_, 0}; }

 private:
  std::string_view text_;
};

inline Clusters clusters(std::string_view text) { return Clusters(text); }
inline ReversedClusters clusters_reversed(std::string_view text) { return ReversedClusters(text); }

}  // namespace selvo::utils::grapheme
