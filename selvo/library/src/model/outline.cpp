// Outlines: the gathering of outlined elements into a list or a tree, the
// title, the parts of an entry and the indentation that lines entries up.

#include "selvo/library/model/outline.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "text_content.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/prefix_info.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/natives.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/space.hpp"
#include "selvo/library/text/terms.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library::model {
namespace {

constexpr std::uint8_t kOutlineDepthId = 2;
constexpr std::uint8_t kEntryParentId = 3;
constexpr double kFallbackIndentEm = 1.2;

template <class T>
T own_or(const Settable<T>& own, T (*from_styles)(const StyleChain&), const StyleChain& styles) {
  return own.is_set() ? own.get() : from_styles(styles);
}

DiagList at(Span span, HintedString message) { return error_at_span(span, message); }

DiagResult<const StyleChain*> styles_of(const Context& context, Span span) {
  auto styles = context.styles_or_error();
  if (!styles) return utils::unexpected(at(span, styles.error()));
  return *styles;
}

// The entry's element as an outlinable one; its failure at the span.
DiagResult<const Outlinable*> ops_of(const Content& element, Span span) {
  auto ops = outline_as_outlinable(element);
  if (!ops) return utils::unexpected(at(span, ops.error()));
  return *ops;
}

DiagResult<Location> location_of(const Content& element, Span span) {
  auto location = outline_entry_element_location(element);
  if (!location) return utils::unexpected(at(span, location.error()));
  return *location;
}

const OutlineEntry& entry_fields(const Content& entry) { return fields_of<OutlineEntry>(entry); }

// Levels past the deepest heading level behave as the deepest: the table
// and the base sum stay bounded whatever level an entry names.
std::uint64_t bounded_level(std::uint64_t level) { return std::clamp<std::uint64_t>(level, 1, kMaxHeadingLevel); }

}  // namespace

// ---- The outline ------------------------------------------------------------------

namespace {

// The four named fields, in order; the target must be locatable, since the
// outline finds its entries by a query.
DiagResult<OutlineElem> take_outline_fields(Args& args) {
  OutlineElem out;
  SELVO_TRY(auto title, arg::named_smart_option_content(args, "title"));
  if (title) out.title.set(std::move(*title));
  SELVO_TRY(auto target, args.named<LocatableSelector>("target"));
  if (target) out.target.set(std::move(target->selector));
  SELVO_TRY(auto depth, arg::named_option_nonzero_usize(args, "depth"));
  if (depth) out.depth.set(*depth);
  SELVO_TRY(auto indent, arg::named_smart_outline_indent(args));
  if (indent) out.indent.set(std::move(*indent));
  return out;
}

}  // namespace

DiagResult<Content> OutlineElem::construct(Engine&, Args& args) {
  SELVO_TRY(OutlineElem outline, take_outline_fields(args));
  return Content::pack(std::move(outline));
}

DiagResult<Styles> OutlineElem::set(Engine&, Args& args) {
  SELVO_TRY(OutlineElem given, take_outline_fields(args));
  Styles styles;
  push_given_fields<OutlineElem>(styles, given);
  return styles;
}

utils::Expected<const Outlinable*, HintedString> outline_as_outlinable(const Content& element) {
  if (const Outlinable* ops = outlinable(element)) return ops;
  return utils::unexpected(HintedString{"cannot outline " + std::string(element.elem().name()), {}});
}

std::optional<Content> outline_realize_title(const Content& outline, const StyleChain& styles) {
  const Smart<std::optional<Content>> title =
      own_or(fields_of<OutlineElem>(outline).title, &get_outline_title, styles);
  Content body;
  if (const std::optional<std::optional<Content>> given = title.custom()) {
    if (!*given) return std::nullopt;
    body = **given;
  } else {
    body = text_content(localized_str(get_text_lang(styles), get_text_region(styles), "outline"))
               .spanned(outline.span());
  }
  HeadingElem heading{.body = std::move(body)};
  heading.depth.set(NonZeroU64{1});
  return Content::pack(std::move(heading)).spanned(outline.span());
}

