#pragma once
// Regular expressions of the language (type `regex`): a compiled pattern
// shared by reference count, held in values as a dynamic object. Matching
// runs in time linear in the text, since patterns come from documents.
// Equality and hashing go by the pattern text alone.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

// The byte range of a match or of a capture group.
struct MatchSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const MatchSpan&, const MatchSpan&) = default;
};

// Group 0 (the whole match) and then every capture group; a group that took
// no part in the match is absent.
using RegexCaptures = std::vector<std::optional<MatchSpan>>;

class Regex final {
 public:
  // The record of the type `regex`.
  static const TypeRecord& type_record();
  static Type type() { return Type(type_record()); }

  // Compiles with the engine's default syntax; on failure the engine's own
  // description of the error.
  static MessageResult<Regex> compile(std::string_view pattern);

  // A pattern that matches exactly `text`: every character with a meaning
  // in the syntax escaped.
  static std::string escape(std::string_view text);

  std::string_view pattern() const;
  // The number of capture groups, the whole match not counted.
  std::size_t group_count() const;

  // Whether the expression matches anywhere in `text`.
  bool is_match(std::string_view text) const;
  // The leftmost-first match that starts at or after `from`, searched in the
  // whole text (so anchors and word boundaries see the text before `from`).
  std::optional<MatchSpan> find_at(std::string_view text, std::size_t from) const;
  // The same with the spans of every group.
  std::optional<RegexCaptures> captures_at(std::string_view text, std::size_t from) const;
  // The successive non-overlapping matches with their groups, left to right.
  // An empty match is not reported where the previous match ended, so the
  // walk always advances. Each search starts past the last match, and past
  // a whole code point after an empty one, so the walk takes one search per
  // match and one per empty match passed over.
  std::vector<RegexCaptures> all_captures(std::string_view text) const;

  // "regex(" with the pattern as a string literal and ")".
  std::string repr() const;

  Value into_value() const;
  // The regular expression held by a dynamic value, sharing its compiled
  // form; none for any other value.
  static std::optional<Regex> from_value(const Value& value);

  friend bool operator==(const Regex& a, const Regex& b) { return a.pattern() == b.pattern(); }

  struct Compiled;

 private:
  explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

SELVO_DECLARE_FROM_VALUE(Regex);

}  // namespace selvo::library
