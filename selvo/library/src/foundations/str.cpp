/*
 * Converts values into strings, patterns, replacements and the like, and carries out the string
 * operations on UTF-8 text. Every index and match position is a byte offset; one that comes in as
 * an index must lie on a character boundary. A pattern is either a plain Str or a Regex, and each
 * search branches on which one it holds. Both kinds come down to Found records: first_match yields
 * the first for find and match, while all_matches yields the full list that matches, replace and
 * split walk from left to right. Failures that depend on a document's input come back as results,
 * while normalize faults when ICU fails.
 */
#include "selvo/library/foundations/str.hpp"

#include <unicode/bytestream.h>
#include <unicode/normalizer2.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/find.hpp"
#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/utf8.hpp"
#include "unicode_text.hpp"

namespace selvo::library {

using detail::is_white_space;
using detail::trim_white_space;

namespace {

}  // namespace

// ---- Casts ---------------------------------------------------------------------------

CastInfo FromValue<ToStr>::info() {
  // The default branch of cast builds its mismatch error from this sum.
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) + CastInfo::of(Kind::Decimal) +
         CastInfo::of(Kind::Version) + CastInfo::of(Kind::Bytes) + CastInfo::of(Kind::Label) +
         CastInfo::of(Kind::Type) + CastInfo::of(Kind::Str);
}

// An integer stays a number here, because str::construct still has to apply a base to it. The
// other accepted kinds become text at once, so construct can tell the two apart by the variant's
// alternative.
utils::Expected<ToStr, HintedString> FromValue<ToStr>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return ToStr{v.as_int()};
    case Kind::Float: return ToStr{Str(display_float(v.as_float()))};
    case Kind::Decimal: return ToStr{Str(v.as_decimal().display())};
    case Kind::Version: return ToStr{Str(display(v.as_version()))};
    case Kind::Bytes: {
      auto text = v.as_bytes().to_str();
      // Bytes are the one accepted kind whose content can still fail, since a Str has to be UTF-8.
      if (!text.has_value()) return utils::unexpected(unhinted("bytes are not valid UTF-8"));
      return ToStr{std::move(text).value()};
    }
    case Kind::Label: return ToStr{Str(v.as_label().name().resolve().view())};
    case Kind::Type: return ToStr{Str(v.as_type().long_name())};
    case Kind::Str: return ToStr{v.as_str()};
    case Kind::Symbol: return ToStr{Str(v.as_symbol().get())};
    default: return utils::unexpected(info().error(v));
  }
}

CastInfo FromValue<Char>::info() { return CastInfo::of(Kind::Str); }

// Accepts exactly one codepoint, not one grapheme cluster. A precomposed é takes 2 bytes and next
// moves pos to 2, the size, so it passes. An e followed by a combining acute takes 3 bytes, pos
// stops at 1, and the cast fails.
utils::Expected<Char, HintedString> FromValue<Char>::cast(const Value& v) {
  SELVO_TRY(auto text, FromValue<Str>::cast(v));
  std::string_view view = text;
  std::size_t pos = 0;
  // This has to come before next, which needs at least one byte to decode.
  if (view.empty()) return utils::unexpected(unhinted("expected exactly one character"));
  char32_t c = utils::utf8::next(view, pos);
  if (pos != view.size()) return utils::unexpected(unhinted("expected exactly one character"));
  return Char{c};
}

CastInfo FromValue<std::string>::info() { return CastInfo::of(Kind::Str); }

// A symbol is taken as its text, as in the pattern and replacement casts below.
utils::Expected<std::string, HintedString> FromValue<std::string>::cast(const Value& v) {
  if (v.is(Kind::Str)) return v.as_str().str();
  if (v.is(Kind::Symbol)) return std::string(v.as_symbol().get());
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<StrPattern>::info() { return CastInfo::of(Kind::Str) + CastInfo::type(Regex::type()); }

// Strings and symbols become plain patterns that match literally; only a Regex value is searched
// as an expression.
utils::Expected<StrPattern, HintedString> FromValue<StrPattern>::cast(const Value& v) {
  if (v.is(Kind::Str)) return StrPattern(v.as_str());
  if (v.is(Kind::Symbol)) return StrPattern(Str(v.as_symbol().get()));
  if (auto regex = Regex::from_value(v)) return StrPattern(std::move(*regex));
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<Replacement>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Func); }

