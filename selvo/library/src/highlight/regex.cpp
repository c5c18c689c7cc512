/*
 * Wraps Oniguruma for the highlighter, where a Regex stores its source when built and compiles it
 * at the first valid() or search(). A search writes group offsets into the caller's Match, takes
 * its retry limits from the caller's SearchBudget, and reports failure separately from a plain
 * mismatch. When an end pattern refers to the begin pattern's groups, has_backreferences detects
 * it, and substitute_backreferences builds the concrete pattern from the line and the Match of the
 * begin search.
 */
#include "regex.hpp"

// Keeps the library's `UChar` macro out of the files compiled after this one
// (ICU names its own type so); this file spells `OnigUChar`.
#define ONIG_ESCAPE_UCHAR_COLLISION
#include <oniguruma.h>

namespace selvo::library::highlight {
namespace {

// Backtracking steps one search may take; far beyond what any grammar
// needs on a line of sane length.
constexpr unsigned long kRetryLimit = 200000;

void initialize_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

// Steps over each backslash together with the character after it, so an escaped backslash followed
// by a G, as in \\G, does not count as the anchor.
bool scan_anchored(std::string_view source) {
  for (std::size_t i = 0; i + 1 < source.size(); ++i) {
    if (source[i] != '\\') continue;
    if (source[i + 1] == 'G') return true;
    ++i;
  }
  return false;
}

}  // namespace

Match::Match() : region_(onig_region_new()) {}
Match::~Match() { onig_region_free(region_, 1); }

std::size_t Match::groups() const { return static_cast<std::size_t>(region_->num_regs); }
std::size_t Match::start(std::size_t group) const {
  if (group >= groups() || region_->beg[group] < 0) return npos;
  return static_cast<std::size_t>(region_->beg[group]);
}
std::size_t Match::end(std::size_t group) const {
  if (group >= groups() || region_->end[group] < 0) return npos;
  return static_cast<std::size_t>(region_->end[group]);
}

SearchBudget::SearchBudget() : param_(onig_new_match_param()) {
  onig_initialize_match_param(param_);
  onig_set_retry_limit_in_match_of_match_param(param_, kRetryLimit);
  onig_set_retry_limit_in_search_of_match_param(param_, kRetryLimit);
}
SearchBudget::~SearchBudget() { onig_free_match_param(param_); }

// The scan reads source_, not the parameter, which has been moved from by then; this relies on
// source_ being declared before anchored_.
Regex::Regex(std::string source) : source_(std::move(source)), anchored_(scan_anchored(source_)) {}

Regex::~Regex() {
  if (compiled_) onig_free(compiled_);
}

void Regex::compile() const {
  std::call_once(once_, [this] {
    initialize_once();
    OnigErrorInfo info;
    const auto* begin = reinterpret_cast<const OnigUChar*>(source_.data());
    regex_t* out = nullptr;
    // A pattern that does not compile leaves compiled_ null, and the spent once_ flag means it is
    // not tried again; valid() then returns false and search() returns NotFound.
    if (onig_new(&out, begin, begin + source_.size(), ONIG_OPTION_CAPTURE_GROUP,
                 ONIG_ENCODING_UTF8, ONIG_SYNTAX_ONIGURUMA, &info) == ONIG_NORMAL) {
      compiled_ = out;
    }
  });
}

bool Regex::valid() const {
  compile();
  return compiled_ != nullptr;
}

SearchResult Regex::search(std::string_view text, std::size_t from, Match& match,
                           SearchBudget& budget, bool allow_g, bool allow_a) const {
  compile();
  if (!compiled_) return SearchResult::NotFound;
  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  const OnigOptionType options = (allow_g ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_POSITION) |
                                 (allow_a ? ONIG_OPTION_NONE : ONIG_OPTION_NOT_BEGIN_STRING);
  // The subject starts at the beginning of the text and not at `from`, so lookbehind can see the
  // characters before the search position.
  const int found = onig_search_with_param(compiled_, begin, end, begin + from, end, match.region_,
                                           options, budget.param_);
  if (found >= 0) return SearchResult::Found;
  if (found == ONIG_MISMATCH) return SearchResult::NotFound;
  // Other negative codes, such as an exceeded retry limit, end here.
  return SearchResult::Failed;
}

bool has_backreferences(std::string_view pattern) {
  for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '\\') continue;
    if (pattern[i + 1] >= '0' && pattern[i + 1] <= '9') return true;
    ++i;
  }
  return false;
}

// `line` must be the text `match` was filled from, since the offsets index into it. With group 1
// holding "a.b", the pattern ^\1$ becomes ^a\.b$. Other escapes are copied as they stand, and \0
// inserts the whole match.
std::string substitute_backreferences(std::string_view pattern, std::string_view line,
                                      const Match& match) {
  std::string out;
  out.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '\\' || i + 1 == pattern.size()) {
      out += c;
      continue;
    }
    const char next = pattern[i + 1];
    ++i;
    if (next < '0' || next > '9') {
      out += c;
      out += next;
      continue;
    }
    const std::size_t group = static_cast<std::size_t>(next - '0');
    const std::size_t start = match.start(group);
    const std::size_t stop = match.end(group);
    if (start == Match::npos || stop == Match::npos) continue;
    for (char captured : line.substr(start, stop - start)) {
      const bool plain = (captured >= '0' && captured <= '9') ||
                         (captured >= 'a' && captured <= 'z') ||
                         (captured >= 'A' && captured <= 'Z') || captured == '_' ||
                         static_cast<unsigned char>(captured) >= 0x80;
      // Bytes from 0x80 up count as plain, so no backslash lands inside a multibyte UTF-8
      // character.
      if (!plain) out += '\\';
      out += captured;
    }
  }
  return out;
}

}  // namespace selvo::library::highlight
