// Headings (number and hanging indent), titles, quotes, raw text and links:
// rules that build replacement content from the element's fields.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/library/model/link_resolve.hpp"
#include "selvo/library/model/quote.hpp"
#include "selvo/library/style/getters_model.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::layout::rules {
namespace {

using library::Abs;
using library::BlockBody;
using library::Length;
using library::Rel;
using library::Smart;
using library::Spacing;
namespace el = library::layout;
namespace md = library::model;

}  // namespace

Content h_space(Length amount, std::optional<bool> weak) {
  el::HElem h{Spacing(Rel::from_length(amount)), {}};
  if (weak) h.weak = *weak;
  return Content::pack(std::move(h));
}

Content weak_zero_space() { return h_space(Length::zero(), true); }

Content block_of(Content body, library::Span span) {
  el::BlockElem block{};
  block.body = std::optional<BlockBody>(BlockBody{std::move(body)});
  return Content::pack(std::move(block)).spanned(span);
}

DiagResult<Content> heading_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const md::HeadingElem& heading = **content.to_packed<md::HeadingElem>();
  const Abs font_size = library::resolve_font_size(styles);
  const Smart<Length> hanging = field<md::HeadingElem>(heading.hanging_indent, styles, md::HeadingElem::kHangingIndent);
  Abs indent = hanging.is_auto() ? Abs::zero() : hanging.custom()->resolve(font_size);

  Content realized = heading.body;
  const std::optional<library::Numbering> numbering =
      field<md::HeadingElem>(heading.numbering, styles, md::HeadingElem::kNumbering);
  if (numbering) {
    const std::optional<library::Location> location = content.location();
    if (!location) utils::fault("a numbered heading without a location");
    const library::Counter counter(
        library::CounterKey::selector(library::Selector::elem(md::HeadingElem::elem())));
    SELVO_TRY(Content number,
              counter.display_at(engine, *location, styles, *numbering, content.span()));
    if (hanging.is_auto() && flow::alignment_in(styles).x == library::SettledAlignment::Start) {
      // The number alone, measured where the heading stands.
      const library::LocatorParent anchor(*location, content.span());
      library::Locator locator = library::Locator::with_parent(anchor);
      const library::LayoutRegion unbounded{library::Size{Abs::inf(), Abs::inf()}, {false, false}};
      SELVO_TRY(library::Frame frame, layout_frame(engine, number, locator, styles, unbounded));
      indent = frame.width() + Length::from_em(library::Em(0.3)).resolve(font_size);
    }
    realized = Content::sequence(
        {std::move(number), h_space(Length::from_em(library::Em(0.3)), true), std::move(realized)});
  }

  if (indent.to_raw() == 0.0) return block_of(std::move(realized), content.span());
  realized = Content::sequence({h_space(Length::from_abs(-indent), std::nullopt), std::move(realized)});
  el::BlockElem block{};
  library::Sides<std::optional<Rel>> inset;
  start_side(inset, library::resolve_text_dir(styles)) = Rel::from_length(Length::from_abs(indent));
  block.inset = inset;
  block.body = std::optional<BlockBody>(BlockBody{std::move(realized)});
  return Content::pack(std::move(block)).spanned(content.span());
}

DiagResult<Content> title_rule(const Content& content, Engine&, const StyleChain& styles) {
  auto body = library::resolve_title_body(content, styles);
  if (!body) return utils::unexpected(library::error_at_span(content.span(), body.error()));
  return block_of(std::move(*body), content.span());
}

// Marks alternate with the nesting depth and are written out as the
// language's characters, so that what the quote ends with cannot turn its
// closing mark into an opening one.
DiagResult<Content> quote_rule(const Content& content, Engine&, const StyleChain& styles) {
  return md::quote_realize(content, styles);
}