utils::Expected<Replacement, HintedString> FromValue<Replacement>::cast(const Value& v) {
  if (v.is(Kind::Str)) return Replacement(v.as_str());
  if (v.is(Kind::Symbol)) return Replacement(Str(v.as_symbol().get()));
  // A type may stand as a replacement when the cast to Func accepts it. The SELVO_TRY hands back
  // that cast's own error rather than the general mismatch below.
  if (is_func(v) || v.is(Kind::Type)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(v));
    return Replacement(std::move(func));
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<StrSide>::info() { return CastInfo::type(Alignment::type()); }

// Goes through Alignment first, so a value that is no alignment gets that cast's error, and an
// alignment other than the two compared here gets the message below.
utils::Expected<StrSide, HintedString> FromValue<StrSide>::cast(const Value& v) {
  SELVO_TRY(auto align, FromValue<Alignment>::cast(v));
  if (align == Alignment(HAlignment::Start)) return StrSide::Start;
  if (align == Alignment(HAlignment::End)) return StrSide::End;
  return utils::unexpected(unhinted("expected either `start` or `end`"));
}

namespace {
// One row per normal form. Both info and cast read this table, so a new form needs only a row here
// and a case in str::normalize.
struct FormName {
  std::string_view text;
  UnicodeNormalForm form;
  std::string_view docs;
};
constexpr FormName kForms[] = {
    {"nfc", UnicodeNormalForm::Nfc,
     "Canonical composition where e.g. accented letters are turned into a\n"
     "single Unicode codepoint."},
    {"nfd", UnicodeNormalForm::Nfd,
     "Canonical decomposition where e.g. accented letters are split into a\n"
     "separate base and diacritic."},
    {"nfkc", UnicodeNormalForm::Nfkc, "Like NFC, but using the Unicode compatibility decompositions."},
    {"nfkd", UnicodeNormalForm::Nfkd, "Like NFD, but using the Unicode compatibility decompositions."},
};
}  // namespace

CastInfo FromValue<UnicodeNormalForm>::info() {
  // The sum starts from row 0 because it needs a first term, so the table must never be empty and
  // the loop begins at 1.
  CastInfo info = CastInfo::value(Value::from_str(Str(kForms[0].text)), kForms[0].docs);
  for (std::size_t i = 1; i < std::size(kForms); ++i) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(kForms[i].text)), kForms[i].docs);
  }
  return info;
}

utils::Expected<UnicodeNormalForm, HintedString> FromValue<UnicodeNormalForm>::cast(const Value& v) {
  if (v.is(Kind::Str)) {
    for (const FormName& form : kForms) {
      // The name has to match exactly, so `NFC` in capitals is refused.
      if (v.as_str() == form.text) return form.form;
    }
  }
  return utils::unexpected(info().error(v));
}