DiagResult<std::vector<OutlineCandidate>> outline_gather(const Content& outline, Engine& engine,
                                                         const StyleChain& styles) {
  const OutlineElem& fields = fields_of<OutlineElem>(outline);
  const Selector target = own_or(fields.target, &get_outline_target, styles);
  const ContentList found = introspect(engine, QueryIntrospection{target, outline.span()});
  const std::optional<NonZeroU64> depth =
      own_or_styles<OutlineElem>(fields.depth, styles, kOutlineDepthId, std::optional<NonZeroU64>());
  const std::uint64_t deepest = depth ? depth->get : std::numeric_limits<std::uint64_t>::max();
  std::vector<OutlineCandidate> out;
  out.reserve(found.size());
  for (const Content& element : found) {
    SELVO_TRY(const Outlinable* ops, ops_of(element, outline.span()));
    const NonZeroU64 level = ops->level(element);
    Content entry = Content::pack(OutlineEntry{.level = level, .element = element, .fill = {}, .parent = {}})
                        .spanned(outline.span());
    out.push_back({std::move(entry), level.get, ops->outlined(element) && level.get <= deepest});
  }
  return out;
}

DiagResult<std::vector<Content>> outline_realize_flat(const Content& outline, Engine& engine,
                                                      const StyleChain& styles) {
  SELVO_TRY(std::vector<OutlineCandidate> candidates, outline_gather(outline, engine, styles));
  std::vector<Content> out;
  for (OutlineCandidate& candidate : candidates) {
    if (candidate.included) out.push_back(std::move(candidate.entry));
  }
  return out;
}

DiagResult<std::vector<OutlineNode>> outline_realize_tree(const Content& outline, Engine& engine,
                                                          const StyleChain& styles) {
  SELVO_TRY(std::vector<OutlineCandidate> candidates, outline_gather(outline, engine, styles));
  return build_outline_tree(candidates);
}

std::vector<OutlineNode> build_outline_tree(std::span<const OutlineCandidate> candidates) {
  std::vector<OutlineNode> roots;
  // The smallest level left out since the last listed entry; 0 for none.
  std::uint64_t pending = 0;
  for (const OutlineCandidate& candidate : candidates) {
    if (!candidate.included) {
      pending = pending == 0 ? candidate.level : std::min(pending, candidate.level);
      continue;
    }
    const std::uint64_t bound = pending == 0 ? candidate.level : std::min(pending, candidate.level);
    std::vector<OutlineNode>* parent = &roots;
    if (!roots.empty() && roots.back().level < bound) {
      OutlineNode* node = &roots.back();
      while (!node->children.empty() && node->children.back().level < bound) node = &node->children.back();
      parent = &node->children;
    }
    parent->push_back(OutlineNode{{}, candidate.entry, candidate.level});
    pending = 0;
  }
  return roots;
}

// ---- Entries ----------------------------------------------------------------------

}  // namespace selvo::library::model

namespace selvo::library {

CastInfo FromValue<Packed<model::OutlineEntry>>::info() { return FromValue<Content>::info(); }

bool FromValue<Packed<model::OutlineEntry>>::castable(const Value& value) { return detail::castable<Content>(value); }

utils::Expected<Packed<model::OutlineEntry>, HintedString> FromValue<Packed<model::OutlineEntry>>::cast(
    const Value& value) {
  SELVO_TRY(Content content, FromValue<Content>::cast(value));
  const auto* entry = content.to_packed<model::OutlineEntry>();
  if (entry == nullptr) return utils::unexpected(HintedString{"expected outline entry", {}});
  return *entry;
}

}  // namespace selvo::library

