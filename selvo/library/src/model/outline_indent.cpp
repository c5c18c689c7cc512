// The indentation of an outline's entries: per level from the widest
// prefix of the level, or as the outline's own indent gives it.

#include "selvo/library/model/outline.hpp"

#include <algorithm>
#include <span>
#include <vector>

#include "outline_detail.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/prefix_info.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library::model {

using outline_detail::at;
using outline_detail::entry_fields;
using outline_detail::styles_of;
using outline_detail::own_or;

namespace {

// The position of `parent` among the entry's fields, counted from 0 after level, element and fill;
// it has to follow any change in their order.
constexpr std::uint8_t kEntryParentId = 3;
// The indent, in multiples of the font size, for a level that has no recorded prefix.
constexpr double kFallbackIndentEm = 1.2;

// Levels past the deepest heading level behave as the deepest: the table
// and the base sum stay bounded whatever level an entry names.
std::uint64_t bounded_level(std::uint64_t level) { return std::clamp<std::uint64_t>(level, 1, kMaxHeadingLevel); }

}  // namespace

// ---- Indentation ------------------------------------------------------------------

std::vector<std::optional<Abs>> outline_prefix_table(std::span<const Content> records) {
  std::vector<std::optional<Abs>> table;
  for (const Content& record : records) {
    const PrefixInfo& info = fields_of<PrefixInfo>(record);
    // The clamp gives at least 1, so the subtraction cannot wrap around. Slot 0 stands for level
    // 1.
    const std::size_t slot = bounded_level(info.level.get) - 1;
    if (table.size() <= slot) table.resize(slot + 1);
    const Abs inset = Abs::pt(info.inset);
    // The widest inset of a level wins. A slot that stays empty means that no entry of that level
    // has recorded a prefix, which is not the same as a width of zero.
    if (!table[slot] || *table[slot] < inset) table[slot] = inset;
  }
  return table;
}

namespace {

// The per-level table of the outline's records, shared by all its entries
// within one layout pass.
std::vector<std::optional<Abs>> prefix_table_of(const ContentList& records) {
  // Allocated once and never destroyed, so no destructor runs for it at exit.
  static auto& cache = *new utils::MemoCache<std::vector<std::optional<Abs>>>;
  utils::StableHasher hasher;
  // The key covers the contents of all records in order, so entries that see the same records
  // share one table, and a changed record leads to a new one.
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
  // With no bound on either axis the prefix is not wrapped for lack of room, and without expansion
  // the frame is as wide as its content.
  const LayoutRegion region{Size{Abs::inf(), Abs::inf()}, Axes<bool>{false, false}};
  SELVO_TRY(Frame frame, engine.routines->layout_frame(engine, prefix, locator, styles, region));
  return frame.width();
}

Rel abs_rel(Abs abs) { return Rel::from_length(Length::from_abs(abs)); }

}  // namespace

// Puts an entry into a block whose inset is the indent of its level, with the prefix hanging to
// the left of the text, or to the right in right-to-left text. `base` is where the level starts
// and `hanging` the distance from there to the text. With an automatic indent, entries leave
// PrefixInfo records in the output and read back those of the whole outline, so that the texts of
// a level line up.
DiagResult<Content> outline_entry_indented(const Content& entry, Engine& engine, const Context& context,
                                           Span span, std::optional<Content> prefix, Content inner,
                                           Length gap) {
  SELVO_TRY(const StyleChain* styles_ptr, styles_of(context, span));
  const StyleChain& styles = *styles_ptr;
  const OutlineEntry& fields = entry_fields(entry);
  const std::uint64_t level = bounded_level(fields.level.get);
  std::optional<Content> parent = fields.parent;
  // The entry's own field comes first; an entry without one takes its outline from the styles.
  if (!parent) parent = styles.get<std::optional<Content>>(OutlineEntry::elem(), kEntryParentId, std::nullopt);
  if (!parent || !parent->is<OutlineElem>()) {
    return utils::unexpected(at(span, HintedString{"must be called within the context of an outline", {}}));
  }
  // The location ties the prefix records to this outline and anchors the measuring of the prefix,
  // so neither would work without it.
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
      // Level 1 is not indented: an indent of 2em gives 0em, 2em and 4em for levels 1 to 3.
      base = *per_level * static_cast<double>(level - 1);
    } else {
      // The function gets the nesting depth counted from 0, one less than the level, and may
      // return anything that casts to a relative length.
      const Value nesting = Value::from_int(static_cast<std::int64_t>(level - 1));
      SELVO_TRY(Value result, given->as_func()->call(engine, context, std::span<const Value>(&nesting, 1)));
      auto cast = FromValue<Rel>::cast(result);
      if (!cast) return utils::unexpected(at(span, cast.error()));
      base = *cast;
    }
  } else {
    // Field 0 of PrefixInfo is its key, the outline's location, so that the records of other
    // outlines do not widen this one.
    const Selector records_of_outline =
        Selector::elem(PrefixInfo::elem(), std::vector<FieldFilter>{{0, location_value(outline)}});
    const ContentList records = introspect(engine, QueryIntrospection{records_of_outline, span});
    const std::vector<std::optional<Abs>> table = prefix_table_of(records);
    // A font size that is not finite would spoil every sum below, so the fallback is then zero.
    const Abs fallback = font_size.is_finite() ? font_size * kFallbackIndentEm : Abs::zero();
    auto level_inset = [&](std::uint64_t l) { return l <= table.size() && table[l - 1] ? *table[l - 1] : fallback; };
    Abs sum = Abs::zero();
    // An entry starts where the texts of the level above start: with insets of 20pt and 30pt
    // recorded for levels 1 and 2, level 3 has a base of 50pt. While no records are found, each
    // level counts with the fallback.
    for (std::uint64_t l = 1; l < level; ++l) sum = sum + level_inset(l);
    base = abs_rel(sum);
    // A prefix narrower than the widest of its level is padded up to it. The entry's own inset
    // still counts, so that a prefix wider than the recorded ones does not run into the text.
    if (prefix) hanging = std::max(prefix_inset, level_inset(level));
  }

  Content body;
  if (prefix) {
    std::vector<Content> parts;
    // Only the automatic indent reads these records, so only then are they written. The inset
    // stored is the entry's own and not the padded one; otherwise a level could never become
    // narrower again.
    if (!indent.custom()) {
      parts.push_back(Content::pack(PrefixInfo{.key = outline, .level = NonZeroU64{level}, .inset = prefix_inset.to_pt()}));
    }
    // The block's inset already includes `hanging`, so the first line steps back by it, sets the
    // prefix and moves forward again. With a prefix of 12pt and a hanging of 25pt that is -25, 12
    // and 13, a sum of zero: the text begins at the inset, where its wrapped lines begin too.
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(abs_rel(-*hanging)), .weak = {}}));
    parts.push_back(Content::pack(pdf::PdfMarkerTag{.body = std::move(*prefix), .kind = PdfMarkerKind::of(PdfMarkerKind::Variant::Label)}));
    parts.push_back(Content::pack(layout::HElem{.amount = Spacing(abs_rel(*hanging - width)), .weak = {}}));
    parts.push_back(std::move(inner));
    body = Content::sequence(std::move(parts));
  } else {
    body = std::move(inner);
  }

  Sides<std::optional<Rel>> inset;
  // Without a prefix there is nothing to hang, and the text starts at the base of the level.
  const Rel start = hanging ? base + abs_rel(*hanging) : base;
  // The inset goes on the side where the text starts, the right one for right-to-left text; the
  // other sides stay unset.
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