namespace str {

// ---- Construction and representation ---------------------------------------------

namespace {

// An integer in decimal, as format_int_with_base writes it, without a
// std::string in between: most fit the string's inline bytes, so `str(i)`
// allocates nothing.
Str int_in_decimal(std::int64_t number) {
  // The minus sign and up to 20 digits.
  char buf[kMinusSign.size() + 20];
  // The digits start after a gap as long as the minus sign, so that the sign can be put in front
  // later without moving them.
  char* const digits = buf + kMinusSign.size();
  // Negating in unsigned arithmetic keeps the smallest integer defined: -2^63 becomes
  // 9223372036854775808, which a signed 64-bit integer could not hold.
  const std::uint64_t magnitude =
      number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  char* const end = std::to_chars(digits, buf + sizeof buf, magnitude).ptr;
  char* start = digits;
  // For -42 the digits `42` are already in place; start steps back by the sign's length and the
  // sign fills exactly that gap. For other numbers the gap is left out of the result.
  if (number < 0) {
    start -= kMinusSign.size();
    kMinusSign.copy(start, kMinusSign.size());
  }
  return Str(std::string_view(start, static_cast<std::size_t>(end - start)));
}

}  // namespace

// Each error returned here concerns the base, which lets the caller report it at the `base`
// argument.
HintedResult<Str> construct(ToStr value, std::optional<std::int64_t> base) {
  const auto* number = std::get_if<std::int64_t>(&value.value);
  if (number == nullptr) {
    // Even base 10 is refused for text, because the test is whether a base was given and not what
    // it is.
    if (base) return utils::unexpected(unhinted("base is only supported for integers"));
    return std::get<Str>(std::move(value.value));
  }
  if (base) {
    // Base 1 gets the hint only for a positive number, since a string can be repeated that many
    // times to write it. Zero and negative numbers fall through to the plain range error.
    if (*number > 0 && *base == 1) {
      return utils::unexpected(HintedString{
          "base must be between 2 and 36",
          {"generate a unary representation with `\"1\" * " + std::to_string(*number) + "`"}});
    }
    if (*base < 2 || *base > 36) return utils::unexpected(unhinted("base must be between 2 and 36"));
  }
  // No base and base 10 give the same text, so both take the short path. The cast to int below
  // cannot lose anything, as the base is within 2 to 36 by then.
  if (!base || *base == 10) return int_in_decimal(*number);
  return Str(format_int_with_base(*number, static_cast<int>(*base)));
}

std::string repr(std::string_view text) { return string_literal(text); }

std::string char_repr(char32_t c) { return string_literal(utils::utf8::encode(c)); }

MessageResult<Str> repeat(const Str& text, std::uint64_t n) {
  // A 128-bit product cannot wrap. In 64 bits, 2 bytes repeated 2^63 times would come out as 0 and
  // pass the limit. An empty text has a total of 0 and passes with any count.
  const unsigned __int128 total = static_cast<unsigned __int128>(text.size()) * n;
  if (total > kMaxBufferBytes) {
    return utils::unexpected(SharedString("cannot repeat this string " + std::to_string(n) + " times"));
  }
  return Str::repeated(text.view(), static_cast<std::size_t>(n));
}

// ---- Indexing and Unicode ----------------------------------------------------------

namespace {

// The position a document's index denotes, or none when it lies outside
// 0..=len (including a sum that overflows).
std::optional<std::size_t> locate(std::size_t len, std::int64_t index) {
  // An index equal to len is accepted as the end position. With len 5, the index 5 gives 5 and 6
  // gives none, while -1 gives 4, -5 gives 0 and -6 gives none.
  if (index >= 0) {
    if (static_cast<std::uint64_t>(index) > len) return std::nullopt;
    return static_cast<std::size_t>(index);
  }
  std::int64_t sum;
  if (__builtin_add_overflow(static_cast<std::int64_t>(len), index, &sum) || sum < 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(sum);
}

// Reports the index as the document wrote it, negative or not, rather than the position it
// resolved to.
SharedString out_of_bounds(std::int64_t index, std::size_t len) {
  return SharedString("string index out of bounds (index: " + std::to_string(index) +
                      ", len: " + std::to_string(len) + ")");
}

SharedString not_a_boundary(std::int64_t index) {
  return SharedString("string index " + std::to_string(index) + " is not a character boundary");
}

}  // namespace

// Accepts the end of the text as well as each character's start, since slice needs both. A caller
// that reads a character at the result has to rule out the end itself.
MessageResult<std::size_t> resolve_index(std::string_view text, std::int64_t index) {
  auto pos = locate(text.size(), index);
  if (!pos) return utils::unexpected(out_of_bounds(index, text.size()));
  if (!utils::utf8::is_boundary(text, *pos)) return utils::unexpected(not_a_boundary(index));
  return *pos;
}

// Takes the first grapheme cluster, which may span several codepoints. The fallback is used only
// for an empty text; without one, that case is an error.
MessageResult<Value> first(const Str& text, std::optional<Value> fallback) {
  if (text.empty()) {
    if (fallback) return std::move(*fallback);
    return utils::unexpected(SharedString("string is empty"));
  }
  return Value::from_str(Str(text.view().substr(0, utils::grapheme::next_end(text, 0))));
}

MessageResult<Value> last(const Str& text, std::optional<Value> fallback) {
  if (text.empty()) {
    if (fallback) return std::move(*fallback);
    return utils::unexpected(SharedString("string is empty"));
  }
  // The last cluster runs from its start to the end of the text, so substr needs no length.
  return Value::from_str(Str(text.view().substr(utils::grapheme::previous_start(text, text.size()))));
}

MessageResult<Value> at(const Str& text, std::int64_t index, std::optional<Value> fallback) {
  const std::string_view view = text;
  auto pos = locate(view.size(), index);
  // Comes before the fallback is considered: an index inside a character is an error even when a
  // default was given. In a text that is just é, index 1 fails this way, while index 5 may use the
  // default.
  if (pos && !utils::utf8::is_boundary(view, *pos)) return utils::unexpected(not_a_boundary(index));
  // Unlike in slice, the end position does not count as inside, because no cluster starts there.
  if (pos && *pos < view.size()) {
    const std::size_t end = utils::grapheme::next_end(view, *pos);
    return Value::from_str(Str(view.substr(*pos, end - *pos)));
  }
  if (fallback) return std::move(*fallback);
  return utils::unexpected(SharedString(
      "no default value was specified and string index out of bounds (index: " +
      std::to_string(index) + ", len: " + std::to_string(view.size()) + ")"));
}

MessageResult<Str> slice(const Str& text, std::int64_t start, std::optional<std::int64_t> end,
                         std::optional<std::int64_t> count) {
  if (end && count) return utils::unexpected(SharedString("`end` and `count` are mutually exclusive"));
  const std::string_view view = text;
  // Start is resolved first, so when both ends are bad the error names the start.
  SELVO_TRY(auto s, resolve_index(view, start));
  // With neither `end` nor `count` the slice runs to the end of the text.
  std::int64_t end_index = static_cast<std::int64_t>(view.size());
  if (end) {
    end_index = *end;
  } else if (count) {
    // Wraps like the array's slice: a negative sum counts from the end.
    end_index = static_cast<std::int64_t>(static_cast<std::uint64_t>(s) +
                                          static_cast<std::uint64_t>(*count));
  }
  // The end goes through the same checks as the start, also when it comes from a count. A count
  // that reaches past the text is therefore an error and is not cut short.
  SELVO_TRY(auto e, resolve_index(view, end_index));
  // An end before the start gives an empty string. Without the max, stop - s would wrap around and
  // the slice would run to the end of the text.
  const std::size_t stop = std::max(s, e);
  return Str(view.substr(s, stop - s));
}

Array clusters(const Str& text) {
  const std::string_view view = text;
  std::vector<Value> out;
  if (view.empty()) return Array();
  for (std::string_view cluster : utils::grapheme::clusters(view)) out.push_back(Value::from_str(Str(cluster)));
  return Array(std::move(out));
}

Array codepoints(const Str& text) {
  const std::string_view view = text;
  std::vector<Value> out;
  // A codepoint takes at most 4 bytes, so this is the least number there can be and never reserves
  // too much: 9 bytes hold at least 3 codepoints.
  out.reserve((view.size() + 3) / 4);
  for (std::size_t pos = 0; pos < view.size();) {
    const std::size_t len = utils::utf8::decode(view, pos).len;
    out.push_back(Value::from_str(Str(view.substr(pos, len))));
    pos += len;
  }
  return Array(std::move(out));
}

MessageResult<Str> from_unicode(std::uint32_t value) {
  // UTF-8 can encode neither surrogates nor values past 0x10FFFF, so both are refused before
  // encode. The message gives the value in lowercase hex, as in `0xd800`.
  if (value >= 0x110000 || (value >= 0xD800 && value <= 0xDFFF)) {
    char hex[16];
    auto res = std::to_chars(hex, hex + sizeof hex, value, 16);
    return utils::unexpected(
        SharedString("0x" + std::string(hex, res.ptr) + " is not a valid codepoint"));
  }
  return Str(utils::utf8::encode(value));
}

Str rev(const Str& text) {
  const std::string_view view = text;
  if (view.empty()) return Str();
  std::string out;
  out.reserve(view.size());
  // Reversing whole clusters keeps each combining mark behind its base letter; reversing
  // codepoints would move it to another letter.
  for (std::string_view cluster : utils::grapheme::clusters_reversed(view)) out.append(cluster);
  return Str(out);
}

// ---- Search ------------------------------------------------------------------------

namespace {

// A match with its groups (none for a string pattern).
struct Found {
  // Byte offsets into the searched text, with end one past the last byte. The record holds no
  // text, so it means something only together with the view it was found in.
  MatchSpan whole;
  // Starts with the first capture group, as the entry for the whole match has been taken off.
  RegexCaptures groups;
};

// The starts of the non-overlapping occurrences of a plain pattern; the
// empty pattern occurs at every character boundary.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view pattern) {
  std::vector<std::size_t> out;
  // Needs its own loop: the search below advances by the pattern's size, which would be 0 and
  // never end. For `ab` this gives 0, 1 and 2; for an empty text just 0.
  if (pattern.empty()) {
    for (std::size_t pos = 0; pos < text.size(); pos += utils::utf8::decode(text, pos).len) {
      out.push_back(pos);
    }
    out.push_back(text.size());
    return out;
  }
  // The next search starts behind the whole match, so `aa` occurs in `aaa` only at 0.
  for (std::size_t pos = utils::find_bytes(text, pattern); pos != std::string_view::npos;
       pos = utils::find_bytes(text, pattern, pos + pattern.size())) {
    out.push_back(pos);
  }
  return out;
}

std::vector<Found> all_matches(std::string_view text, const StrPattern& pattern) {
  std::vector<Found> out;
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) {
    for (std::size_t start : occurrences(text, *plain_pattern)) {
      out.push_back({MatchSpan{start, start + plain_pattern->size()}, {}});
    }
    return out;
  }
  for (RegexCaptures& groups : std::get<Regex>(pattern).all_captures(text)) {
    // Entry 0 is the whole match and has to be copied out before the erase shifts the groups down.
    Found found{*groups[0], {}};
    groups.erase(groups.begin());
    found.groups = std::move(groups);
    out.push_back(std::move(found));
  }
  return out;
}

Dict match_record(std::string_view text, const Found& found) {
  std::vector<Value> captures;
  captures.reserve(found.groups.size());
  for (const std::optional<MatchSpan>& group : found.groups) {
    // A group that took no part in the match still gets an entry, so the later groups keep their
    // places in the array.
    captures.push_back(group ? Value::from_str(Str(text.substr(group->start, group->end - group->start)))
                             : Value());
  }
  Dict record;
  // These are byte offsets, so a document can hand them back to `slice` or `at` unchanged.
  record.insert(Str("start"), Value::from_int(static_cast<std::int64_t>(found.whole.start)));
  record.insert(Str("end"), Value::from_int(static_cast<std::int64_t>(found.whole.end)));
  record.insert(Str("text"),
                Value::from_str(Str(text.substr(found.whole.start, found.whole.end - found.whole.start))));
  record.insert(Str("captures"), Value::from_array(Array(std::move(captures))));
  return record;
}

// Stops at the first match, where all_matches would search the whole text. Its results have the
// same shape, so match_record serves both.
std::optional<Found> first_match(std::string_view text, const StrPattern& pattern) {
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) {
    const std::size_t pos = utils::find_bytes(text, plain_pattern->view());
    if (pos == std::string_view::npos) return std::nullopt;
    return Found{MatchSpan{pos, pos + plain_pattern->size()}, {}};
  }
  auto groups = std::get<Regex>(pattern).captures_at(text, 0);
  if (!groups) return std::nullopt;
  Found found{*(*groups)[0], {}};
  groups->erase(groups->begin());
  found.groups = std::move(*groups);
  return found;
}

}  // namespace

