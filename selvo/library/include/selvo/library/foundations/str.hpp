#pragma once
// Strings of the language (type `str`): the constructor's conversions, byte
// indices over UTF-8 that hand out whole grapheme clusters, search with
// string and regular-expression patterns, and the transformations. Lengths
// and indices count UTF-8 bytes; text is always valid UTF-8.
//
// Operations that know no location fail with a message; the native methods
// (str_natives.cpp) place it at the call's arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

struct Context;
struct Engine;
struct NativeTypeData;

// The constructor's argument: an integer still to be formatted in a base, or
// a finished text. Accepts int, float, decimal, version, bytes, label, type
// and str (a symbol as its text).
struct ToStr {
  std::variant<std::int64_t, Str> value;
};

// Exactly one code point, from a str or symbol.
struct Char {
  char32_t code = 0;
};

// A pattern: a plain string (from a str or symbol) or a regular expression.
using StrPattern = std::variant<Str, Regex>;

// What `replace` puts in place of a match: a string, or a function of the
// match record.
using Replacement = std::variant<Str, Func>;

// The side of a string that `trim` works at, cast from the horizontal
// alignments `start` and `end`.
enum class StrSide : std::uint8_t { Start, End };

enum class UnicodeNormalForm : std::uint8_t { Nfc, Nfd, Nfkc, Nfkd };

SELVO_DECLARE_FROM_VALUE(ToStr);
SELVO_DECLARE_FROM_VALUE(Char);
// Owned text, for native code that takes text rather than a `Str`: a str or
// a symbol's text.
SELVO_DECLARE_TESTED_FROM_VALUE(std::string, v.is(Kind::Str) || v.is(Kind::Symbol));
// A string or a symbol's text, or a regular expression.
SELVO_DECLARE_TESTED_FROM_VALUE(StrPattern,
                                v.is(Kind::Str) || v.is(Kind::Symbol) || Regex::from_value(v).has_value());
SELVO_DECLARE_FROM_VALUE(Replacement);
SELVO_DECLARE_FROM_VALUE(StrSide);
SELVO_DECLARE_FROM_VALUE(UnicodeNormalForm);

namespace str {

// ---- Construction and representation ---------------------------------------------

// The constructor with its cast argument and the optional base; the failures
// concern the base argument.
HintedResult<Str> construct(ToStr value, std::optional<std::int64_t> base);
// The text in double quotes with escapes.
std::string repr(std::string_view text);
// The representation of the one-character string made of `c`.
std::string char_repr(char32_t c);
// The text n times; "cannot repeat this string {} times" when the size
// does not fit.
MessageResult<Str> repeat(const Str& text, std::uint64_t n);

// ---- Indexing and Unicode ----------------------------------------------------------

// A byte position from a document's index (negative counts from the end);
// the position may be the length.
MessageResult<std::size_t> resolve_index(std::string_view text, std::int64_t index);

// The first or last grapheme cluster, `fallback` for the empty string,
// else "string is empty".
MessageResult<Value> first(const Str& text, std::optional<Value> fallback);
MessageResult<Value> last(const Str& text, std::optional<Value> fallback);
// The grapheme cluster that starts at a byte index, or `fallback`.
MessageResult<Value> at(const Str& text, std::int64_t index, std::optional<Value> fallback);
// The text between two byte indices; `end` and `count` exclude each other.
MessageResult<Str> slice(const Str& text, std::int64_t start, std::optional<std::int64_t> end,
                         std::optional<std::int64_t> count);
Array clusters(const Str& text);
Array codepoints(const Str& text);
// "{} is not a valid codepoint" for surrogates and values from 0x110000.
MessageResult<Str> from_unicode(std::uint32_t value);
// The grapheme clusters in reverse order.
Str rev(const Str& text);

// ---- Search ------------------------------------------------------------------------

bool contains(const Str& text, const StrPattern& pattern);
bool starts_with(const Str& text, const StrPattern& pattern);
bool ends_with(const Str& text, const StrPattern& pattern);
std::optional<Str> find(const Str& text, const StrPattern& pattern);
std::optional<std::size_t> position(const Str& text, const StrPattern& pattern);
// The record (start, end, text, captures) of the first match.
std::optional<Dict> match(const Str& text, const StrPattern& pattern);
// The records of all non-overlapping matches, left to right.
Array matches(const Str& text, const StrPattern& pattern);

// ---- Transformation ----------------------------------------------------------------

// Replaces at most `count` matches (all without it). A replacement function
// is called with the match record; its failure, or a result that is not a
// string (reported at the function's span), fails the whole call.
DiagResult<Str> replace(Engine& engine, const Context& context, const Str& text,
                        const StrPattern& pattern, const Replacement& replacement,
                        std::optional<std::uint64_t> count);
// Removes matches (white space without a pattern) at one end or both.
Str trim(const Str& text, const std::optional<StrPattern>& pattern, std::optional<StrSide> at,
         bool repeat);
// The parts between matches (runs of white space without a pattern).
Array split(const Str& text, const std::optional<StrPattern>& pattern);
Str normalize(const Str& text, UnicodeNormalForm form);

}  // namespace str

// The type record's native part: the constructor `str` and the methods.
extern const NativeTypeData kStrType;
// The regular-expression type with its constructor `regex`.
extern const NativeTypeData kRegexType;

}  // namespace selvo::library
