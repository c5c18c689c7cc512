// References, citation groups and bibliographies: what the elements' own
// services realize, laid out as the bibliography's grid of prefixes and
// entries or as one block per entry; and the indented blocks of citation
// styles.

#include <optional>
#include <utility>
#include <vector>

#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/layout/grid.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/csl_indent_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/layout/grid_children.hpp"
#include "selvo/library/layout/grid_values.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/model/bibliography_title.hpp"
#include "selvo/library/model/citation.hpp"
#include "selvo/library/model/reference.hpp"
#include "selvo/library/model/works.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::layout::rules {
namespace {

using library::Length;
using library::Rel;
using MarkerKind = library::PdfMarkerKind::Variant;
namespace el = library::layout;
namespace md = library::model;

// The gap between the prefix column and the entries, and the hanging
// indent of entries without prefixes.
constexpr double kPrefixGutterEm = 0.65;
constexpr double kHangingIndentEm = 1.5;

library::TrackSizings tracks_of(std::vector<library::Sizing> sizings) {
  return library::TrackSizings{std::move(sizings)};
}

// Sets only the body and leaves the other cell fields at their defaults, so nothing here says
// which column a cell belongs to; the order in which the caller pushes the cells has to carry
// that.
Content bibliography_cell(Content body) {
  el::GridCell cell{};
  cell.body = std::move(body);
  return Content::pack(std::move(cell));
}

// The prefixes in one column and the entries in the other.
DiagResult<Content> bibliography_grid(const library::RenderedBibliography& rendered, Engine& engine,
                                      const StyleChain& styles, library::Span span) {
  // The unset value passed in leaves the spacing to the styles, so entries stand as far apart as
  // paragraphs do under the same chain.
  const Length row_gutter = field<md::ParElem>(library::Settable<Length>(), styles, md::ParElem::kSpacing);
  el::GridElem grid{};
  grid.columns = tracks_of({library::Sizing(), library::Sizing()});
  grid.column_gutter =
      tracks_of({library::Sizing(Rel::from_length(Length::from_em(library::Em(kPrefixGutterEm))))});
  grid.row_gutter = tracks_of({library::Sizing(Rel::from_length(row_gutter))});
  // Two cells per entry, prefix first, to match the two columns. An entry without a prefix still
  // pushes an empty cell: with three entries of which the second has none, six cells fill three
  // rows, while leaving one out would put the second reference in the prefix column and shift what
  // follows.
  for (const library::RenderedEntry& entry : rendered.entries) {
    // The entry's location sits on the prefix, even an empty one, and not on the reference beside
    // it.
    Content prefix = Content(entry.prefix.value_or(Content::empty())).located(entry.location);
    grid.children.push_back(library::GridChild{
        bibliography_cell(tagged(std::move(prefix), library::PdfMarkerKind::of(MarkerKind::ListItemLabel)))});
    grid.children.push_back(library::GridChild{
        bibliography_cell(tagged(entry.reference, library::PdfMarkerKind::of(MarkerKind::BibEntry)))});
  }
  Content packed = Content::pack(std::move(grid)).spanned(span);
  // Has to run while `packed` is still held here, since the block's callback takes it over below;
  // a failure ends the rule before any block is made.
  SELVO_CHECK(el::GridElem::synthesize(packed, engine, styles));
  el::BlockElem block{};
  block.body = std::optional<library::BlockBody>(
      library::BlockBody{library::BlockMultiCallback{std::move(packed), &layout_grid}});
  return tagged(Content::pack(std::move(block)).spanned(span), library::PdfMarkerKind::bibliography(true));
}

// One block per entry, with a hanging indent when the style asks for one.
Content bibliography_list(const library::RenderedBibliography& rendered, const StyleChain& styles,
                          library::Span span) {
  std::vector<Content> blocks;
  blocks.reserve(rendered.entries.size());
  for (const library::RenderedEntry& entry : rendered.entries) {
    // With no prefix cell to carry it, the location goes on the reference itself.
    Content body = tagged(Content(entry.reference).located(entry.location),
                          library::PdfMarkerKind::of(MarkerKind::BibEntry));
    if (!rendered.hanging_indent) {
      blocks.push_back(block_of(std::move(body), span));
      continue;
    }
    // One value serves twice: the start side is inset by 1.5em and the first line is pulled back
    // by -1.5em. The first line thus begins at the block's edge and the later ones 1.5em in;
    // changing only one of the two would break that.
    const Length indent = Length::from_em(library::Em(kHangingIndentEm));
    el::BlockElem block{};
    library::Sides<std::optional<Rel>> inset;
    // The start side follows the text direction, and the other sides of the inset stay unset.
    start_side(inset, library::resolve_text_dir(styles)) = Rel::from_length(indent);
    block.inset = inset;
    block.body = std::optional<library::BlockBody>(
        library::BlockBody{Content::sequence({h_space(-indent, std::nullopt), std::move(body)})});
    blocks.push_back(Content::pack(std::move(block)).spanned(span));
  }
  return tagged(Content::sequence(std::move(blocks)), library::PdfMarkerKind::bibliography(false));
}

}  // namespace

DiagResult<Content> ref_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  return md::ref_realize(content, engine, styles);
}

DiagResult<Content> cite_group_rule(const Content& content, Engine& engine, const StyleChain&) {
  return md::cite_group_realize(content, engine);
}

// Puts the title, if there is one, before the entries, which are looked up by this element's
// location and set as a grid or as a list.
DiagResult<Content> bibliography_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const library::Span span = content.span();
  const std::optional<library::Location> location = content.location();
  // The location is the key for the lookup in the works below, so there is nothing to go on
  // without it.
  if (!location) utils::fault("a bibliography without a location");
  std::vector<Content> seq;
  if (std::optional<Content> title = md::bibliography_realize_title(content, styles)) seq.push_back(std::move(*title));
  SELVO_TRY(std::shared_ptr<const library::Works> works, library::Works::generate(engine, span));
  // `rendered` is a plain pointer obtained through `works`, which stays in scope until the last
  // use of it.
  SELVO_TRY(const library::RenderedBibliography* rendered, works->bibliography(*location, span));
  // One prefix is enough for the grid: prefixes of none, some, none give three rows, two with an
  // empty first cell. With no entries the flag stays false, and the list branch yields an empty
  // tagged sequence.
  bool any_prefix = false;
  for (const library::RenderedEntry& entry : rendered->entries) any_prefix = any_prefix || entry.prefix.has_value();
  if (any_prefix) {
    SELVO_TRY(Content grid, bibliography_grid(*rendered, engine, styles, span));
    seq.push_back(std::move(grid));
  } else {
    seq.push_back(bibliography_list(*rendered, styles, span));
  }
  return Content::sequence(std::move(seq));
}

DiagResult<Content> csl_indent_rule(const Content& content, Engine&, const StyleChain&) {
  // Every side unset: the amount comes from the styles (a bibliography sets
  // its left side).
  el::PadElem pad{};
  // Dereferenced unchecked, so the rule must only be given a `CslIndentElem`.
  pad.body = (**content.to_packed<md::CslIndentElem>()).body;
  return Content::pack(std::move(pad)).spanned(content.span());
}

}  // namespace selvo::layout::rules
