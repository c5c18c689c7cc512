#pragma once
// The localized terms: the words with which documents name their parts
// (figures, tables, outlines, pages, ...) in the language of the text, read
// from the built-in translation texts with a region, language and English
// fallback.

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/text/lang.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

class Element;
class StyleChain;

// The pairs of one translation text, viewing the text (no copies).
class TranslationBundle final {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;

  // The value of `key`, compared byte for byte.
  std::optional<std::string_view> get(std::string_view key) const;
  const std::vector<Entry>& entries() const { return entries_; }

  // False when `key` is there already.
  bool insert(std::string_view key, std::string_view value);

 private:
  // A text holds a dozen keys at most: a scan beats any map.
  std::vector<Entry> entries_;
};

// The parse of a translation text: lines of "key = value" and "#" comments.
// The bundle views `text`; a malformed line gives its message ("malformed
// translation file: ...").
utils::Expected<TranslationBundle, std::string_view> parse_translation(std::string_view text);

// The bundle of the built-in text named after the language and region
// ("fr-CA", "de"); empty when there is no such text. Each text is parsed once
// per process.
const utils::Expected<TranslationBundle, std::string_view>& parse_language_bundle(Lang lang,
                                                                                  std::optional<Region> region);

// The term `key` in the language and region, else in the language alone,
// else in English. The result views built-in constants. A built-in text that
// does not parse, or a key that English lacks, is an internal fault.
std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key);

// The same lookup in the form element records take it (`TermLookup`): key
// first, the region as a pointer (null for none).
std::string_view term(std::string_view key, const Lang& lang, const Region* region);

// The localized name of an element kind in a language and region (the kind's
// term); none for kinds without one.
std::optional<std::string_view> local_name(Element elem, Lang lang, std::optional<Region> region);
// The same in the locale of a style chain.
std::optional<std::string_view> local_name_in(Element elem, const StyleChain& chain);
// The word for a page in the locale of a style chain, for references and
// link descriptions.
std::string_view page_local_name_in(const StyleChain& chain);

// The names of the built-in texts, in table order, and the text of each.
struct Translation {
  std::string_view name;
  std::string_view text;
};
std::span<const Translation> translations();

}  // namespace selvo::library
