#pragma once
// Style reads and content shapes that layout needs beyond the generated
// getters: the nesting depth of lists and the numbers of enclosing
// enumeration items (internal fields the list rules set for their items),
// content styled with a list of text decorations, and the strokes of
// four sides resolved against the styles.

#include <cstdint>
#include <optional>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout {

// The internal field ids, past the elements' field tables.
inline constexpr std::uint8_t kListDepthField = 7;
inline constexpr std::uint8_t kEnumParentsField = 10;
inline constexpr std::uint8_t kInTermListField = 6;

// The list depth: every value along the chain added up; 0 when none is set.
std::uint64_t get_list_depth(const library::StyleChain& chain);
// A property adding one level (or `levels`) of list nesting.
void set_list_depth(library::Styles& styles, std::uint64_t levels);

// The numbers of the enclosing enumeration items, outer items first: each
// value along the chain appended after those from further out.
std::vector<std::uint64_t> get_enum_parents(const library::StyleChain& chain);
void set_enum_parents(library::Styles& styles, std::vector<std::uint64_t> parents);

// Whether the content stands in a term list (the term-list rule sets it).
bool in_term_list(const library::StyleChain& chain);
void set_in_term_list(library::Styles& styles, bool inside);

// `content` styled with the text element's decoration list set to
// `decorations` (the decoration show rules use it).
library::Content styled_with_text_deco(library::Content content,
                                       std::vector<library::Decoration> decorations);
// The decorations of the text under the chain: each list along the chain,
// those set further out first.
std::vector<library::Decoration> get_text_deco(const library::StyleChain& chain);

// Per side, in the order left, top, right, bottom: a side not given stays
// not given, a side given as none stays none, and a stroke has its lengths
// made absolute at the chain's font size.
using SideStrokes = library::Sides<std::optional<std::optional<library::Stroke<library::Length>>>>;
using ResolvedSideStrokes = library::Sides<std::optional<std::optional<library::Stroke<library::Abs>>>>;
ResolvedSideStrokes resolve_strokes(const SideStrokes& sides, const library::StyleChain& chain);

}  // namespace selvo::layout