bool contains(const Str& text, const StrPattern& pattern) {
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) {
    return utils::find_bytes(text.view(), plain_pattern->view()) != std::string_view::npos;
  }
  return std::get<Regex>(pattern).is_match(text);
}

bool starts_with(const Str& text, const StrPattern& pattern) {
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) {
    return text.view().starts_with(plain_pattern->view());
  }
  // The search returns the leftmost match, so if that one starts later, none starts at 0.
  auto found = std::get<Regex>(pattern).find_at(text, 0);
  return found && found->start == 0;
}

bool ends_with(const Str& text, const StrPattern& pattern) {
  const std::string_view view = text;
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) {
    return view.ends_with(plain_pattern->view());
  }
  const Regex& regex = std::get<Regex>(pattern);
  // A later match may overlap an earlier one, so the search restarts one
  // character after each match's start.
  for (std::size_t from = 0;;) {
    auto found = regex.find_at(view, from);
    if (!found) return false;
    // With `\d{2}` on `123`, the first match covers 0 to 2 and does not reach the end. The next
    // search starts at 1 and finds 1 to 3, which does.
    if (found->end == view.size()) return true;
    if (found->start == view.size()) return false;
    // Steps over a whole character, so that the next search starts on a character boundary.
    from = found->start + utils::utf8::decode(view, found->start).len;
  }
}

