/*
 * Reads the region and the language out of locale tags and picks a default paper size from the
 * region. default_paper builds on region_of_locale: no locale or no region gives Letter, and a
 * region outside kLetterRegions gives A4.
 */
#include "pilvar/core/region.hpp"

#include <algorithm>

#include "ascii.hpp"

namespace pilvar::core::region {

std::optional<std::string> region_of_locale(std::string_view tag) {
  // Drops an encoding or modifier suffix, so "en_US.UTF-8" is searched as "en_US" and gives "US".
  tag = tag.substr(0, tag.find_first_of("@."));
  bool first = true;
  while (true) {
    const std::size_t end = tag.find_first_of("-_");
    const std::string_view piece = tag.substr(0, end);
    // The first piece is the language, so "de" alone gives no region.
    if (!first) {
      if (piece.size() == 2 && ascii::is_alpha(piece[0]) && ascii::is_alpha(piece[1])) {
        return std::string{ascii::upper(piece[0]), ascii::upper(piece[1])};
      }
      if (piece.size() == 3 && std::all_of(piece.begin(), piece.end(), ascii::is_digit)) {
        return std::string(piece);
      }
      // A single character opens an extension, where two letters no longer mean a region: "ca" in
      // "en-u-ca-gregory" names a calendar.
      if (piece.size() == 1) return std::nullopt;
    }
    first = false;
    if (end == std::string_view::npos) return std::nullopt;
    tag.remove_prefix(end + 1);
  }
}

std::optional<std::string> language_of_locale(std::string_view tag) {
  const std::string_view prefix = tag.substr(0, tag.find_first_of("-_.@"));
  if (prefix.size() < 2 || prefix.size() > 3) return std::nullopt;
  if (!std::all_of(prefix.begin(), prefix.end(), ascii::is_alpha)) return std::nullopt;
  return ascii::to_lower(prefix);
}

PageSize default_paper(std::optional<std::string_view> locale) {
  const auto region = locale ? region_of_locale(*locale) : std::nullopt;
  if (!region) return {PageSize::Kind::Letter};
  const bool letter = std::any_of(kLetterRegions.begin(), kLetterRegions.end(),
                                  [&](std::string_view code) { return ascii::iequals(code, *region); });
  return {letter ? PageSize::Kind::Letter : PageSize::Kind::A4};
}

}  // namespace pilvar::core::region
