/*
 * Looks up translated terms in the built-in translation texts. A lookup goes from `localized_str`
 * to `parse_language_bundle`, which finds the text by name, parses it on first use and keeps the
 * result for later calls. Terms missing for a region are sought in the plain language and then in
 * English. Elements reach the same lookup through a function slot in their vtable, which is handed
 * `term`.
 */
#include "selvo/library/text/terms.hpp"

#include <algorithm>
#include <mutex>
#include <string>

#include "foundations/unicode_text.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/utils/fault.hpp"
#include "translations.hpp"

namespace selvo::library {

namespace {

using BundleResult = utils::Expected<TranslationBundle, std::string_view>;

std::string_view trim(std::string_view text) { return detail::trim_white_space(text, true, true); }

// Built-in texts never change, so the parse of each is kept for the life of
// the process: one cell per table entry, filled on first need.
struct BundleCell {
  std::once_flag once;
  std::optional<BundleResult> result;
};

// A success without keys rather than an error, so a language that has no text simply falls through
// to the next step of the lookup.
const BundleResult& empty_bundle() {
  static const BundleResult empty{TranslationBundle{}};
  return empty;
}

}  // namespace

std::optional<std::string_view> TranslationBundle::get(std::string_view key) const {
  for (const auto& [k, v] : entries_) {
    if (k == key) return v;
  }
  return std::nullopt;
}

bool TranslationBundle::insert(std::string_view key, std::string_view value) {
  // The first value of a key stays; the parser turns the false into a duplicate key error.
  if (get(key)) return false;
  entries_.emplace_back(key, value);
  return true;
}

// Each line must be a `key = value` pair or begin with "#". Blank lines between entries are errors
// too, as they have no "="; only those at the ends vanish in the first trim.
utils::Expected<TranslationBundle, std::string_view> parse_translation(std::string_view text) {
  TranslationBundle bundle;
  std::string_view rest = trim(text);
  // A trimmed empty text is one empty line, which has no "=".
  while (true) {
    const std::size_t feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim(line);
    if (line.empty() || line.front() != '#') {
      // Splits at the first "=", so a value can contain more of them: `a = b=c` gives key "a" and
      // value "b=c".
      const std::size_t equals = line.find('=');
      if (equals == std::string_view::npos) {
        return utils::unexpected(std::string_view("malformed translation file: line without \"=\""));
      }
      const std::string_view value = trim(line.substr(equals + 1));
      if (value.empty()) return utils::unexpected(std::string_view("malformed translation file: empty translation value"));
      if (!bundle.insert(trim(line.substr(0, equals)), value)) {
        return utils::unexpected(std::string_view("malformed translation file: duplicate key"));
      }
    }
    if (feed == std::string_view::npos) break;
    rest.remove_prefix(feed + 1);
  }
  return bundle;
}

const utils::Expected<TranslationBundle, std::string_view>& parse_language_bundle(Lang lang,
                                                                                  std::optional<Region> region) {
  std::string name(lang.as_str());
  if (region) {
    name += '-';
    name.append(region->as_str());
  }
  // The binary search needs the table sorted by name in byte order, with names built as here, such
  // as "de" or "de-CH".
  const auto found = std::lower_bound(kTranslations.begin(), kTranslations.end(), name,
                                      [](const Translation& entry, const std::string& n) { return entry.name < n; });
  if (found == kTranslations.end() || found->name != name) return empty_bundle();

  static std::array<BundleCell, kTranslationCount> cells;
  // Cells share the table's indices. `call_once` makes threads that arrive together wait for one
  // parse, and a failed parse is kept as well, so the returned reference stays valid in either
  // case.
  BundleCell& cell = cells[static_cast<std::size_t>(found - kTranslations.begin())];
  std::call_once(cell.once, [&] { cell.result.emplace(parse_translation(found->text)); });
  return *cell.result;
}

std::string_view localized_str(Lang lang, std::optional<Region> region, std::string_view key) {
  const auto look = [&](Lang l, std::optional<Region> r) -> std::optional<std::string_view> {
    const BundleResult& bundle = parse_language_bundle(l, r);
    // A malformed text is a fault, not a reason to try the next language.
    if (!bundle) utils::fault(std::string(bundle.error()) + " (" + std::string(l.as_str()) + ")");
    return bundle->get(key);
  };
  // For French in Switzerland the order is "fr-CH", "fr", then English, so a regional text needs
  // only the terms that differ. English must hold every key that the others may lack.
  if (region) {
    if (auto value = look(lang, region)) return *value;
  }
  if (auto value = look(lang, std::nullopt)) return *value;
  if (auto value = look(Lang::english(), std::nullopt)) return *value;
  utils::fault("no English term for the key " + std::string(key));
}

std::string_view term(std::string_view key, const Lang& lang, const Region* region) {
  return localized_str(lang, region != nullptr ? std::optional<Region>(*region) : std::nullopt, key);
}

std::optional<std::string_view> local_name(Element elem, Lang lang, std::optional<Region> region) {
  const auto slot = elem.vtable().local_name;
  if (slot == nullptr) return std::nullopt;
  // The region pointer refers to this function's own parameter, so the slot must not keep it
  // beyond the call.
  return slot(&term, lang, region ? &*region : nullptr);
}

std::optional<std::string_view> local_name_in(Element elem, const StyleChain& chain) {
  const Locale locale = Locale::get_in(chain);
  return local_name(elem, locale.lang, locale.region);
}

std::string_view page_local_name_in(const StyleChain& chain) {
  const Locale locale = Locale::get_in(chain);
  return localized_str(locale.lang, locale.region, "page");
}

std::span<const Translation> translations() { return kTranslations; }

}  // namespace selvo::library