std::optional<Str> find(const Str& text, const StrPattern& pattern) {
  auto found = first_match(text, pattern);
  if (!found) return std::nullopt;
  // A plain match is equal to its pattern, so the pattern itself is the answer.
  if (const Str* plain_pattern = std::get_if<Str>(&pattern)) return *plain_pattern;
  return Str(text.view().substr(found->whole.start, found->whole.end - found->whole.start));
}

std::optional<std::size_t> position(const Str& text, const StrPattern& pattern) {
  // Only the start is wanted, so a regex is searched with find_at, which spares collecting the
  // groups.
  if (const Regex* regex = std::get_if<Regex>(&pattern)) {
    auto found = regex->find_at(text, 0);
    if (!found) return std::nullopt;
    return found->start;
  }
  auto found = first_match(text, pattern);
  if (!found) return std::nullopt;
  return found->whole.start;
}

std::optional<Dict> match(const Str& text, const StrPattern& pattern) {
  auto found = first_match(text, pattern);
  if (!found) return std::nullopt;
  return match_record(text, *found);
}

Array matches(const Str& text, const StrPattern& pattern) {
  std::vector<Value> out;
  for (const Found& found : all_matches(text, pattern)) {
    out.push_back(Value::from_dict(match_record(text, found)));
  }
  return Array(std::move(out));
}

