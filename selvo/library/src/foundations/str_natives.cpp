// The native functions of the types `str` and `regex`: the constructors and
// the method table, bound in the order of the `str` scope.

#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kSource = "foundations/str.cpp";

CastInfo returns_str() { return CastInfo::of(Kind::Str); }
CastInfo returns_bool() { return CastInfo::of(Kind::Bool); }
CastInfo returns_str_or_none() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::None); }
CastInfo returns_int_or_none() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::None); }
CastInfo returns_dict_or_none() { return CastInfo::of(Kind::Dict) + CastInfo::of(Kind::None); }
CastInfo returns_regex() { return CastInfo::type(Regex::type()); }

// A message of the method becomes an error at the call's arguments.
template <class T>
DiagResult<Value> placed(const Args& args, MessageResult<T> result) {
  if (!result.has_value()) return utils::unexpected(error_at_span(args.span, result.error()));
  if constexpr (std::is_same_v<T, Value>) {
    return std::move(result).value();
  } else {
    return Value::from_str(std::move(result).value());
  }
}

Value optional_str(std::optional<Str> text) {
  return text ? Value::from_str(std::move(*text)) : Value();
}

constexpr Positional<Str> kSelf{"self", ""};
constexpr const ParamDecl* kSelfOnly[] = {&kSelf.decl};

// ---- Constructor ------------------------------------------------------------------

constexpr Positional<ToStr> kValue{"value", "The value that should be converted to a string."};
constexpr Named<std::int64_t> kBase{"base", "The base (radix) to display integers in, between 2 and 36."};
constexpr const ParamDecl* kConstructParams[] = {&kValue.decl, &kBase.decl};

DiagResult<Value> construct(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToStr value, take(args, kValue));
  // Errors about the base point at the (last) `base` argument.
  Span base_span = args.span;
  for (const Arg& arg : args.items) {
    if (detail::has_name(arg, kBase.decl.name)) base_span = arg.value.span;
  }
  SELVO_TRY(std::optional<std::int64_t> base, take(args, kBase));
  SELVO_CHECK(finish_call(args));
  auto text = str::construct(std::move(value), base);
  if (!text.has_value()) return utils::unexpected(error_at_span(base_span, text.error()));
  return Value::from_str(std::move(text).value());
}

// ---- Indexing and Unicode ---------------------------------------------------------------

DiagResult<Value> len(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

constexpr Named<Str> kEdgeDefault{"default", "A default value to return if the string is empty."};
constexpr const ParamDecl* kEdgeParams[] = {&kSelf.decl, &kEdgeDefault.decl};

template <MessageResult<Value> (*Edge)(const Str&, std::optional<Value>)>
DiagResult<Value> edge(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(std::optional<Str> fallback, take(args, kEdgeDefault));
  SELVO_CHECK(finish_call(args));
  std::optional<Value> fallback_value;
  if (fallback) fallback_value = Value::from_str(std::move(*fallback));
  return placed(args, Edge(self, std::move(fallback_value)));
}

constexpr Positional<std::int64_t> kAtIndex{"index", "The byte index. If negative, indexes from the back."};
constexpr Named<Value> kAtDefault{"default", "A default value to return if the index is out of bounds."};
constexpr const ParamDecl* kAtParams[] = {&kSelf.decl, &kAtIndex.decl, &kAtDefault.decl};

DiagResult<Value> at(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(std::int64_t index, take(args, kAtIndex));
  SELVO_TRY(std::optional<Value> fallback, take(args, kAtDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, str::at(self, index, std::move(fallback)));
}

constexpr Positional<std::int64_t> kSliceStart{"start",
                                               "The start byte index (inclusive). If negative, indexes from the back."};
constexpr OptionalPositional<NoneOr<std::int64_t>> kSliceEnd{
    "end",
    "The end byte index (exclusive). If omitted, the whole slice until the end\n"
    "of the string is extracted. If negative, indexes from the back."};
constexpr Named<std::int64_t> kSliceCount{
    "count",
    "The number of bytes to extract. This is equivalent to passing\n"
    "`start + count` as the `end` position. Mutually exclusive with `end`."};
constexpr const ParamDecl* kSliceParams[] = {&kSelf.decl, &kSliceStart.decl, &kSliceEnd.decl,
                                             &kSliceCount.decl};

DiagResult<Value> slice(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(std::int64_t start, take(args, kSliceStart));
  SELVO_TRY(std::optional<NoneOr<std::int64_t>> end, take(args, kSliceEnd));
  SELVO_TRY(std::optional<std::int64_t> count, take(args, kSliceCount));
  SELVO_CHECK(finish_call(args));
  std::optional<std::int64_t> end_index = end ? end->value : std::nullopt;
  return placed(args, str::slice(self, start, end_index, count));
}

template <Array (*Split)(const Str&)>
DiagResult<Value> pieces(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(Split(self));
}

constexpr Positional<Char> kCharacter{"character", "The character that should be converted."};
constexpr const ParamDecl* kToUnicodeParams[] = {&kCharacter.decl};

DiagResult<Value> to_unicode(Engine&, const Context&, Args& args) {
  SELVO_TRY(Char character, take(args, kCharacter));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(static_cast<std::int64_t>(character.code));
}

constexpr Positional<std::uint32_t> kCodepoint{"value", "The code point that should be converted."};
constexpr const ParamDecl* kFromUnicodeParams[] = {&kCodepoint.decl};

DiagResult<Value> from_unicode(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::uint32_t value, take(args, kCodepoint));
  SELVO_CHECK(finish_call(args));
  return placed(args, str::from_unicode(value));
}

DiagResult<Value> rev(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_str(str::rev(self));
}

// ---- Search ---------------------------------------------------------------------------

constexpr Positional<StrPattern> kPattern{"pattern", "The pattern to search for."};
constexpr const ParamDecl* kPatternParams[] = {&kSelf.decl, &kPattern.decl};

template <class F>
DiagResult<Value> search(Args& args, F&& body) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(StrPattern pattern, take(args, kPattern));
  SELVO_CHECK(finish_call(args));
  return body(self, pattern);
}