namespace selvo::library::model {

utils::Expected<Location, HintedString> outline_entry_element_location(const Content& element) {
  if (element.location()) return *element.location();
  const std::string name(element.elem().name());
  if (outlinable(element) != nullptr) {
    return utils::unexpected(HintedString{
        name + " must have a location", {"try using a show rule to customize the outline.entry instead"}});
  }
  return utils::unexpected(HintedString{"cannot outline " + name, {}});
}

DiagResult<Content> outline_entry_body(const Content& entry, Span span) {
  const Content& element = entry_fields(entry).element;
  SELVO_TRY(const Outlinable* ops, ops_of(element, span));
  MessageResult<Content> body = ops->body(element);
  if (!body) return utils::unexpected(error_at_span(span, SharedString(body.error())));
  return std::move(body).value();
}

DiagResult<std::optional<Content>> outline_entry_prefix(const Content& entry, Engine& engine,
                                                        const Context& context, Span span) {
  const Content& element = entry_fields(entry).element;
  SELVO_TRY(const Outlinable* ops, ops_of(element, span));
  const std::optional<Numbering> numbering = ops->numbering(element);
  if (!numbering) return std::optional<Content>();
  SELVO_TRY(Location location, location_of(element, span));
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  SELVO_TRY(Content numbers, ops->counter(element).display_at(engine, location, *styles, *numbering, span));
  return std::optional<Content>(ops->prefix(element, std::move(numbers)));
}

DiagResult<Content> outline_entry_page(const Content& entry, Engine& engine, const Context& context, Span span) {
  static const Numbering kArabic = Numbering::pattern("1");
  SELVO_TRY(Location location, location_of(entry_fields(entry).element, span));
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  const std::optional<Numbering> numbering = introspect(engine, PageNumberingIntrospection{location, span});
  return Counter(CounterKey::page()).display_at(engine, location, *styles, numbering ? *numbering : kArabic, span);
}

DiagResult<Content> outline_entry_inner(const Content& entry, Engine& engine, const Context& context, Span span) {
  SELVO_TRY(Content body, outline_entry_body(entry, span));
  SELVO_TRY(Content page, outline_entry_page(entry, engine, context, span));
  return outline_entry_build_inner(entry, context, span, std::move(body), std::move(page));
}

DiagResult<Content> outline_entry_build_inner(const Content& entry, const Context& context, Span span,
                                              Content body, Content page) {
  SELVO_TRY(const StyleChain* styles, styles_of(context, span));
  std::vector<Content> parts;
  if (resolve_text_dir(*styles) == Dir::RTL) {
    // Embedded, so that a left-to-right page number after it is not
    // reordered into the body.
    parts.push_back(text_content("\u202B"));
    parts.push_back(std::move(body));
    parts.push_back(text_content("\u202C"));
  } else {
    parts.push_back(std::move(body));
  }
  const std::optional<Content> fill = own_or(entry_fields(entry).fill, &get_outline_entry_fill, *styles);
  if (fill) {
    layout::BoxElem box;
    box.width.set(Sizing(Fr(1.0)));
    box.body.set(std::optional<Content>(*fill));
    parts.push_back(text::shared_space());
    parts.push_back(Content::pack(std::move(box)));
    parts.push_back(text::shared_space());
  } else {
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(Fr(1.0)), .weak = {}}));
  }
  // The word joiner keeps the page number from a line of its own.
  parts.push_back(text_content("\u2060"));
  parts.push_back(std::move(page));
  return Content::sequence(std::move(parts));
}

// ---- Indentation ------------------------------------------------------------------

std::vector<std::optional<Abs>> outline_prefix_table(std::span<const Content> records) {
  std::vector<std::optional<Abs>> table;
  for (const Content& record : records) {
    const PrefixInfo& info = fields_of<PrefixInfo>(record);
    const std::size_t slot = bounded_level(info.level.get) - 1;
    if (table.size() <= slot) table.resize(slot + 1);
    const Abs inset = Abs::pt(info.inset);
    if (!table[slot] || *table[slot] < inset) table[slot] = inset;
  }
  return table;
}

namespace {

// The per-level table of the outline's records, shared by all its entries
// within one layout pass.
std::vector<std::optional<Abs>> prefix_table_of(const ContentList& records) {
  static utils::MemoCache<std::vector<std::optional<Abs>>> cache;
  utils::StableHasher hasher;
  for (const Content& record : records) hash_into(hasher, fields_of<PrefixInfo>(record).stored());
  return cache.call(utils::memo_key(hasher.finish128()),
                    [&] { return outline_prefix_table(std::span<const Content>(records.begin(), records.end())); });
}

// The width of the prefix laid out on its own.
DiagResult<Abs> prefix_width(Engine& engine, const Content& prefix, const StyleChain& styles, Location outline,
                             Span span) {
  if (engine.routines == nullptr || engine.routines->layout_frame == nullptr) {
    utils::fault("measuring an outline prefix needs the layout engine's routine");
  }
  const LocatorParent anchor(outline, span);
  Locator locator = Locator::with_parent(anchor);
  const LayoutRegion region{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}};
  SELVO_TRY(Frame frame, engine.routines->layout_frame(engine, prefix, locator, styles, region));
  return frame.width();
}

