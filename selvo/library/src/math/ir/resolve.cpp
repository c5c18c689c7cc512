// Equation resolution: the dispatcher over element kinds and the resolvers
// of the simple kinds (symbols, text, spacing, operators, classes, middle
// delimiters, boxes, tags and embedded content).

#include "selvo/library/math/ir/resolve.hpp"

#include <unicode/uchar.h>

#include <string>
#include <utility>

#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/math/align_point_elem.hpp"
#include "selvo/library/elements/math/class_elem.hpp"
#include "selvo/library/elements/math/accent_elem.hpp"
#include "selvo/library/elements/math/attach_elem.hpp"
#include "selvo/library/elements/math/binom_elem.hpp"
#include "selvo/library/elements/math/cancel_elem.hpp"
#include "selvo/library/elements/math/cases_elem.hpp"
#include "selvo/library/elements/math/frac_elem.hpp"
#include "selvo/library/elements/math/limits_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/math/overline_elem.hpp"
#include "selvo/library/elements/math/primes_elem.hpp"
#include "selvo/library/elements/math/root_elem.hpp"
#include "selvo/library/elements/math/scripts_elem.hpp"
#include "selvo/library/elements/math/underline_elem.hpp"
#include "selvo/library/elements/math/vec_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/lr_elem.hpp"
#include "selvo/library/elements/math/mid_elem.hpp"
#include "selvo/library/elements/math/op_elem.hpp"
#include "selvo/library/elements/math/stretch_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/alphanumeric.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/syntax/lexer.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/grapheme.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::math::ir {

// Turns the content of an equation into a tree of math items. resolve_equation sets up the
// context, resolve_elem realizes content into pairs, and resolve_pair hands each pair to the
// resolver for its kind, which may call back into resolve_elem or resolve_content. The shared list
// context.items works as a stack: resolvers append to it, and a caller that needs the nested
// result notes the length first and takes the new tail off afterwards. resolve_content does this
// and reduces the tail to exactly one item. Content and style chains that must outlive a call go
// into the arena, which the finished result keeps alive.
std::vector<MathItem> take_tail(std::vector<MathItem>& items, std::size_t start) {
  std::vector<MathItem> tail(std::make_move_iterator(items.begin() + static_cast<std::ptrdiff_t>(start)),
                             std::make_move_iterator(items.end()));
  // Moving leaves hollow items behind, so they are erased and the list is back at the length the
  // caller noted. start may equal the size, which gives an empty tail, but must not exceed it.
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
  return tail;
}

namespace {

// ---- Symbols ----------------------------------------------------------------------------

struct Alphanumerics {
  std::optional<MathAlphabet> variant;
  bool bold = false;
  Smart<bool> italic;

  // Reads the settings from the style chain once, so that a resolver can style many clusters or
  // lines with the same values.
  static Alphanumerics of(const StyleChain& styles) {
    const Element eq = EquationElem::elem();
    return {styles.get<std::optional<MathAlphabet>>(eq, EquationElem::kInternal7, std::nullopt),
            styles.get<bool>(eq, EquationElem::kInternal9, false),
            styles.get<Smart<bool>>(eq, EquationElem::kInternal10, Smart<bool>())};
  }

