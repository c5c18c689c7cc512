// The math layout context: the dispatch of items, the collection of the
// fragments of a part, the switch of math font, and the choice of the font.

#include "math/context.hpp"
#include "math/constructs.hpp"


#include <algorithm>
#include <string>
#include <utility>

#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::math {

using library::math::EquationElem;

namespace {

Abs item_text_size(const StyleChain& styles) { return library::get_text_size(styles).resolve(styles); }

// A zero width is answered directly so that it stays zero whatever the size is.
Abs gap_of(double em, Abs size) { return em == 0.0 ? Abs::zero() : Em(em).at_size(size); }

// Compares names, coverage and order. Order counts because select_math_font takes the first family
// that works. Patterns are compared as text, so two spellings of one pattern count as different,
// which costs a new font selection but no wrong result. as_regex is reached only once both sides
// are known not to be the Latin-in-CJK case.
bool same_families(const library::FontList& a, const library::FontList& b) {
  if (a.families.size() != b.families.size()) return false;
  for (std::size_t i = 0; i < a.families.size(); ++i) {
    const library::FontFamily& x = a.families[i];
    const library::FontFamily& y = b.families[i];
    if (x.name != y.name || x.covers.has_value() != y.covers.has_value()) return false;
    if (x.covers && (x.covers->is_latin_in_cjk() != y.covers->is_latin_in_cjk() ||
                     (!x.covers->is_latin_in_cjk() && x.covers->as_regex().pattern() != y.covers->as_regex().pattern()))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The innermost font of the stack that collect_fragments pushes to and pops from. The reference
// holds only until that stack changes, so code that lays out further items should copy the font or
// ask again.
const FontInstance& MathLayoutState::font() const {
  if (fonts_.empty()) utils::fault("math layout without a font");
  return fonts_.back();
}

DiagResult<void> MathLayoutState::emit_item(MathItem& item, const StyleChain& styles) {
  if (const ir::SpacingItem* spacing = item.spacing()) {
    // The em part is measured at the size stored with the item, not at that of the current chain.
    // An absolute 2 plus 0.5 em at size 10 gives a gap of 7.
    push(MathGap{finite_abs((spacing->abs + spacing->em.at_size(spacing->font_size)).to_raw())});
    return {};
  }
  if (item.is_space()) {
    const Em width = font().math().space_width;
    push(MathGap{width.get() == 0.0 ? Abs::zero() : width.at_size(library::resolve_font_size(styles))});
    return {};
  }
  if (const ir::TagItem* tag = item.tag()) {
    push(MathMarker{tag->tag});
    return {};
  }
  Component* c = item.component();
  if (c == nullptr) utils::fault("a raw marker in a resolved math tree");
  // Leading space goes in before the component and trailing space after it, as separate gaps, so
  // the component's own fragments do not include them. The no_leading flag suppresses only the
  // first.
  const std::optional<double> leading = c->props.leading;
  if (leading && !c->props.no_leading && *leading != 0.0) {
    push(MathGap{gap_of(*leading, item_text_size(styles))});
  }
  SELVO_CHECK(emit_component(*this, item, *c, styles));
  if (c->props.trailing && *c->props.trailing != 0.0) {
    push(MathGap{gap_of(*c->props.trailing, item_text_size(styles))});
  }
  return {};
}

DiagResult<Fragments> MathLayoutState::collect_fragments(MathItem& item, const StyleChain& given) {
  const Component* own = item.component();
  const StyleChain& styles = own != nullptr ? own->styles : given;
  // Everything emitted from this index on belongs to this collection. Nested collections cut off
  // their own tail before they return, so emitted_ behaves like a stack and the outer fragments
  // stay untouched.
  const std::size_t start = emitted_.size();
  const library::FontList outer = library::get_text_font(styles);
  const auto emit_one = [&](MathItem& child) -> DiagResult<void> {
    const Component* cc = child.component();
    const StyleChain& chain = cc != nullptr ? cc->styles : styles;
    // A child keeps the current font unless its family list differs from that of the surrounding
    // item. Changes of size or weight alone do not select a new one.
    if (chain == styles || same_families(library::get_text_font(chain), outer)) return emit_item(child, chain);
    SELVO_TRY(FontInstance font, select_math_font(engine_, chain, cc != nullptr ? cc->props.span : library::Span::detached()));
    // Declared here so that it lives through the emit_item call that uses the chain built with it.
    library::Styles storage;
    const StyleChain scaled = with_script_scale(font, chain, storage);
    fonts_.push_back(std::move(font));
    // The result is held instead of being checked at once, so the font is popped on failure too
    // and later items do not continue in the child's font.
    DiagResult<void> result = emit_item(child, scaled);
    fonts_.pop_back();
    return result;
  };
  Component* group = item.component();
  if (group != nullptr && group->group() != nullptr) {
    for (MathItem& child : group->group()->items) {
      SELVO_CHECK(emit_one(child));
    }
  } else {
    SELVO_CHECK(emit_one(item));
  }
  if (emitted_.size() < start) utils::fault("math fragments taken away under a collection");
  Fragments out(std::make_move_iterator(emitted_.begin() + static_cast<std::ptrdiff_t>(start)),
                std::make_move_iterator(emitted_.end()));
  // This only ever shrinks the list, so the gap is a filler that resize requires and never adds.
  emitted_.resize(start, MathGap{});
  return out;
}

DiagResult<MathFragment> MathLayoutState::collect_single(MathItem& item, const StyleChain& styles) {
  SELVO_TRY(Fragments fragments, collect_fragments(item, styles));
  // A lone fragment is passed through unchanged, so a single glyph keeps its own font, italic
  // correction and attachment points. None or several are joined into one box.
  if (fragments.size() == 1) return std::move(fragments.front());
  bool text_like = true;
  for (const MathFragment& f : fragments) {
    // Gaps and markers have no say, and one glyph or box that is not text-like settles it for the
    // whole. An empty item counts as text-like.
    if (f.glyph() != nullptr || f.box() != nullptr) text_like = text_like && f.counts_as_text();
  }
  const Component* own = item.component();
  const StyleChain& chain = own != nullptr ? own->styles : styles;
  const ir::MathProperties props = ir::math_style_from_chain(chain, std::nullopt, library::Span::detached());
  std::vector<Fragments> segments;
  segments.push_back(std::move(fragments));
  Frame frame = segments_into_frame(std::move(segments), {}, SegmentAnchor::EndAtPoint, std::nullopt);
  MathBox box = MathBox::from_frame(props.size, std::nullopt, chain, std::move(frame));
  box.counts_as_text = text_like;
  return MathFragment(std::move(box));
}

DiagResult<FontInstance> select_math_font(Engine& engine, const StyleChain& styles, library::Span span) {
  const library::FontVariant variant = library::text::variant(styles);
  const Abs size = item_text_size(styles);
  const library::FontVariations variations = library::get_text_variations(styles);
  const auto book = engine.world.font_book();
  if (book) {
    // The text's families, then the math fallback families.
    for (const library::FontFamily& family : library::math::families(styles)) {
      // A family restricted to certain characters cannot serve as the font for a whole formula, so
      // it is passed over. A family that is not found or whose font does not load is skipped as
      // well, and the error below is reached only when none is left.
      if (family.covers) continue;
      const std::optional<std::size_t> index = book->get().select(family.name.view(), variant);
      if (!index) continue;
      const std::optional<library::Font> font = engine.world.font(*index);
      if (!font) continue;
      return library::instantiate(*font, variant, variations, size);
    }
  }
  return utils::unexpected(library::DiagList{library::SourceDiagnostic::error(span, "no font could be found")});
}

void warn_if_not_math_font(const FontInstance& font, Engine& engine, library::Span span) {
  if (font.font().info().flags.has(library::FontFlags::kMath)) return;
  engine.sink.warn(library::SourceDiagnostic::warning(span, "current font is not designed for math")
                       .with_hint("rendering may be poor"));
}

// Script sizes depend on the font, so a switch of font must also replace the scale inherited from
// the outer one. The caller supplies `storage` and keeps it for as long as the returned chain is
// used.
StyleChain with_script_scale(const FontInstance& font, const StyleChain& styles, library::Styles& storage) {
  const library::MathConstants& constants = font.math();
  const library::ScriptScale scale{constants.script_percent_scale_down, constants.script_script_percent_scale_down};
  storage.set(library::Property(EquationElem::elem(), library::kEquationScriptScaleField, library::Block::make(scale)));
  return styles.chain(storage);
}

}  // namespace selvo::layout::math
