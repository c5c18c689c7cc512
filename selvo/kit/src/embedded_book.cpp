// The book of the fonts built into the executable.

#include <array>
#include <string>

#include "selvo/kit/embedded_fonts.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::kit {

namespace {

// The engine's default text, math and raw families, and the sans family of
// the same set, mapped to the embedded faces closest in role.
constexpr std::array kAliases{
    FamilyAlias{"Libertinus Serif", "Source Serif 4"},
    FamilyAlias{"New Computer Modern", "Source Serif 4"},
    FamilyAlias{"New Computer Modern Sans", "Source Sans 3"},
    FamilyAlias{"New Computer Modern Math", "STIX Math"},
    FamilyAlias{"DejaVu Sans Mono", "JetBrains Mono"},
};

}  // namespace

std::span<const FamilyAlias> embedded_family_aliases() { return kAliases; }

EmbeddedBook embedded_book() {
  EmbeddedBook out;
  for (const EmbeddedFont& embedded : embedded_fonts()) {
    std::optional<library::Font> font =
        library::Font::make(library::Bytes::from_static(embedded.data), 0);
    // The set is fixed at build time and tested to parse.
    if (!font) utils::fault("embedded font does not parse: " + std::string(embedded.name));
    out.book.push(font->info());
    out.fonts.push_back(std::move(*font));
  }
  for (const FamilyAlias& alias : kAliases) out.book.add_alias(alias.alias, alias.family);
  return out;
}

}  // namespace selvo::kit