  std::string style(std::string_view text) const {
    std::string out;
    // The decoder moves pos past each character it reads, which is why the loop has no step of its
    // own.
    for (std::size_t pos = 0; pos < text.size();) {
      append_styled(out, utils::utf8::next(text, pos), variant, bold, italic);
    }
    return out;
  }
};

// True only if every character of the cluster is ignorable; one visible character is enough to
// keep the whole cluster. An empty cluster counts as ignorable.
bool is_default_ignorable(std::string_view cluster) {
  for (std::size_t pos = 0; pos < cluster.size();) {
    const char32_t c = utils::utf8::next(cluster, pos);
    if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
  }
  return true;
}

// Separates integrals from other large operators in glyph_class, so that their limits are not
// moved above and below in display size.
bool is_integral(char32_t c) { return (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C); }

// The class and limits of a glyph by its first character: the engine's own
// choices first, then Unicode's class.
std::pair<std::optional<MathClass>, Limits> glyph_class(char32_t c) {
  switch (c) {
    case U'.':
    case U'/':
    case 0x22A5:
    case 0x22EE:
    case 0x22EF:
    case 0x22F0:
    case 0x22F1: return {MathClass::Normal, Limits::Never};
    case U':': return {MathClass::Relation, Limits::Always};
    case 0x060C: return {MathClass::Punctuation, Limits::Never};
    case 0x214B:
    case 0x27C7: return {MathClass::Binary, Limits::Never};
    case 0x23B0:
    case 0x27C5: return {MathClass::Opening, Limits::Never};
    case 0x23B1:
    case 0x27C6: return {MathClass::Closing, Limits::Never};
    default: break;
  }
  const std::optional<MathClass> cls = utils::default_math_class(c);
  if (cls == MathClass::Relation) return {cls, Limits::Always};
  if (cls == MathClass::Large) return {cls, is_integral(c) ? Limits::Never : Limits::Display};
  return {cls, Limits::Never};
}

// Pushes one glyph item per grapheme cluster, so a symbol can give several items, or none if all
// its clusters are ignorable.
void resolve_symbol(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const std::string_view text = fields_of<foundations::SymbolElem>(elem).text.view();
  const Alphanumerics alphanumerics = Alphanumerics::of(styles);
  for (std::string_view cluster : utils::grapheme::Clusters(text)) {
    if (is_default_ignorable(cluster)) continue;
    std::string styled = alphanumerics.style(cluster);
    // The class below is read from the first character alone and the item holds one glyph, so
    // styling must not have split the cluster.
    if (!utils::grapheme::is_single_cluster(styled)) {
      utils::fault("a styled math character is not one grapheme cluster");
    }
    std::size_t pos = 0;
    // The styled text is classified, not the source text, so the class belongs to the character
    // that will be shown.
    const auto [cls, limits] = glyph_class(utils::utf8::next(styled, pos));
    auto glyph = std::make_unique<GlyphRecord>();
    glyph->text = std::move(styled);
    // The glyph needs a definite class and falls back to Normal, while the component keeps the
    // empty class and so still tells that none was known.
    glyph->math_class = cls.value_or(MathClass::Normal);
    MathItem item = make_component(styles, cls, elem.span(), std::move(glyph));
    Component& component = *item.component();
    component.props.limits = limits;
    // vertical_flag is not set with this request. resolve_class relies on that to tell it from a
    // request written by a construct such as a fenced group.
    if (cls == MathClass::Large && component.props.size == MathSize::Display) {
      component.glyph()->vertical = display_operator_request();
    }
    context.items.push_back(std::move(item));
  }
}

// ---- Text -------------------------------------------------------------------------------

bool is_number(std::string_view line) {
  bool digit = false;
  int stops = 0;
  for (char c : line) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.') {
      ++stops;
    } else {
      return false;
    }
  }
  return digit && stops <= 1;
}

// Makes one item per line: a number payload for a numeric line, a text payload otherwise. A single
// line is pushed directly, and several are wrapped as a multiline item with one cell per row.
void resolve_text(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const std::string_view text = fields_of<text::TextElem>(elem).text.view();
  Alphanumerics alphanumerics = Alphanumerics::of(styles);
  // Runs of text stay upright unless italic was asked for.
  alphanumerics.italic = Smart<bool>(alphanumerics.italic.custom() == std::optional<bool>(true));

  std::vector<std::string_view> lines = syntax::split_newlines(text);
  // A final line end leaves an empty last line, which would otherwise become an extra row. Empty
  // lines in the middle are kept.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();

  const StyleChain* text_styles = nullptr;
  std::vector<MathItem> made;
  for (std::string_view line : lines) {
    std::string styled = alphanumerics.style(line);
    if (is_number(line)) {
      made.push_back(make_component(styles, std::nullopt, elem.span(), NumberPayload{std::move(styled)}));
      continue;
    }
    // The chain with the changed edges is built for the first line that is not a number and reused
    // for the later ones. It lives in the arena, so the pointer stays good across the loop and for
    // the items made with it.
    if (text_styles == nullptr) {
      Styles edges;
      text::TextElem::set_top_edge(edges, TopEdge(TopEdgeMetric::Bounds));
      text::TextElem::set_bottom_edge(edges, BottomEdge(BottomEdgeMetric::Bounds));
      text::TextElem::set_overhang(edges, false);
      text_styles = &chain_in_arena(context, styles, std::move(edges));
    }
    MathItem item = make_component(*text_styles, MathClass::Alphabetic, elem.span(),
                                   TextPayload{context.locator.next_keyed(elem.span()), std::move(styled)});
    item.component()->props.spaced = true;
    made.push_back(std::move(item));
  }
  if (made.size() == 1) {
    context.items.push_back(std::move(made.front()));
    return;
  }
  // Every row has exactly one cell, as alignment points are separate elements and do not occur
  // inside a text.
  std::vector<AlignedRow> rows;
  for (MathItem& line : made) {
    AlignedRow row;
    row.push_back(std::move(line));
    rows.push_back(std::move(row));
  }
  context.items.push_back(
      make_component(styles, std::nullopt, Span::detached(), MultilinePayload{std::move(rows), true}));
}

