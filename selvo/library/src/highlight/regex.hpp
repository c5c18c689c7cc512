#pragma once
// Oniguruma patterns, compiled on first use and shared read-only between
// threads afterwards.
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

struct re_pattern_buffer;
struct re_registers;
struct OnigMatchParamStruct;

namespace selvo::library::highlight {

// The captures of the last successful search; offsets are byte positions
// in the searched line, or npos for a group that did not take part.
class Match final {
 public:
  Match();
  ~Match();
  Match(const Match&) = delete;
  Match& operator=(const Match&) = delete;

  // Trades captures with `other`, as cheap as swapping two pointers.
  void swap(Match& other) noexcept { std::swap(region_, other.region_); }

  std::size_t groups() const;
  std::size_t start(std::size_t group) const;
  std::size_t end(std::size_t group) const;
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  friend class Regex;
  re_registers* region_;
};

enum class SearchResult { Found, NotFound, Failed };

// Per-thread search limits: a pattern that backtracks past the limit fails
// instead of running for minutes on a hostile line.
class SearchBudget final {
 public:
  SearchBudget();
  ~SearchBudget();
  SearchBudget(const SearchBudget&) = delete;
  SearchBudget& operator=(const SearchBudget&) = delete;

 private:
  friend class Regex;
  OnigMatchParamStruct* param_;
};

class Regex final {
 public:
  explicit Regex(std::string source);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  const std::string& source() const { return source_; }
  // Whether the pattern anchors at the search start (\G), so an earlier
  // search's result cannot stand for a later start.
  bool anchored() const { return anchored_; }
  bool valid() const;

  // `allow_g`: whether \G may match at `from`; `allow_a`: whether \A may
  // match at the start of `text`. A grammar's \G means where the rule that
  // holds the pattern began, not wherever a search starts, and its \A the
  // start of the file, not of every line.
  SearchResult search(std::string_view text, std::size_t from, Match& match,
                      SearchBudget& budget, bool allow_g = true, bool allow_a = true) const;

 private:
  void compile() const;
  std::string source_;
  bool anchored_;
  mutable std::once_flag once_;
  mutable re_pattern_buffer* compiled_ = nullptr;
};

// Replaces \1 to \9 in an end pattern by the text the begin pattern
// captured, escaped so it matches literally.
std::string substitute_backreferences(std::string_view pattern, std::string_view line,
                                      const Match& match);
bool has_backreferences(std::string_view pattern);

}  // namespace selvo::library::highlight
