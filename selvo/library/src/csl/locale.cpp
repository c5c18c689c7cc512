// The embedded CSL locale files: each parsed at most once per process, on
// first use, and layered under a style's own locale elements.

#include <algorithm>
#include <array>
#include <mutex>

#include "csl/locales_embedded.hpp"
#include "csl/style.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library::csl {
namespace {

// The dialect a bare language code stands for, where a language has more
// than one locale file.
struct PrimaryDialect {
  std::string_view language;
  std::string_view code;
};
constexpr std::array<PrimaryDialect, 6> kPrimaryDialects = {{
    {"de", "de-DE"}, {"en", "en-US"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"pt", "pt-PT"}, {"zh", "zh-CN"},
}};

// The most locale files the archive may hold; checked when first read.
constexpr std::size_t kMaxLocaleFiles = 256;

std::optional<std::size_t> locale_index(std::string_view code) {
  for (std::size_t i = 0; i < embedded::kLocaleCount; ++i) {
    if (embedded::kLocales[i].code == code) return i;
  }
  return std::nullopt;
}

const Locale& file_locale(std::size_t index) {
  static std::array<std::once_flag, kMaxLocaleFiles> once;
  static std::array<Locale, kMaxLocaleFiles> parsed;
  if (embedded::kLocaleCount > kMaxLocaleFiles) utils::fault("too many embedded CSL locales");
  std::call_once(once[index], [&] {
    const std::string text =
        inflate_packed(embedded::packed_start(), embedded::kLocales[index].range, "CSL locale archive");
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
      utils::fault("an embedded CSL locale is malformed");
    }
    parsed[index] = read_locale(document.document_element());
  });
  return parsed[index];
}

std::string_view language_of(std::string_view code) { return code.substr(0, code.find('-')); }

// The file for a code: exact, then the language's primary dialect (or its
// only file), then none.
std::optional<std::size_t> file_for(std::string_view code) {
  if (code.empty()) return std::nullopt;
  if (auto exact = locale_index(code)) return exact;
  const std::string_view language = language_of(code);
  for (const PrimaryDialect& dialect : kPrimaryDialects) {
    if (dialect.language == language) return locale_index(dialect.code);
  }
  if (auto bare = locale_index(language)) return bare;
  for (std::size_t i = 0; i < embedded::kLocaleCount; ++i) {
    if (language_of(embedded::kLocales[i].code) == language) return i;
  }
  return std::nullopt;
}

}  // namespace

Locale resolve_locale(const Style& style, std::string_view requested) {
  const std::string_view code = requested.empty() ? std::string_view(style.default_locale) : requested;
  const std::optional<std::size_t> en_us = locale_index("en-US");
  if (!en_us) utils::fault("the embedded CSL locales lack en-US");
  Locale out = file_locale(*en_us);
  if (const auto file = file_for(code); file && *file != *en_us) out.override_with(file_locale(*file));
  const std::string_view language = language_of(code.empty() ? std::string_view("en-US") : code);
  // The style's own locales, least specific first.
  for (const StyleLocale& own : style.locales) {
    if (own.lang.empty()) out.override_with(own.locale);
  }
  for (const StyleLocale& own : style.locales) {
    if (!own.lang.empty() && own.lang == language && own.lang != code) out.override_with(own.locale);
  }
  for (const StyleLocale& own : style.locales) {
    if (!own.lang.empty() && own.lang == code) out.override_with(own.locale);
  }
  return out;
}

}  // namespace selvo::library::csl
