#pragma once
// Numberings: how a sequence of numbers ("2.1.3", "c)", "†", "iv") is
// written. A numbering is a pattern of counting symbols between literal
// texts ("1.a)"), or a function of the numbers. Numbered elements store one,
// counters display their states through one, and the markup function
// `numbering` applies one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

struct Context;
struct Engine;

// A numeral system: the index of its row in tools/numeral_kinds.tsv (the
// published order).
enum class NumeralKind : std::uint8_t {};

// The kind's name in messages ("arabic", "Roman").
std::string_view numeral_kind_name(NumeralKind kind);
// The kind whose counting symbol the character is, if any.
std::optional<NumeralKind> numeral_kind_of_shorthand(char32_t c);

// `n` written in the kind, or the message why the kind cannot write it
// (zero, or a number too large for it).
utils::MessageResult<std::string> write_numeral(NumeralKind kind, std::uint64_t n);

class NumberingPattern final {
 public:
  struct Piece {
    // The literal text since the previous counting symbol (or the start).
    Str prefix;
    NumeralKind kind;

    friend bool operator==(const Piece&, const Piece&) = default;
    friend void hash_into(utils::StableHasher& hasher, const Piece& piece) {
      hash_into(hasher, piece.prefix);
      hasher.write_usize(static_cast<std::uint64_t>(piece.kind));
    }
  };

  // Every shorthand character is a counting symbol, wherever it stands;
  // "invalid numbering pattern" for a text without one.
  static utils::Expected<NumberingPattern, HintedString> from_str(std::string_view text);

  std::span<const Piece> pieces() const { return pieces_.span(); }
  const Str& suffix() const { return suffix_; }
  bool trimmed() const { return trimmed_; }
  // The same pattern without its first prefix and its suffix (references
  // show numbers so).
  NumberingPattern trim() const;

  // Writes every number: the pieces in turn, numbers beyond them with the
  // last piece. A number a kind cannot write is, with an engine, a warning
  // at `span` and written in arabic digits; without one (the page-label
  // writer), the error.
  utils::MessageResult<std::string> apply(Engine* engine, Span span,
                                                  std::span<const std::uint64_t> numbers) const;
  // The first prefix, `number` in the kind of piece `level` (the last
  // piece beyond them), the suffix.
  std::string apply_kth(Engine& engine, Span span, std::size_t level, std::uint64_t number) const;

  // The text the pattern was parsed from: each prefix and shorthand, then
  // the suffix (trimming is not shown).
  std::string text() const;

  friend bool operator==(const NumberingPattern&, const NumberingPattern&) = default;
  // The count of pieces, each prefix and kind, the suffix, the trim flag.
  friend void hash_into(utils::StableHasher& hasher, const NumberingPattern& pattern) {
    hash_into(hasher, pattern.pieces_);
    hash_into(hasher, pattern.suffix_);
    hash_into(hasher, pattern.trimmed_);
  }

 private:
  NumberingPattern(utils::SharedVec<Piece> pieces, Str suffix)
      : pieces_(std::move(pieces)), suffix_(std::move(suffix)) {}

  utils::SharedVec<Piece> pieces_;
  Str suffix_;
  bool trimmed_ = false;
};

class Numbering final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<NumberingPattern, Func>;

  Numbering(NumberingPattern pattern) : value_(std::move(pattern)) {}  // NOLINT: a pattern is one
  Numbering(Func func) : value_(std::move(func)) {}                    // NOLINT: so is a function

  // A pattern parsed from a text known to be valid (field defaults).
  static Numbering pattern(std::string_view text);

  const Variant& variant() const { return value_; }
  const NumberingPattern* as_pattern() const { return std::get_if<NumberingPattern>(&value_); }
  const Func* as_func() const { return std::get_if<Func>(&value_); }

  // A pattern trimmed; a function unchanged.
  Numbering trim() const;

  // A pattern gives the string it writes; a function is called with the
  // numbers in the context and gives what it returns.
  DiagResult<Value> apply(Engine& engine, const Context& context, Span span,
                          std::span<const std::uint64_t> numbers) const;

  // The pattern's text as a string, or the function.
  Value into_value() const;

  friend bool operator==(const Numbering&, const Numbering&) = default;
  // The variant index; then the pattern, or the function and its span.
  friend void hash_into(utils::StableHasher& hasher, const Numbering& numbering);

 private:
  Variant value_;
};

inline Value field_value(const Numbering& numbering) { return numbering.into_value(); }

// The patterns "1" and "1." of the field defaults, parsed once per process.
const Numbering& numbering_one();
const Numbering& numbering_one_dot();

// A string or symbol, parsed as a pattern.
template <>
struct FromValue<NumberingPattern> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<NumberingPattern, HintedString> cast(const Value& value);
};

// A string or symbol (a pattern), or a function or type (a function).
template <>
struct FromValue<Numbering> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Numbering, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