namespace {

// Lines of a long listing laid out in one flow. A listing whose show rule
// makes each line a paragraph or block of its own (a code listing: a line
// a paragraph, a long line a block) puts every this many lines in a block
// of their own, with no spacing around it and free to break: the lines
// stand where they stood, and each block's flow is realized and collected
// alone, so that what realization and collection hold for its lines goes
// once the block is laid out. One flow of a 512 KiB listing held them for
// all its 41,000 lines at once.
constexpr std::size_t kListingPiece = 1024;

// Whether a show rule of the chain replaces raw lines by what a function
// makes of them.
bool lines_shown_by_function(const StyleChain& styles) {
  bool found = false;
  styles.walk([&](const library::StyleEntry& entry) {
    const library::Recipe* recipe = entry.recipe();
    if (recipe == nullptr || !recipe->selector) return false;
    const library::Selector::Elem* selected = recipe->selector->as_elem();
    if (selected == nullptr || selected->filters || selected->element != library::text::RawLine::elem()) {
      return false;
    }
    found = std::holds_alternative<library::Func>(recipe->transform);
    return found;
  });
  return found;
}

// Whether paragraphs get a first-line indent, which the first line of a
// block would lose where it follows a paragraph in one flow.
bool first_lines_indented(const StyleChain& styles) {
  const library::Length amount =
      library::get_par_first_line_indent(styles).amount.value_or(library::Length::zero());
  return amount.abs.to_raw() != 0.0 || amount.em.get() != 0.0;
}

// The lines with their breaks, `kListingPiece` lines a block. Where blocks
// have a width of their own, a piece's lines are laid out by
// flow::layout_listing_piece, which prepares them while the piece before
// is laid out; the lines stand as a block of them would set them (one of
// automatic width would be laid out once more at its widest part, which
// depends on more than its lines).
std::vector<Content> listing_pieces(const std::vector<Content>& joined, bool prepared) {
  std::vector<Content> pieces;
  pieces.reserve((joined.size() + 2 * kListingPiece - 1) / (2 * kListingPiece));
  for (std::size_t first = 0; first < joined.size(); first += 2 * kListingPiece) {
    const std::size_t last = std::min(joined.size(), first + 2 * kListingPiece);
    // Nothing of its own to show, whatever set rules for blocks are in force.
    el::BlockElem block{};
    block.height = library::Sizing();
    block.breakable = true;
    block.sticky = false;
    block.clip = false;
    block.fill = std::optional<library::Paint>();
    block.stroke = library::Sides<std::optional<std::optional<library::Stroke<Length>>>>::splat(
        std::optional<std::optional<library::Stroke<Length>>>(std::in_place));
    block.inset = library::Sides<std::optional<Rel>>::splat(Rel::zero());
    block.outset = library::Sides<std::optional<Rel>>::splat(Rel::zero());
    block.above = Smart<Spacing>(Spacing(Rel::zero()));
    block.below = Smart<Spacing>(Spacing(Rel::zero()));
    Content lines = Content::sequence(std::vector<Content>(joined.begin() + static_cast<std::ptrdiff_t>(first),
                                                           joined.begin() + static_cast<std::ptrdiff_t>(last)));
    block.body = prepared ? std::optional<BlockBody>(BlockBody{library::BlockMultiCallback{
                                std::move(lines), &flow::layout_listing_piece}})
                          : std::optional<BlockBody>(BlockBody{std::move(lines)});
    pieces.push_back(Content::pack(std::move(block)));
  }
  return pieces;
}

}  // namespace

DiagResult<Content> raw_rule(const Content& content, Engine&, const StyleChain& styles) {
  const library::text::RawElem& raw = **content.to_packed<library::text::RawElem>();
  // One break shared between all lines, in a list of exactly their room:
  // a long listing held a break element and a doubled list's slack for
  // every line while it was laid out.
  static const Content* const kBreak = new Content(Content::pack(library::text::LinebreakElem{}));
  std::vector<Content> joined;
  if (raw.lines.is_set()) {
    const auto& lines = raw.lines.get();
    if (!lines.empty()) joined.reserve(2 * lines.size() - 1);
    for (const Content& line : lines) {
      if (!joined.empty()) joined.push_back(*kBreak);
      joined.push_back(line);
    }
  }
  if (!field<library::text::RawElem>(raw.block, styles, library::text::RawElem::kBlock)) {
    return Content::sequence(std::move(joined));
  }
  const library::HAlignment align = field<library::text::RawElem>(raw.align, styles, library::text::RawElem::kAlign);
  // Lines aligned to the start stand alike in a block as wide as the widest
  // of its own lines; others would be aligned within that block.
  if (joined.size() > 2 * kListingPiece && align == library::HAlignment::Start &&
      lines_shown_by_function(styles) && !first_lines_indented(styles)) {
    const bool own_width =
        !styles.get(el::BlockElem::elem(), el::BlockElem::kWidth, Smart<Rel>()).is_auto();
    joined = listing_pieces(joined, own_width);
  }
  return block_of(aligned(Content::sequence(std::move(joined)), library::Alignment(align)), content.span());
}

DiagResult<Content> link_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const md::LinkElem& link = **content.to_packed<md::LinkElem>();
  SELVO_TRY(library::Destination destination,
            library::resolve_link_target(link.dest, engine, content.span()));
  SELVO_TRY(library::Str alt, library::alt_text(destination, engine, styles, content.span()));
  return library::linked(link.body, std::move(destination), std::move(alt));
}

DiagResult<Content> direct_link_rule(const Content& content, Engine&, const StyleChain&) {
  const md::DirectLinkElem& link = **content.to_packed<md::DirectLinkElem>();
  return library::linked(link.body, library::Destination(link.loc), link.alt);
}

}  // namespace selvo::layout::rules