DiagResult<Value> contains(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) { return Value::from_bool(str::contains(s, p)); });
}
DiagResult<Value> starts_with(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) { return Value::from_bool(str::starts_with(s, p)); });
}
DiagResult<Value> ends_with(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) { return Value::from_bool(str::ends_with(s, p)); });
}
DiagResult<Value> find(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) { return optional_str(str::find(s, p)); });
}
DiagResult<Value> position(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) {
    auto pos = str::position(s, p);
    return pos ? Value::from_int(static_cast<std::int64_t>(*pos)) : Value();
  });
}
DiagResult<Value> match(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) {
    auto record = str::match(s, p);
    return record ? Value::from_dict(std::move(*record)) : Value();
  });
}
DiagResult<Value> matches(Engine&, const Context&, Args& args) {
  return search(args, [](const Str& s, const StrPattern& p) { return Value::from_array(str::matches(s, p)); });
}

// ---- Transformation --------------------------------------------------------------------

Value nfc_default() { return Value::from_str(Str("nfc")); }
constexpr NamedOr<UnicodeNormalForm> kForm{"form", "The Unicode normal form to use.", &nfc_default};
constexpr const ParamDecl* kNormalizeParams[] = {&kSelf.decl, &kForm.decl};

DiagResult<Value> normalize(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(UnicodeNormalForm form, take(args, kForm));
  SELVO_CHECK(finish_call(args));
  return Value::from_str(str::normalize(self, form));
}

constexpr Positional<StrPattern> kReplacePattern{"pattern", "The pattern to search for."};
constexpr Positional<Replacement> kReplacement{
    "replacement",
    "The string to replace the matches with or a function that gets a\n"
    "dictionary for each match and can return individual replacement strings."};
constexpr Named<std::uint64_t> kReplaceCount{"count", "If given, only the first `count` matches of the pattern are placed."};
constexpr const ParamDecl* kReplaceParams[] = {&kSelf.decl, &kReplacePattern.decl, &kReplacement.decl,
                                               &kReplaceCount.decl};

DiagResult<Value> replace(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(StrPattern pattern, take(args, kReplacePattern));
  SELVO_TRY(Replacement replacement, take(args, kReplacement));
  SELVO_TRY(std::optional<std::uint64_t> count, take(args, kReplaceCount));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Str out, str::replace(engine, context, self, pattern, replacement, count));
  return Value::from_str(std::move(out));
}

Value true_default() { return Value::from_bool(true); }
constexpr OptionalPositional<NoneOr<StrPattern>> kTrimPattern{
    "pattern", "The pattern to search for. If `{none}`, trims white spaces."};
constexpr Named<StrSide> kTrimAt{"at", "Can be `start` or `end` to only trim the start or end of the\nstring. If omitted, both sides are trimmed."};
constexpr NamedOr<bool> kTrimRepeat{
    "repeat", "Whether to repeatedly removes matches of the pattern or just once.\nDefaults to `{true}`.",
    &true_default};
constexpr const ParamDecl* kTrimParams[] = {&kSelf.decl, &kTrimPattern.decl, &kTrimAt.decl,
                                            &kTrimRepeat.decl};

