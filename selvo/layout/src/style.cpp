/*
 * Reads and writes the layout state that travels through style chains: nesting of lists and enums,
 * whether a term list encloses the content, and text decorations. Each setter stores a property
 * under an element's internal field and its getter reads the same field back, so the two must
 * agree on field and value type. Depth, enum parents and decorations are folded over nested
 * settings, while the term list flag is read as a single value. Side strokes are resolved
 * separately, with the chain's font size.
 */
#include "selvo/layout/style.hpp"

#include <cstdint>
#include <utility>
#include <vector>

#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/internal_fields.hpp"

namespace selvo::layout {

using library::Property;
using library::StyleEntry;
using library::model::EnumElem;
using library::model::ListElem;
using library::model::TermsElem;

std::uint64_t get_list_depth(const library::StyleChain& chain) {
  return chain.get_folded(ListElem::elem(), kListDepthField, std::uint64_t{0},
                          [](std::uint64_t inner, std::uint64_t outer) { return inner + outer; });
}

// The value is a number of levels to add, not the final depth: setting 1 within a scope that
// already set 1 reads back as 2.
void set_list_depth(library::Styles& styles, std::uint64_t levels) {
  styles.set(Property(ListElem::elem(), kListDepthField, library::Block::make<std::uint64_t>(levels)));
}

std::vector<std::uint64_t> get_enum_parents(const library::StyleChain& chain) {
  return chain.get_folded(EnumElem::elem(), kEnumParentsField, std::vector<std::uint64_t>{},
                          [](std::vector<std::uint64_t> inner, const std::vector<std::uint64_t>& outer) {
                            // Outer entries go first, so the path runs from the outermost enum
                            // inwards: outer {2} and inner {1} give {2, 1}.
                            std::vector<std::uint64_t> joined = outer;
                            joined.insert(joined.end(), inner.begin(), inner.end());
                            return joined;
                          });
}

void set_enum_parents(library::Styles& styles, std::vector<std::uint64_t> parents) {
  styles.set(Property(EnumElem::elem(), kEnumParentsField,
                      library::Block::make<std::vector<std::uint64_t>>(std::move(parents))));
}

bool in_term_list(const library::StyleChain& chain) {
  return chain.get(TermsElem::elem(), kInTermListField, false);
}

void set_in_term_list(library::Styles& styles, bool inside) {
  styles.set(Property(TermsElem::elem(), kInTermListField, library::Block::make<bool>(inside)));
}

library::Content styled_with_text_deco(library::Content content,
                                       std::vector<library::Decoration> decorations) {
  return std::move(content).styled(library::text::internal_property(
      library::text::InternalField::Decorations, std::move(decorations)));
}

std::vector<library::Decoration> get_text_deco(const library::StyleChain& chain) {
  using List = std::vector<library::Decoration>;
  return chain.get_folded(library::text::TextElem::elem(),
                          static_cast<std::uint8_t>(library::text::InternalField::Decorations), List{},
                          [](List inner, const List& outer) {
                            // Inner decorations are appended to the ones set further out instead
                            // of replacing them.
                            List joined = outer;
                            joined.insert(joined.end(), inner.begin(), inner.end());
                            return joined;
                          });
}

ResolvedSideStrokes resolve_strokes(const SideStrokes& sides, const library::StyleChain& chain) {
  const library::Abs font_size = library::resolve_font_size(chain);
  return sides.map([&](const std::optional<std::optional<library::Stroke<library::Length>>>& side)
                       -> std::optional<std::optional<library::Stroke<library::Abs>>> {
    // A side can be absent in two ways: an outer nullopt means it was not set, an inner one that
    // it was set to no stroke. Both are kept apart in the result.
    if (!side) return std::nullopt;
    if (!*side) return std::optional<library::Stroke<library::Abs>>();
    return std::optional<library::Stroke<library::Abs>>(library::resolve(**side, font_size));
  });
}

}  // namespace selvo::layout