// ---- Transformation ----------------------------------------------------------------

DiagResult<Str> replace(Engine& engine, const Context& context, const Str& text,
                        const StrPattern& pattern, const Replacement& replacement,
                        std::optional<std::uint64_t> count) {
  const std::string_view view = text;
  std::string out;
  out.reserve(view.size());
  // Everything in view before this offset has been either copied to out or replaced. Matches come
  // in order without overlap, so it never moves back.
  std::size_t copied = 0;
  // Without a count the allowance is more than any text has matches.
  std::uint64_t allowance = count.value_or(UINT64_MAX);
  // The matches come from the original text, so a replacement is never searched again. Replacing
  // `-` by `+` once in `a-b-c` leaves out as `a+` and copied as 2, and the tail `b-c` follows
  // after the loop.
  for (const Found& found : all_matches(view, pattern)) {
    if (allowance == 0) break;
    --allowance;
    out.append(view.substr(copied, found.whole.start - copied));
    copied = found.whole.end;
    if (const Str* with = std::get_if<Str>(&replacement)) {
      // The replacement goes in literally; nothing in it refers to capture groups. A function can
      // read those from its record.
      out.append(with->view());
      continue;
    }
    const Func& func = std::get<Func>(replacement);
    const Value record = Value::from_dict(match_record(view, found));
    // The function runs once per replaced match, in text order. Its first error ends the whole
    // call, and the text built so far is dropped.
    SELVO_TRY(auto result, func.call(engine, context, std::span(&record, 1)));
    auto piece = FromValue<Str>::cast(result);
    // A result that is no string is reported at the function's span, since the function produced
    // it.
    if (!piece.has_value()) return utils::unexpected(cast_error(func.span(), piece.error()));
    out.append(piece.value().view());
  }
  out.append(view.substr(copied));
  return Str(out);
}

namespace {

std::string_view trim_plain(std::string_view view, std::string_view pattern, bool at_start,
                            bool at_end, bool repeat) {
  // Each text starts with the empty pattern, so with repeat the loops below would never end.
  if (pattern.empty()) return view;
  if (at_start) {
    do {
      if (!view.starts_with(pattern)) break;
      view.remove_prefix(pattern.size());
    } while (repeat);
  }
  // Works on what the start left over, so no byte is trimmed twice: `aa` taken once from both
  // sides of `aaa` leaves `a`.
  if (at_end) {
    do {
      if (!view.ends_with(pattern)) break;
      view.remove_suffix(pattern.size());
    } while (repeat);
  }
  return view;
}

// Finds both cuts in one pass over the matches. With `\d` and repeat on `12a34`, the leading run
// moves start to 2, the match at 3 sets end to 3, and `a` remains. Without repeat, start is 1 and
// end is 4, which leaves `2a3`.
std::string_view trim_regex(std::string_view view, const Regex& regex, bool at_start, bool at_end,
                            bool repeat) {
  std::size_t start = 0;
  std::size_t end = view.size();
  bool open = at_start;
  std::optional<std::size_t> previous_end;
  for (const RegexCaptures& groups : regex.all_captures(view)) {
    const MatchSpan m = *groups[0];
    const bool consecutive = previous_end == m.start;
    // Stays true only while the matches form an unbroken run from offset 0; one gap closes the
    // start for good.
    open = open && (m.start == 0 || consecutive);
    if (open) {
      start = m.end;
      if (!repeat) open = false;
    }
    // With repeat, end stays at the beginning of the current run of touching matches. Without it,
    // each match overwrites end, so the last one counts.
    if (at_end && (!consecutive || !repeat)) end = m.start;
    previous_end = m.end;
  }
  // If the last match stops short of the text's end, nothing is trimmed there, and the end noted
  // in the loop is dropped.
  if (previous_end && *previous_end < view.size()) end = view.size();
  // When the matches cover the whole text, start can lie behind end: `12` with repeat gives 2 and
  // 0. The max turns that into an empty view.
  return view.substr(start, std::max(start, end) - start);
}

}  // namespace