// ---- Spacing, operators, classes, middle delimiters ------------------------------------------

void resolve_h(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& h = fields_of<layout::HElem>(elem);
  const Rel* rel = std::get_if<Rel>(&h.amount.v);
  if (rel == nullptr || !rel->rel.is_zero()) return;
  const bool weak = own_or_styles<layout::HElem>(h.weak, styles, layout::HElem::kWeak, false);
  // The em part is kept apart from the absolute part, together with the font size it refers to.
  context.items.push_back(SpacingItem{rel->abs.abs, rel->abs.em, resolve_font_size(styles), weak});
}

// Reduces the operator text to one item first, so that class and limits apply to the name as a
// whole and not to its letters.
DiagResult<void> resolve_op(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& op = fields_of<OpElem>(elem);
  SELVO_TRY(MathItem item, resolve_content(context, op.text, styles));
  if (Component* c = item.component()) {
    c->props.math_class = MathClass::Large;
    const bool limits = own_or_styles<OpElem>(op.limits, styles, OpElem::kLimits, false);
    // With limits on they are used in display size only; Limits::Always is not chosen here.
    c->props.limits = limits ? Limits::Display : Limits::Never;
  }
  context.items.push_back(std::move(item));
  return {};
}

// Gives the body the requested class and the limits that go with it, replacing what the symbol
// resolver derived from the character. An item that is no component, such as spacing, passes
// through unchanged.
DiagResult<void> resolve_class(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const auto& cls = fields_of<ClassElem>(elem);
  SELVO_TRY(MathItem item, resolve_content(context, cls.body, styles));
  if (Component* c = item.component()) {
    c->props.math_class = cls.class_;
    c->props.limits = cls.class_ == MathClass::Large      ? Limits::Display
                      : cls.class_ == MathClass::Relation ? Limits::Always
                                                          : Limits::Never;
    // A glyph holds its own copy of the class, so both must be changed together.
    if (GlyphRecord* glyph = c->glyph()) {
      glyph->math_class = cls.class_;
      // A request that a construct wrote (flagged) survives; the display
      // form of an operator is asked for again.
      if (cls.class_ == MathClass::Large && c->props.size == MathSize::Display &&
          !(glyph->vertical && glyph->vertical_flag)) {
        glyph->vertical = display_operator_request();
        glyph->vertical_flag = false;
      }
    }
  }
  context.items.push_back(std::move(item));
  return {};
}

// Leaves the resolved items in context.items instead of reducing them to one, since resolve_lr
// looks for middle delimiters among the direct items of its run.
DiagResult<void> resolve_mid(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  const std::size_t start = context.items.size();
  SELVO_CHECK(resolve_elem(context, fields_of<MidElem>(elem).body, styles));
  for (std::size_t i = start; i < context.items.size(); ++i) {
    Component* c = context.items[i].component();
    if (c == nullptr) continue;
    // As a Relation the delimiter is not taken for a fence by mark_fence, even at the edge of a
    // run.
    c->props.math_class = MathClass::Relation;
    // False marks the glyph as a middle delimiter that no group has claimed yet. The innermost
    // group around it sets it to true and asks it to grow; outside any group it stays false.
    if (GlyphRecord* glyph = c->glyph()) glyph->mid = false;
  }
  return {};
}

// ---- Dispatch ---------------------------------------------------------------------------------