Rel abs_rel(Abs abs) { return Rel::from_length(Length::from_abs(abs)); }

}  // namespace

DiagResult<Content> outline_entry_indented(const Content& entry, Engine& engine, const Context& context,
                                           Span span, std::optional<Content> prefix, Content inner,
                                           Length gap) {
  SELVO_TRY(const StyleChain* styles_ptr, styles_of(context, span));
  const StyleChain& styles = *styles_ptr;
  const OutlineEntry& fields = entry_fields(entry);
  const std::uint64_t level = bounded_level(fields.level.get);
  std::optional<Content> parent = fields.parent;
  if (!parent) parent = styles.get<std::optional<Content>>(OutlineEntry::elem(), kEntryParentId, std::nullopt);
  if (!parent || !parent->is<OutlineElem>()) {
    return utils::unexpected(at(span, HintedString{"must be called within the context of an outline", {}}));
  }
  if (!parent->location()) {
    return utils::unexpected(at(span, HintedString{"outline must have a location", {}}));
  }
  const Location outline = *parent->location();
  const Abs font_size = resolve_font_size(styles);

  Abs width = Abs::zero();
  Abs prefix_inset = Abs::zero();
  if (prefix) {
    SELVO_TRY(width, prefix_width(engine, *prefix, styles, outline, span));
    prefix_inset = width + gap.resolve(font_size);
  }

  const Smart<OutlineIndent> indent = own_or(fields_of<OutlineElem>(*parent).indent, &get_outline_indent, styles);
  Rel base = Rel::zero();
  std::optional<Abs> hanging;
  if (prefix) hanging = prefix_inset;
  if (const std::optional<OutlineIndent> given = indent.custom()) {
    if (const Rel* per_level = given->as_rel()) {
      base = *per_level * static_cast<double>(level - 1);
    } else {
      const Value nesting = Value::from_int(static_cast<std::int64_t>(level - 1));
      SELVO_TRY(Value result, given->as_func()->call(engine, context, std::span<const Value>(&nesting, 1)));
      auto cast = FromValue<Rel>::cast(result);
      if (!cast) return utils::unexpected(at(span, cast.error()));
      base = *cast;
    }
  } else {
    const Selector records_of_outline =
        Selector::elem(PrefixInfo::elem(), std::vector<FieldFilter>{{0, location_value(outline)}});
    const ContentList records = introspect(engine, QueryIntrospection{records_of_outline, span});
    const std::vector<std::optional<Abs>> table = prefix_table_of(records);
    const Abs fallback = font_size.is_finite() ? font_size * kFallbackIndentEm : Abs::zero();
    auto level_inset = [&](std::uint64_t l) { return l <= table.size() && table[l - 1] ? *table[l - 1] : fallback; };
    Abs sum = Abs::zero();
    for (std::uint64_t l = 1; l < level; ++l) sum = sum + level_inset(l);
    base = abs_rel(sum);
    if (prefix) hanging = std::max(prefix_inset, level_inset(level));
  }

  Content body;
  if (prefix) {
    std::vector<Content> parts;
    if (!indent.custom()) {
      parts.push_back(Content::pack(PrefixInfo{.key = outline, .level = NonZeroU64{level}, .inset = prefix_inset.to_pt()}));
    }
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(abs_rel(-*hanging)), .weak = {}}));
    parts.push_back(Content::pack(pdf::PdfMarkerTag{.body = std::move(*prefix), .kind = PdfMarkerKind::of(PdfMarkerKind::Variant::Label)}));
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(abs_rel(*hanging - width)), .weak = {}}));
    parts.push_back(std::move(inner));
    body = Content::sequence(std::move(parts));
  } else {
    body = std::move(inner);
  }

  Sides<std::optional<Rel>> inset;
  const Rel start = hanging ? base + abs_rel(*hanging) : base;
  switch (resolve_text_dir(styles).start()) {
    case Side::Left: inset.left = start; break;
    case Side::Top: inset.top = start; break;
    case Side::Right: inset.right = start; break;
    case Side::Bottom: inset.bottom = start; break;
  }
  layout::BlockElem block;
  block.inset.set(inset);
  block.body.set(std::optional<BlockBody>(BlockBody{std::move(body)}));
  return Content::pack(std::move(block)).spanned(span);
}

}  // namespace selvo::library::model