Str trim(const Str& text, const std::optional<StrPattern>& pattern, std::optional<StrSide> at,
         bool repeat) {
  // Without a side, both are trimmed.
  const bool at_start = !at || *at == StrSide::Start;
  const bool at_end = !at || *at == StrSide::End;
  const std::string_view view = text;
  std::string_view kept;
  if (!pattern) {
    // White space is trimmed in full; repeat plays no part without a pattern.
    kept = trim_white_space(view, at_start, at_end);
  } else if (const Str* plain_pattern = std::get_if<Str>(&*pattern)) {
    kept = trim_plain(view, *plain_pattern, at_start, at_end, repeat);
  } else {
    kept = trim_regex(view, std::get<Regex>(*pattern), at_start, at_end, repeat);
  }
  // The kept part is a piece of the text, so equal size means nothing was trimmed and the text can
  // be returned as it is.
  if (kept.size() == view.size()) return text;
  return Str(kept);
}

Array split(const Str& text, const std::optional<StrPattern>& pattern) {
  const std::string_view view = text;
  std::vector<Value> parts;
  // Without a pattern, runs of white space separate the words and no empty part arises. An empty
  // or blank text gives an empty array.
  if (!pattern) {
    std::size_t pos = 0;
    while (pos < view.size()) {
      std::size_t next = pos;
      if (is_white_space(utils::utf8::next(view, next))) {
        pos = next;
        continue;
      }
      // The character at pos is not white space, so the inner loop moves end at least once and the
      // part is never empty.
      std::size_t end = pos;
      while (end < view.size()) {
        std::size_t after = end;
        if (is_white_space(utils::utf8::next(view, after))) break;
        end = after;
      }
      parts.push_back(Value::from_str(Str(view.substr(pos, end - pos))));
      pos = end;
    }
    return Array(std::move(parts));
  }
  // With a pattern, n matches give n + 1 parts, and empty ones are kept. The empty pattern splits
  // `ab` into an empty string, `a`, `b` and another empty string; an empty text split at `,` gives
  // one empty string.
  std::size_t from = 0;
  for (const Found& found : all_matches(view, *pattern)) {
    parts.push_back(Value::from_str(Str(view.substr(from, found.whole.start - from))));
    from = found.whole.end;
  }
  parts.push_back(Value::from_str(Str(view.substr(from))));
  return Array(std::move(parts));
}

Str normalize(const Str& text, UnicodeNormalForm form) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns these shared instances, so the pointer must not be deleted.
  const icu::Normalizer2* normalizer = nullptr;
  switch (form) {
    case UnicodeNormalForm::Nfc: normalizer = icu::Normalizer2::getNFCInstance(status); break;
    case UnicodeNormalForm::Nfd: normalizer = icu::Normalizer2::getNFDInstance(status); break;
    case UnicodeNormalForm::Nfkc: normalizer = icu::Normalizer2::getNFKCInstance(status); break;
    case UnicodeNormalForm::Nfkd: normalizer = icu::Normalizer2::getNFKDInstance(status); break;
  }
  // Has to come before normalizer is used, as the pointer is not valid when loading failed.
  if (U_FAILURE(status)) utils::fault(std::string("cannot load normalisation data: ") + u_errorName(status));
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  const std::string_view view = text;
  if (view.size() > static_cast<std::size_t>(INT32_MAX)) utils::fault("text too long to normalise");
  // StringPiece takes a 32-bit length, which the size check above keeps within range.
  normalizer->normalizeUTF8(0, icu::StringPiece(view.data(), static_cast<int32_t>(view.size())), sink,
                            nullptr, status);
  if (U_FAILURE(status)) utils::fault(std::string("cannot normalise a text: ") + u_errorName(status));
  return Str(out);
}

}  // namespace str
}  // namespace selvo::library
