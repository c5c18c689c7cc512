#pragma once
// Smart quotes: the quote characters of a language and region, custom
// quotes given in markup, and the small state machine that turns each
// straight quote mark of a paragraph into an opening or closing quote, an
// apostrophe or a prime.

#include <cstdint>
#include <optional>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// One pair of custom quotes; either may be longer than one character.
struct SmartQuoteSet {
  Str open;
  Str close;

  friend bool operator==(const SmartQuoteSet&, const SmartQuoteSet&) = default;
  friend void hash_into(utils::StableHasher& hasher, const SmartQuoteSet& set) {
    hash_into(hasher, set.open.view());
    hash_into(hasher, set.close.view());
  }
};

// Custom quotes for both kinds; an empty kind is `auto` (the language's).
struct SmartQuoteDict {
  std::optional<SmartQuoteSet> double_;
  std::optional<SmartQuoteSet> single;

  friend bool operator==(const SmartQuoteDict&, const SmartQuoteDict&) = default;
  friend void hash_into(utils::StableHasher& hasher, const SmartQuoteDict& dict) {
    hash_into(hasher, dict.double_);
    hash_into(hasher, dict.single);
  }
};

// An array of two strings, or a string of two grapheme clusters.
SELVO_DECLARE_TESTED_FROM_VALUE(SmartQuoteSet, v.is(Kind::Array) || v.is(Kind::Str) || v.is(Kind::Symbol));
// A dictionary with the keys "double" and "single" (each auto or a set), or
// a set for the double quotes alone.
SELVO_DECLARE_TESTED_FROM_VALUE(SmartQuoteDict, v.is(Kind::Dict) || v.is(Kind::Array) || v.is(Kind::Str) ||
                                                    v.is(Kind::Symbol));

// A dictionary: "double", then "single", each auto or an array of two
// strings.
Value into_value(const SmartQuoteDict& quotes);
inline Value field_value(const SmartQuoteDict& quotes) { return into_value(quotes); }

// The four quote texts in force. They view built-in constants or the custom
// quotes they were chosen with, which must outlive them.
struct SmartQuotes {
  std::string_view single_open;
  std::string_view single_close;
  std::string_view double_open;
  std::string_view double_close;

  // The quotes of the language and region (the alternative ones when asked
  // and the language has them), with each kind that `custom` gives
  // replaced.
  static SmartQuotes get(const SmartQuoteDict* custom, Lang lang, std::optional<Region> region, bool alternative);

  friend bool operator==(const SmartQuotes&, const SmartQuotes&) = default;
};

// The quotes open in one paragraph: a stack of up to 32 kinds in one word.
class SmartQuoter final {
 public:
  static constexpr std::uint8_t kMaxDepth = 32;

  // The text for a quote mark after the character `before` (none at the
  // start of the paragraph); opening and closing quotes change the stack.
  std::string_view quote(std::optional<char32_t> before, const SmartQuotes& quotes, bool double_mark);

  std::uint8_t depth() const { return depth_; }

 private:
  std::uint32_t kinds_ = 0;  // bit i: the i-th open quote is double
  std::uint8_t depth_ = 0;
};

}  // namespace selvo::library
