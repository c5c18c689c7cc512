// The native functions of the types `str` and `regex`: the constructors and
// the method table, declared in tools/natives/str.txt.

#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

// These three describe results that the wrappers below can return; a search without a match
// returns the empty Value.
CastInfo returns_str_or_none() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::None); }
CastInfo returns_dict_or_none() { return CastInfo::of(Kind::Dict) + CastInfo::of(Kind::None); }
CastInfo returns_regex() { return CastInfo::type(Regex::type()); }

// A message of the method becomes an error at the call's arguments.
template <class T>
DiagResult<Value> placed(const CallSite& call, MessageResult<T> result) {
  if (!result.has_value()) return utils::unexpected(error_at_span(call.span, result.error()));
  // A Value passes through unchanged, while any other T has to be something from_str takes, such
  // as Str. That lets `at` return a default of any type.
  if constexpr (std::is_same_v<T, Value>) {
    return std::move(result).value();
  } else {
    return Value::from_str(std::move(result).value());
  }
}

// Fits the string defaults of `first` and `last` to the methods, which take a Value. A missing
// default stays missing, so that the method can still report an empty string.
std::optional<Value> str_value(std::optional<Str> text) {
  if (!text) return std::nullopt;
  return Value::from_str(std::move(*text));
}

}  // namespace

#include "str_natives.inc"