DiagResult<Value> trim(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(std::optional<NoneOr<StrPattern>> pattern, take(args, kTrimPattern));
  SELVO_TRY(std::optional<StrSide> at, take(args, kTrimAt));
  SELVO_TRY(bool repeat, take(args, kTrimRepeat));
  SELVO_CHECK(finish_call(args));
  std::optional<StrPattern> given = pattern ? std::move(pattern->value) : std::nullopt;
  return Value::from_str(str::trim(self, given, at, repeat));
}

constexpr OptionalPositional<NoneOr<StrPattern>> kSplitPattern{
    "pattern", "The pattern to split at. Defaults to whitespace."};
constexpr const ParamDecl* kSplitParams[] = {&kSelf.decl, &kSplitPattern.decl};

DiagResult<Value> split(Engine&, const Context&, Args& args) {
  SELVO_TRY(Str self, take(args, kSelf));
  SELVO_TRY(std::optional<NoneOr<StrPattern>> pattern, take(args, kSplitPattern));
  SELVO_CHECK(finish_call(args));
  std::optional<StrPattern> given = pattern ? std::move(pattern->value) : std::nullopt;
  return Value::from_array(str::split(self, given));
}

// ---- Records ------------------------------------------------------------------------

#define SELVO_STR_METHOD(var, fn, name_, title_, path_, docs_, params_, returns_) \
  SELVO_NATIVE_FUNC(var, fn, name_, title_, docs_, kSource, path_, params_, returns_)

SELVO_STR_METHOD(kLen, &len, "len", "Length", "Str::len",
                 "The length of the string in UTF-8 encoded bytes.", kSelfOnly, &returns_int);
SELVO_STR_METHOD(kFirst, &edge<&str::first>, "first", "First", "Str::first",
                 "Extracts the first grapheme cluster of the string.", kEdgeParams, &returns_str);
SELVO_STR_METHOD(kLast, &edge<&str::last>, "last", "Last", "Str::last",
                 "Extracts the last grapheme cluster of the string.", kEdgeParams, &returns_str);
SELVO_STR_METHOD(kAt, &at, "at", "At", "Str::at",
                 "Extracts the first grapheme cluster after the specified index. Returns\n"
                 "the default value if the index is out of bounds or fails with an error\n"
                 "if no default value was specified.",
                 kAtParams, &returns_any);
SELVO_STR_METHOD(kSlice, &slice, "slice", "Slice", "Str::slice",
                 "Extracts a substring of the string. Fails with an error if the start\n"
                 "or end index is out of bounds.",
                 kSliceParams, &returns_str);
SELVO_STR_METHOD(kClusters, &pieces<&str::clusters>, "clusters", "Clusters", "Str::clusters",
                 "Returns the grapheme clusters of the string as an array of substrings.",
                 kSelfOnly, &returns_array);
SELVO_STR_METHOD(kCodepoints, &pieces<&str::codepoints>, "codepoints", "Codepoints",
                 "Str::codepoints",
                 "Returns the Unicode codepoints of the string as an array of substrings.",
                 kSelfOnly, &returns_array);
SELVO_STR_METHOD(kToUnicode, &to_unicode, "to-unicode", "To Unicode", "Str::to_unicode",
                 "Converts a character into its corresponding code point.", kToUnicodeParams,
                 &returns_int);
SELVO_STR_METHOD(kFromUnicode, &from_unicode, "from-unicode", "From Unicode", "Str::from_unicode",
                 "Converts a unicode code point into its corresponding string.",
                 kFromUnicodeParams, &returns_str);
SELVO_STR_METHOD(kNormalize, &normalize, "normalize", "Normalize", "Str::normalize",
                 "Normalizes the string to the given Unicode normal form.", kNormalizeParams,
                 &returns_str);
SELVO_STR_METHOD(kContains, &contains, "contains", "Contains", "Str::contains",
                 "Whether the string contains the specified pattern.", kPatternParams,
                 &returns_bool);
SELVO_STR_METHOD(kStartsWith, &starts_with, "starts-with", "Starts With", "Str::starts_with",
                 "Whether the string starts with the specified pattern.", kPatternParams,
                 &returns_bool);
SELVO_STR_METHOD(kEndsWith, &ends_with, "ends-with", "Ends With", "Str::ends_with",
                 "Whether the string ends with the specified pattern.", kPatternParams,
                 &returns_bool);
SELVO_STR_METHOD(kFind, &find, "find", "Find", "Str::find",
                 "Searches for the specified pattern in the string and returns the first\n"
                 "match as a string or `{none}` if there is no match.",
                 kPatternParams, &returns_str_or_none);