DiagResult<void> resolve_pair(ResolveContext& context, const Content& elem, const StyleChain& styles) {
  if (elem.is<foundations::SymbolElem>()) {
    resolve_symbol(context, elem, styles);
  } else if (elem.is<text::TextElem>()) {
    resolve_text(context, elem, styles);
  } else if (elem.is<text::SpaceElem>()) {
    context.items.push_back(SpaceItem{});
  } else if (elem.is<layout::HElem>()) {
    resolve_h(context, elem, styles);
  } else if (elem.is<text::LinebreakElem>()) {
    context.items.push_back(LinebreakMarker{});
  } else if (elem.is<AlignPointElem>()) {
    context.items.push_back(AlignPointMarker{});
  } else if (elem.is<introspection::TagElem>()) {
    context.items.push_back(TagItem{fields_of<introspection::TagElem>(elem).tag});
  } else if (elem.is<OpElem>()) {
    return resolve_op(context, elem, styles);
  } else if (elem.is<ClassElem>()) {
    return resolve_class(context, elem, styles);
  } else if (elem.is<MidElem>()) {
    return resolve_mid(context, elem, styles);
  } else if (elem.is<LrElem>()) {
    return resolve_lr(context, elem, styles);
  } else if (elem.is<StretchElem>()) {
    return resolve_stretch(context, elem, styles);
  } else if (elem.is<FracElem>()) {
    return resolve_frac(context, elem, styles);
  } else if (elem.is<BinomElem>()) {
    return resolve_binom(context, elem, styles);
  } else if (elem.is<RootElem>()) {
    return resolve_root(context, elem, styles);
  } else if (elem.is<AttachElem>()) {
    // resolve_attach returns its item instead of appending it, so it is pushed here; the slots
    // start out empty because nothing around this element has attachments to merge.
    MergeSlots slots;
    SELVO_TRY(MathItem item, resolve_attach(context, elem, slots, false, styles));
    context.items.push_back(std::move(item));
  } else if (elem.is<ScriptsElem>()) {
    return resolve_scripts(context, elem, styles);
  } else if (elem.is<LimitsElem>()) {
    return resolve_limits(context, elem, styles);
  } else if (elem.is<PrimesElem>()) {
    return resolve_primes(context, elem, styles);
  } else if (elem.is<AccentElem>()) {
    return resolve_accent(context, elem, styles);
  } else if (elem.is<UnderlineElem>()) {
    return resolve_underline(context, elem, styles);
  } else if (elem.is<OverlineElem>()) {
    return resolve_overline(context, elem, styles);
  } else if (const ConstructResolver underover = underover_resolver(elem)) {
    return underover(context, elem, styles);
  } else if (elem.is<CancelElem>()) {
    return resolve_cancel(context, elem, styles);
  } else if (elem.is<MatElem>()) {
    return resolve_mat(context, elem, styles);
  } else if (elem.is<VecElem>()) {
    return resolve_vec(context, elem, styles);
  } else if (elem.is<CasesElem>()) {
    return resolve_cases(context, elem, styles);
  } else if (elem.is<layout::BoxElem>()) {
    context.items.push_back(MathItem::boxed(elem, styles, context.locator.next_keyed(elem.span())));
  } else {
    // Images, shapes, blocks and whatever else math does not know are
    // embedded content.
    const RoutineTable* routines = context.engine.routines;
    if (routines != nullptr && routines->html_mathml_body != nullptr) {
      // The two optional levels mean different things. An empty outer one says that the element is
      // not handled this way and falls through to embedded content; an empty inner one says that
      // it is, but has no body.
      if (std::optional<std::optional<Content>> body = routines->html_mathml_body(elem, styles)) {
        auto record = std::make_unique<HtmlElementRecord>();
        // The record keeps a plain pointer, so the element must outlive it.
        record->elem = &elem;
        // The element holds math: its body is resolved as math too.
        if (*body) {
          // The body was just created and would end with this block, so it is moved into the arena
          // before it is resolved.
          SELVO_TRY(MathItem inner, resolve_content(context, context.arena.store(std::move(**body)), styles));
          record->body = std::move(inner);
        }
        context.items.push_back(make_component(styles, std::nullopt, elem.span(), std::move(record)));
        return {};
      }
    }
    context.items.push_back(MathItem::external(elem, styles, context.locator.next_keyed(elem.span())));
  }
  return {};
}

// Counts one level of nesting for as long as it lives.
class DepthGuard final {
 public:
  // Holds a reference to the counter, so the context must outlive the guard. The destructor also
  // runs when an error returns early, which keeps the count right on every path.
  explicit DepthGuard(std::uint32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::uint32_t& depth_;
};

}  // namespace

