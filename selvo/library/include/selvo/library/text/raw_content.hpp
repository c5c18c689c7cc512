#pragma once
// The text of a raw element: one string given by a document, or the lines
// of code written in markup, each with the span of its source text.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class RawContent final {
 public:
  struct Line {
    Str text;
    Span span = Span::detached();
  };

  // The empty text.
  RawContent() = default;
  explicit RawContent(Str text) : inner_(std::move(text)) {}
  explicit RawContent(std::vector<Line> lines) : inner_(std::move(lines)) {}

  // The text itself, or the lines joined with one line feed between them.
  Str get() const;
  const Str* text() const { return std::get_if<Str>(&inner_); }
  const std::vector<Line>* lines() const { return std::get_if<std::vector<Line>>(&inner_); }

  // Spans are not compared: two lines of markup equal the string that
  // joins them.
  friend bool operator==(const RawContent& a, const RawContent& b);
  // Spans are hashed: a cached result built from these lines carries them.
  friend void hash_into(utils::StableHasher& hasher, const RawContent& content);

 private:
  std::variant<Str, std::vector<Line>> inner_;
};

// The field reads back as the joined text.
Value into_value(const RawContent& content);

// A string, or a symbol taken as its text; the error names string only.
SELVO_DECLARE_FROM_VALUE(RawContent);

}  // namespace selvo::library