SELVO_STR_METHOD(kPosition, &position, "position", "Position", "Str::position",
                 "Searches for the specified pattern in the string and returns the index\n"
                 "of the first match as an integer or `{none}` if there is no match.",
                 kPatternParams, &returns_int_or_none);
SELVO_STR_METHOD(kMatch, &match, "match", "Match", "Str::match",
                 "Searches for the specified pattern in the string and returns a\n"
                 "dictionary with details about the first match or `{none}` if there is\n"
                 "no match. The dictionary has the keys `start`, `end`, `text` and\n"
                 "`captures`.",
                 kPatternParams, &returns_dict_or_none);
SELVO_STR_METHOD(kMatches, &matches, "matches", "Matches", "Str::matches",
                 "Searches for the specified pattern in the string and returns an array\n"
                 "of dictionaries with details about all matches.",
                 kPatternParams, &returns_array);
SELVO_STR_METHOD(kReplace, &replace, "replace", "Replace", "Str::replace",
                 "Replace at most `count` occurrences of the given pattern with a\n"
                 "replacement string or function (beginning from the start). If no count\n"
                 "is given, all occurrences are replaced.",
                 kReplaceParams, &returns_str);
SELVO_STR_METHOD(kTrim, &trim, "trim", "Trim", "Str::trim",
                 "Removes matches of a pattern from one or both sides of the string, once\n"
                 "or repeatedly and returns the resulting string.",
                 kTrimParams, &returns_str);
SELVO_STR_METHOD(kSplit, &split, "split", "Split", "Str::split",
                 "Splits a string at matches of a specified pattern and returns an array\n"
                 "of the resulting parts.",
                 kSplitParams, &returns_array);
SELVO_STR_METHOD(kRev, &rev, "rev", "Reverse", "Str::rev",
                 "Reverse the string.", kSelfOnly, &returns_str);

SELVO_STR_METHOD(kStrConstruct, &construct, "str", "Construct", "Str::construct",
                 "Converts a value to a string.\n\n"
                 "- Integers are formatted in base 10. This can be overridden with the\n"
                 "  optional `base` parameter.\n"
                 "- Floats are formatted in base 10 and never in exponential notation.\n"
                 "- Negative integers and floats are formatted with the Unicode minus sign\n"
                 "  (\"−\" U+2212) instead of the ASCII minus sign (\"-\" U+002D).\n"
                 "- From labels the name is extracted.\n"
                 "- Bytes are decoded as UTF-8.",
                 kConstructParams, &returns_str);

void define_str_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kLen, &kFirst, &kLast, &kAt, &kSlice, &kClusters, &kCodepoints, &kToUnicode,
        &kFromUnicode, &kNormalize, &kContains, &kStartsWith, &kEndsWith, &kFind, &kPosition,
        &kMatch, &kMatches, &kReplace, &kTrim, &kSplit, &kRev}) {
    scope.bind_native_func(*method);
  }
}

// ---- regex ------------------------------------------------------------------------------

constexpr Positional<Str> kRegexPattern{
    "regex",
    "The regular expression as a string.\n\n"
    "Most regex escape sequences just work because they are not valid Selvo\n"
    "escape sequences. To produce regex escape sequences that are also valid in\n"
    "Selvo (e.g. `[\\\\]`), you need to escape twice. Thus, to match a verbatim\n"
    "backslash, you would need to write `{regex(\"\\\\\\\\\")}`."};
constexpr const ParamDecl* kRegexParams[] = {&kRegexPattern.decl};

DiagResult<Value> construct_regex(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<Str> pattern, take_spanned(args, kRegexPattern));
  SELVO_CHECK(finish_call(args));
  auto regex = Regex::compile(pattern.v);
  if (!regex.has_value()) return utils::unexpected(error_at_span(pattern.span, regex.error()));
  return regex.value().into_value();
}

SELVO_STR_METHOD(kRegexConstruct, &construct_regex, "regex", "Construct", "Regex::construct",
                 "Create a regular expression from a string.", kRegexParams, &returns_regex);

#undef SELVO_STR_METHOD

}  // namespace

constinit const NativeTypeData kStrType{
    .type = [] { return Type::of(Kind::Str); },
    .docs = "A sequence of Unicode codepoints.",
    .source_file = kSource,
    .path = "Str",
    .constructor = [] { return &kStrConstruct; },
    .define_scope = &define_str_scope,
};

constinit const NativeTypeData kRegexType{
    .type = [] { return Regex::type(); },
    .docs = "A regular expression.",
    .source_file = "foundations/regex.cpp",
    .path = "Regex",
    .constructor = [] { return &kRegexConstruct; },
};

}  // namespace selvo::library