namespace {

// ---- Constructor ------------------------------------------------------------------

DiagResult<Value> str_construct(const CallSite&, ToStr value, Spanned<std::optional<std::int64_t>> base) {
  // Errors about the base point at the (last) `base` argument.
  auto text = str::construct(std::move(value), base.v);
  if (!text.has_value()) return utils::unexpected(error_at_span(base.span, text.error()));
  return Value::from_str(std::move(text).value());
}

// ---- Indexing and Unicode ---------------------------------------------------------------

DiagResult<Value> str_len(const CallSite&, Str self) {
  // The length is in bytes, the unit that the indices of `at` and `slice` use: é in its 2-byte
  // form counts as 2.
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

DiagResult<Value> str_first(const CallSite& call, Str self, std::optional<Str> fallback) {
  return placed(call, str::first(self, str_value(std::move(fallback))));
}

DiagResult<Value> str_last(const CallSite& call, Str self, std::optional<Str> fallback) {
  return placed(call, str::last(self, str_value(std::move(fallback))));
}

// The default may be any value here, so it needs no str_value.
DiagResult<Value> str_at(const CallSite& call, Str self, std::int64_t index, std::optional<Value> fallback) {
  return placed(call, str::at(self, index, std::move(fallback)));
}

DiagResult<Value> str_slice(const CallSite& call, Str self, std::int64_t start,
                            std::optional<std::optional<std::int64_t>> end, std::optional<std::int64_t> count) {
  // The end can be empty on either level, and both cases mean that the slice has no explicit end.
  // Only an end with a value clashes with `count` in str::slice.
  return placed(call, str::slice(self, start, end ? *end : std::nullopt, count));
}

DiagResult<Value> str_clusters(const CallSite&, Str self) { return Value::from_array(str::clusters(self)); }

DiagResult<Value> str_codepoints(const CallSite&, Str self) { return Value::from_array(str::codepoints(self)); }

// The cast to Char has already made sure that there is exactly one codepoint, so nothing can fail
// here.
DiagResult<Value> str_to_unicode(const CallSite&, Char character) {
  return Value::from_int(static_cast<std::int64_t>(character.code));
}

// An argument that fits 32 bits may still be no codepoint; str::from_unicode checks that, and
// placed puts its message at the call.
DiagResult<Value> str_from_unicode(const CallSite& call, std::uint32_t value) {
  return placed(call, str::from_unicode(value));
}

DiagResult<Value> str_rev(const CallSite&, Str self) { return Value::from_str(str::rev(self)); }

// ---- Search ---------------------------------------------------------------------------

DiagResult<Value> str_contains(const CallSite&, Str self, StrPattern pattern) {
  return Value::from_bool(str::contains(self, pattern));
}

DiagResult<Value> str_starts_with(const CallSite&, Str self, StrPattern pattern) {
  return Value::from_bool(str::starts_with(self, pattern));
}

DiagResult<Value> str_ends_with(const CallSite&, Str self, StrPattern pattern) {
  return Value::from_bool(str::ends_with(self, pattern));
}

DiagResult<Value> str_find(const CallSite&, Str self, StrPattern pattern) {
  std::optional<Str> found = str::find(self, pattern);
  return found ? Value::from_str(std::move(*found)) : Value();
}

DiagResult<Value> str_position(const CallSite&, Str self, StrPattern pattern) {
  auto pos = str::position(self, pattern);
  // Tests the optional and not the number, since 0 is a valid position for a match at the very
  // start.
  return pos ? Value::from_int(static_cast<std::int64_t>(*pos)) : Value();
}

DiagResult<Value> str_match(const CallSite&, Str self, StrPattern pattern) {
  auto record = str::match(self, pattern);
  // An empty Value means no match. An empty match still gives a record, with start equal to end.
  return record ? Value::from_dict(std::move(*record)) : Value();
}

DiagResult<Value> str_matches(const CallSite&, Str self, StrPattern pattern) {
  return Value::from_array(str::matches(self, pattern));
}

// ---- Transformation --------------------------------------------------------------------

DiagResult<Value> str_normalize(const CallSite&, Str self, UnicodeNormalForm form) {
  return Value::from_str(str::normalize(self, form));
}

// Needs the engine and the context because the replacement may be a function to call. The errors
// of str::replace already carry their spans, so they are passed on without placed.
DiagResult<Value> str_replace(const CallSite& call, Str self, StrPattern pattern, Replacement replacement,
                              std::optional<std::uint64_t> count) {
  SELVO_TRY(Str out, str::replace(call.engine, call.context, self, pattern, replacement, count));
  return Value::from_str(std::move(out));
}

DiagResult<Value> str_trim(const CallSite&, Str self, std::optional<std::optional<StrPattern>> pattern,
                           std::optional<StrSide> at, bool repeat) {
  // A pattern that is missing on either level becomes an empty optional, for which str::trim
  // removes white space.
  std::optional<StrPattern> given = pattern ? std::move(*pattern) : std::nullopt;
  return Value::from_str(str::trim(self, given, at, repeat));
}

DiagResult<Value> str_split(const CallSite&, Str self, std::optional<std::optional<StrPattern>> pattern) {
  // Flattened as for trim; without a pattern, str::split separates at white space. A pattern of
  // one space is different, as it keeps the empty parts between neighbouring spaces.
  std::optional<StrPattern> given = pattern ? std::move(*pattern) : std::nullopt;
  return Value::from_array(str::split(self, given));
}

// ---- regex ------------------------------------------------------------------------------

DiagResult<Value> regex_construct(const CallSite&, Spanned<Str> regex) {
  // The expression is compiled when the value is constructed, so a malformed one fails here, at
  // its own argument, and not at a later search.
  auto compiled = Regex::compile(regex.v);
  if (!compiled.has_value()) return utils::unexpected(error_at_span(regex.span, compiled.error()));
  return compiled.value().into_value();
}

}  // namespace

// constinit requires a constant initialiser, so the table is ready before any dynamic
// initialisation runs. The type and the constructor sit behind lambdas, which look them up only
// when called.
constinit const NativeTypeData kStrType{
    .type = [] { return Type::of(Kind::Str); },
    .docs = "A sequence of Unicode codepoints.",
    .source_file = "foundations/str.cpp",
    .path = "Str",
    .constructor = [] { return &kStrConstruct; },
    .define_scope = &bind_str_natives,
};

// Follows the same pattern as the entry for strings, but leaves define_scope at its default, so no
// method table is named for this type.
constinit const NativeTypeData kRegexType{
    .type = [] { return Regex::type(); },
    .docs = "A regular expression.",
    .source_file = "foundations/regex.cpp",
    .path = "Regex",
    .constructor = [] { return &kRegexConstruct; },
};

}  // namespace selvo::library
