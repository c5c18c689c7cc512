/*
 * Parses short ASCII codes into language, region and script values, and converts these to and from
 * the library's `Value`. The casts first take the value as a `Str`, then pass its text to the
 * matching `from_code`; an empty result there becomes an error message. Case is settled once, at
 * parsing, so later comparisons such as the one in `Lang::dir` can be exact.
 */
#include "selvo/library/text/lang.hpp"

#include <algorithm>

#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

namespace {

// The cast matters where `char` is signed: a byte such as 0xC3 would be negative there and pass
// the test. Empty text counts as ASCII, so callers check the length themselves.
bool all_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Space-padded, lowered code bytes when `code` has `min` to N ASCII bytes.
template <std::size_t N>
std::optional<std::array<char, N>> padded_lower(std::string_view code, std::size_t min) {
  // The upper bound also protects the copy below, which writes `code.size()` bytes into an array
  // of N.
  if (code.size() < min || code.size() > N || !all_ascii(code)) return std::nullopt;
  std::array<char, N> bytes;
  // With N = 3, "EN" becomes 'e', 'n', ' '. Callers pass the real length on beside the bytes.
  bytes.fill(' ');
  std::transform(code.begin(), code.end(), bytes.begin(), lower);
  return bytes;
}

// The hint for a language written with its region, as in "en-US".
std::optional<std::string> region_hint(std::string_view text) {
  const std::size_t hyphen = text.find('-');
  if (hyphen == std::string_view::npos) return std::nullopt;
  const std::string_view lang = text.substr(0, hyphen);
  // A trailing hyphen, as in "en-", gives an empty region here, which the size check below
  // rejects. The split is at the first hyphen, so "zh-Hant-TW" leaves "Hant-TW" and gets no hint.
  const std::string_view region = text.substr(hyphen + 1);
  if (lang.size() < 2 || lang.size() > 3 || !all_ascii(lang)) return std::nullopt;
  if (region.size() != 2 || !all_ascii(region)) return std::nullopt;
  std::string hint = "you should leave only \"";
  hint.append(lang);
  hint += "\" in the `lang` parameter and specify \"";
  hint.append(region);
  hint += "\" in the `region` parameter";
  return hint;
}

}  // namespace

std::optional<Lang> Lang::from_code(std::string_view code) {
  auto bytes = padded_lower<3>(code, 2);
  if (!bytes) return std::nullopt;
  return Lang(*bytes, static_cast<std::uint8_t>(code.size()));
}

Dir Lang::dir() const {
  // Entries are lower case; "AR" still matches because `from_code` has lowered it.
  static constexpr std::string_view kRightToLeft[] = {"ar", "dv", "fa", "he", "ks", "pa",
                                                      "ps", "sd", "ug", "ur", "yi"};
  const std::string_view code = as_str();
  return std::find(std::begin(kRightToLeft), std::end(kRightToLeft), code) != std::end(kRightToLeft) ? Dir::RTL
                                                                                                     : Dir::LTR;
}

std::optional<Region> Region::from_code(std::string_view code) {
  // The size test comes first so that both index reads below are in range.
  if (code.size() != 2 || !all_ascii(code)) return std::nullopt;
  return Region({upper(code[0]), upper(code[1])});
}

std::optional<WritingScript> WritingScript::from_code(std::string_view code) {
  auto bytes = padded_lower<4>(code, 3);
  if (!bytes) return std::nullopt;
  return WritingScript(*bytes, static_cast<std::uint8_t>(code.size()));
}

utils::SharedString Locale::rfc_3066() const { return utils::SharedString(to_code()); }

std::string Locale::to_code() const {
  std::string code;
  // Five bytes fit "en-US"; a three-letter language with a region needs six and makes the string
  // grow.
  code.reserve(5);
  code.append(lang.as_str());
  if (region) {
    code += '-';
    code.append(region->as_str());
  }
  return code;
}

CastInfo FromValue<Lang>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<Lang, HintedString> FromValue<Lang>::cast(const Value& v) {
  SELVO_TRY(auto text, FromValue<Str>::cast(v));
  if (auto lang = Lang::from_code(text.view())) return *lang;
  HintedString error{"expected two or three letter language code (ISO 639-1/2/3)", {}};
  // "en-US" has five bytes, so `from_code` has already refused it; the hint only enriches that
  // error.
  if (auto hint = region_hint(text.view())) error.hints.push_back(std::move(*hint));
  return utils::unexpected(std::move(error));
}

CastInfo FromValue<Region>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<Region, HintedString> FromValue<Region>::cast(const Value& v) {
  SELVO_TRY(auto text, FromValue<Str>::cast(v));
  if (auto region = Region::from_code(text.view())) return *region;
  return utils::unexpected(HintedString{"expected two letter region code (ISO 3166-1 alpha-2)", {}});
}

CastInfo FromValue<WritingScript>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<WritingScript, HintedString> FromValue<WritingScript>::cast(const Value& v) {
  SELVO_TRY(auto text, FromValue<Str>::cast(v));
  if (auto script = WritingScript::from_code(text.view())) return *script;
  return utils::unexpected(HintedString{"expected three or four letter script code (ISO 15924 or 'math')", {}});
}

// The text is the normalised code, so a language cast from "EN" comes back as "en".
Value into_value(const Lang& lang) { return Value::from_str(Str(lang.as_str())); }
Value into_value(const Region& region) { return Value::from_str(Str(region.as_str())); }
Value into_value(const WritingScript& script) { return Value::from_str(Str(script.as_str())); }

}  // namespace selvo::library