DiagList depth_exceeded(Span span) {
  SourceDiagnostic error = SourceDiagnostic::error(span, "maximum layout depth exceeded");
  error.hint("try to reduce the amount of nesting in your layout");
  return DiagList{std::move(error)};
}

// The outer chain, the new list and the combined chain are all stored, so the returned reference
// holds for as long as the arena does and does not depend on the caller's locals.
const StyleChain& chain_in_arena(ResolveContext& context, const StyleChain& styles, Styles list) {
  const StyleChain& outer = context.arena.store(styles);
  return context.arena.store(outer.chain(context.arena.store(std::move(list))));
}

// Sends a single character through the normal symbol path, so it gets the same styling, class and
// limits as a symbol in the source.
DiagResult<MathItem> resolve_char(ResolveContext& context, char32_t c, Span span,
                                  const StyleChain& styles) {
  Content symbol = Content::pack(foundations::SymbolElem{Str(utils::utf8::encode(c))});
  // The given span is used only if the new content has none, so that errors and items point at the
  // construct that asked for the character.
  if (symbol.span().is_detached()) symbol.set_span(span);
  return resolve_content(context, context.arena.store(std::move(symbol)), styles);
}

// Realizes the content and resolves the resulting pairs in order, each with its own styles. The
// results stay in context.items, in any number, including none.
DiagResult<void> resolve_elem(ResolveContext& context, const Content& content,
                              const StyleChain& styles) {
  // The count starts at 0 in resolve_equation, so the outermost call runs at depth 1. The deepest
  // level that still resolves elements equals kMaxResolveDepth; one more fails at its first pair.
  const DepthGuard guard(context.depth);
  const RoutineTable* routines = context.engine.routines;
  if (routines == nullptr || routines->realize == nullptr) {
    utils::fault("math resolution needs the realization routine");
  }
  SELVO_TRY(std::vector<Pair> pairs, routines->realize(RealizeMode::math(), context.engine, context.locator,
                                                       context.arena, content, styles));
  for (const Pair& pair : pairs) {
    // Checked per element, so that the error points at the construct that
    // nests too deep (a body itself often has no span of its own).
    if (context.depth > kMaxResolveDepth) return utils::unexpected(depth_exceeded(pair.content->span()));
    SELVO_CHECK(resolve_pair(context, *pair.content, pair.styles));
  }
  return {};
}

// On success this returns exactly one item and leaves context.items as long as it was before the
// call. An empty body gives an empty group.
DiagResult<MathItem> resolve_content(ResolveContext& context, const Content& content,
                                     const StyleChain& styles) {
  const std::size_t start = context.items.size();
  SELVO_CHECK(resolve_elem(context, content, styles));
  // A lone item is returned as it is, without processing or a group around it, so callers such as
  // resolve_class can still reach its glyph. A lone line break or alignment point is a marker and
  // must take the long way.
  if (context.items.size() == start + 1 && !context.items.back().is_marker()) {
    MathItem item = std::move(context.items.back());
    context.items.pop_back();
    return item;
  }
  ProcessedSequence processed = process(take_tail(context.items, start), false);
  if (processed.linebreaks > 0) return build_multiline(std::move(processed.items), styles);
  std::vector<MathItem> items;
  items.reserve(processed.items.size());
  for (MathItem& item : processed.items) {
    // process reported no line breaks, so finding one here means that its count and its items
    // disagree.
    if (item.is_linebreak()) utils::fault("a single row holds a line break");
    // Alignment points have no effect in a body of one row, so "a & b" gives a group of just a and
    // b.
    if (!item.is_align_point()) items.push_back(std::move(item));
  }
  if (items.size() == 1) return std::move(items.front());
  return make_group(std::move(items), styles);
}

DiagResult<ResolvedMath> resolve_equation(const Content& equation, Engine& engine,
                                          const Locator& locator, std::shared_ptr<Arenas> arena,
                                          const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math ir creation");
  // The context refers to the arena by reference, so the shared pointer may be moved into the
  // result only after everything is resolved. The result then owns the arena together with the
  // items that refer to it.
  ResolveContext context{locator.split(), engine, *arena, {}, 0};
  SELVO_TRY(MathItem item, resolve_content(context, fields_of<EquationElem>(equation).body, styles));
  return ResolvedMath(std::move(arena), std::move(item));
}

}  // namespace selvo::library::math::ir
