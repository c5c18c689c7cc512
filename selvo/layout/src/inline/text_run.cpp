// Measuring, cutting, hyphenating and building shaped runs.

#include "selvo/layout/inline/text_run.hpp"

#include <hb.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>

#include "inline/decorate.hpp"
#include "inline/lent.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

using library::Glyph;
using library::Point;
using library::Size;

namespace {

constexpr std::string_view kSoftHyphen = "\u00AD";
constexpr std::string_view kHyphenMinus = "-";

Abs finite_or_zero(double raw) { return std::isfinite(raw) ? Abs::raw(raw) : Abs::zero(); }

std::uint32_t saturate32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

Abs text_size(const StyleChain& styles) { return library::get_text_size(styles).resolve(styles); }

std::optional<FontInstance> instance_of(const Tracked<World>& world, std::size_t index, const ShapedText& run,
                                        Abs size) {
  const std::optional<library::Font> font = world.font(index);
  if (!font) return std::nullopt;
  return library::instantiate(*font, run.variant, library::get_text_variations(run.styles), size);
}

bool is_boundary(std::string_view text, std::size_t at) {
  return at <= text.size() && (at == text.size() || !utils::utf8::is_continuation(text[at]));
}

// The one-glyph run of a hyphen from the face at `index`.
std::optional<ShapedText> hyphen_from(const Tracked<World>& world, std::size_t index, const ShapedText& run,
                                      std::size_t at, HyphenMode mode) {
  const Abs size = text_size(run.styles);
  const std::optional<FontInstance> font = instance_of(world, index, run, size);
  if (!font) return std::nullopt;
  hb_codepoint_t id = 0;
  if (!hb_font_get_nominal_glyph(font->face(), '-', &id)) return std::nullopt;
  const double units = hb_font_get_glyph_h_advance(font->face(), id);
  const double upem = hb_face_get_upem(hb_font_get_face(font->face()));
  const std::string_view text = mode == HyphenMode::Append ? kSoftHyphen : kHyphenMinus;
  ShapedGlyph glyph{*font, size};
  glyph.advance = Em(std::isfinite(units / upem) ? units / upem : 0.0);
  glyph.range = GlyphRange::of(at, at + text.size());
  glyph.character = mode == HyphenMode::Append ? char32_t{0x00AD} : U'-';
  glyph.glyph_id = static_cast<std::uint16_t>(id);
  glyph.break_safe = true;
  glyph.justifiable = false;
  glyph.script = USCRIPT_COMMON;
  return run.with(GlyphWindow(std::vector<ShapedGlyph>{std::move(glyph)}), text, at);
}

// Where a stretch of glyphs that share one text item ends.
// Glyphs raised or lowered against their neighbours (marks, tone marks)
// stay in the item of their cluster, each with its own vertical offset, so
// that a cluster's text is given once.
bool same_item(const ShapedGlyph& a, const ShapedGlyph& b) {
  return a.face.get() == b.face.get() || (a.font() == b.font() && a.font_size() == b.font_size());
}

}  // namespace

std::pair<syntax::Span, std::size_t> SpanMap::span_at(std::size_t offset) const {
  std::size_t start = 0;
  for (const auto& [length, span] : entries) {
    if (offset >= start && offset - start < length) return {span, offset - start};
    start += length;
  }
  return {syntax::Span::detached(), 0};
}

// The width, rounded to thousandths of a point, shows what justification
// gave the run.
std::string TextItemPayload::debug() const {
  const double width = std::round(item().width().to_pt() * 1000.0) / 1000.0;
  return "Text(" + std::string(item().text.view()) + ", " + library::debug(Abs::pt(width)) + ")";
}

TextItem clone(const TextItem& item) { return item; }

namespace {

// The payloads of the short text items made last, one per slot of a table
// indexed by the item's hash: an item equal to the one in its slot takes
// that one's payload, any other takes the slot. Repeated tokens come back
// within a few lines and find theirs; the table keeps at most its slots'
// items alive, and an item that is met once costs nothing more than its
// payload. Sixty-four locks, each for every sixty-fourth slot and on a
// cache line of its own, so that the layout's threads rarely wait for one
// another: a lock is held only to read or swap a slot, while comparing,
// making a payload and freeing the one it replaces happen outside (the
// tokens of a table's columns come back on every thread at once).
class SharedTextItems final {
 public:
  std::shared_ptr<const TextItemPayload> share(TextItem item) {
    const std::uint64_t tag = tag_of(item, item.glyphs);
    return share(
        tag, [&](const TextItem& held) { return held == item; }, [&] { return std::move(item); });
  }

  // The item with the glyphs given apart, their list made only for an item
  // that finds no twin: a table's column repeats its values, and the list
  // of each was made and thrown away again.
  std::shared_ptr<const TextItemPayload> share(TextItem fields, double units_per_em,
                                               std::span<const Glyph> glyphs) {
    const std::uint64_t tag = tag_of(fields, glyphs);
    return share(
        tag,
        [&](const TextItem& held) {
          // The list reads back each glyph bit for bit, so that the records
          // compare as the list made of them would.
          return same_but_glyphs(held, fields) && held.glyphs.size() == glyphs.size() &&
                 std::equal(held.glyphs.begin(), held.glyphs.end(), glyphs.begin());
        },
        [&] {
          fields.glyphs = library::GlyphList(units_per_em, glyphs);
          return std::move(fields);
        });
  }

  void clear() {
    for (std::size_t first = 0; first < kLocks; ++first) {
      std::lock_guard guard(locks_[first].mutex);
      for (std::size_t slot = first; slot < kSlots; slot += kLocks) {
        slots_[slot].reset();
        tags_[slot].store(0, std::memory_order_relaxed);
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 4096;
  static constexpr std::size_t kLocks = 64;

  // The tag (whose top bits pick the slot) only tells items apart, equality
  // decides: a multiply and mix per field read costs a fraction of the
  // stable hash of every glyph record, which most items, met once, would
  // pay for nothing. The glyphs' advances and sources keep a token justified
  // or met elsewhere from taking the slot of its twin. Equal items have
  // equal tags; a tag is never 0, which an empty slot holds.
  template <class Glyphs>
  static std::uint64_t tag_of(const TextItem& item, const Glyphs& glyphs) {
    constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15u;
    std::uint64_t mixed = std::hash<std::string_view>{}(item.text.view());
    const auto mix = [&](std::uint64_t word) { mixed = (mixed ^ word) * kOdd; };
    mix(std::bit_cast<std::uint64_t>(item.size.to_raw()));
    for (const Glyph& glyph : glyphs) {
      mix(glyph.id);
      mix(std::bit_cast<std::uint64_t>(glyph.x_advance.get()));
      mix(glyph.span.raw());
      mix(glyph.span_offset);
    }
    return mixed | 1;
  }

  // The held payload of the tag's slot where `same` finds it equal, else a
  // new one of the item `make` gives, which takes the slot.
  template <class Same, class Make>
  std::shared_ptr<const TextItemPayload> share(std::uint64_t tag, Same&& same, Make&& make) {
    const std::size_t slot = static_cast<std::size_t>(tag >> 52) % kSlots;
    Lock& lock = locks_[slot % kLocks];
    // An item of another tag is no twin of the one held: it takes the slot
    // without a look at (and a count on) the held one.
    if (tags_[slot].load(std::memory_order_relaxed) == tag) {
      std::shared_ptr<const TextItemPayload> held;
      {
        std::lock_guard guard(lock.mutex);
        held = slots_[slot];
      }
      if (held != nullptr && same(held->item())) return held;
    }
    auto made = std::make_shared<const TextItemPayload>(make());
    std::shared_ptr<const TextItemPayload> replaced;
    {
      std::lock_guard guard(lock.mutex);
      replaced = std::exchange(slots_[slot], made);
      tags_[slot].store(tag, std::memory_order_relaxed);
    }
    return made;
  }

  // Every field of the items but their glyphs, bound by name so that a
  // field added to items does not compile here until it is compared too.
  static bool same_but_glyphs(const TextItem& a, const TextItem& b) {
    const auto& [font, size, fill, stroke, lang, region, text, glyphs] = a;
    return font == b.font && size == b.size && fill == b.fill && stroke == b.stroke && lang == b.lang &&
           region == b.region && text == b.text;
  }

  struct alignas(64) Lock {
    std::mutex mutex;
  };

  std::array<std::shared_ptr<const TextItemPayload>, kSlots> slots_;
  // The tag of the item each slot holds, read without its lock: written
  // under it, and only a hint for the look under it.
  std::array<std::atomic<std::uint64_t>, kSlots> tags_{};
  std::array<Lock, kLocks> locks_;
};

// Never destroyed: layout threads may still share items while the process
// exits.
SharedTextItems& shared_text_items() {
  static auto& items = *new SharedTextItems;
  return items;
}

}  // namespace

std::shared_ptr<const TextItemPayload> share_text_item(TextItem item) {
  if (item.glyphs.size() > kMaxSharedGlyphs) return std::make_shared<const TextItemPayload>(std::move(item));
  return shared_text_items().share(std::move(item));
}

namespace {

// `share_text_item` of the item with these glyphs, which it holds none of.
std::shared_ptr<const TextItemPayload> share_text_item(TextItem fields, double units_per_em,
                                                       std::span<const Glyph> glyphs) {
  if (glyphs.size() > kMaxSharedGlyphs) {
    fields.glyphs = library::GlyphList(units_per_em, glyphs);
    return std::make_shared<const TextItemPayload>(std::move(fields));
  }
  return shared_text_items().share(std::move(fields), units_per_em, glyphs);
}

}  // namespace

void forget_shared_text_items() { shared_text_items().clear(); }

namespace {

// `measure` at the run's text size, with the run's edges.
std::pair<Abs, Abs> measure_at_size(const ShapedText& run, const Tracked<World>& world, Abs size,
                                    const library::TopEdge& top_edge, const library::BottomEdge& bottom_edge) {
  if (run.glyphs.size() != 0) {
    // Edges of the font's metrics or of given lengths are the same for
    // every glyph of one font: the glyphs after the first of a stretch
    // change nothing.
    const auto* top_metric = std::get_if<library::TopEdgeMetric>(&top_edge);
    const auto* bottom_metric = std::get_if<library::BottomEdgeMetric>(&bottom_edge);
    const bool by_glyph = (top_metric != nullptr && *top_metric == library::TopEdgeMetric::Bounds) ||
                          (bottom_metric != nullptr && *bottom_metric == library::BottomEdgeMetric::Bounds);
    const library::FontMetrics* measured = nullptr;
    Abs top;
    Abs bottom;
    for (const ShapedGlyph& glyph : run.glyphs.kept()) {
      if (!by_glyph) {
        const library::FontMetrics* metrics = &glyph.font().metrics();
        if (metrics == measured) continue;
        measured = metrics;
      }
      const auto [t, b] = glyph.font().edges(top_edge, bottom_edge, size, library::EdgeBounds(glyph.glyph_id));
      top = std::max(top, t);
      bottom = std::max(bottom, b);
    }
    return {top, bottom};
  }
  // An empty run takes its extent from the first font it would use.
  const auto book = world.font_book();
  if (!book) return {};
  for (const library::FontFamily& family : library::text::families(run.styles)) {
    const std::optional<std::size_t> index = book->get().select(family.name.view(), run.variant);
    if (!index) continue;
    const std::optional<FontInstance> font = instance_of(world, *index, run, size);
    if (!font) continue;
    const auto [t, b] = font->edges(top_edge, bottom_edge, size, library::EdgeBounds());
    return {std::max(Abs::zero(), t), std::max(Abs::zero(), b)};
  }
  return {};
}

// The colours of a document are few, and a long listing reads a look for
// every line: each look made a paint of its own, which the line's text
// items then held until the export. A thread keeps the solid fills it made
// last and hands the same one out again; gradients and tilings, rare and
// large to compare, get their own each time.
library::ItemPaint shared_fill(library::Paint paint) {
  if (paint.color() == nullptr) return library::ItemPaint(std::move(paint));
  constexpr std::size_t kKept = 8;
  thread_local std::array<std::optional<library::ItemPaint>, kKept> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<library::ItemPaint>& fill : kept) {
    if (fill && **fill == paint) return *fill;
  }
  std::optional<library::ItemPaint>& slot = kept[next];
  next = (next + 1) % kKept;
  slot.emplace(std::move(paint));
  return *slot;
}

}  // namespace

TextLook read_text_look(const StyleChain& styles) {
  using library::text::InternalField;
  using library::text::TextElem;
  const Abs size = text_size(styles);
  std::optional<library::FixedStroke> stroke;
  if (const auto given = library::get_text_stroke(styles)) {
    stroke = library::unwrap_or(library::resolve(*given, size), library::FixedStroke{});
  }
  const FrameMarkers markers = FrameMarkers::get_in(styles);
  return TextLook{
      size,
      library::get_text_top_edge(styles),
      library::get_text_bottom_edge(styles),
      library::get_text_baseline(styles).resolve(size),
      shared_fill(library::get_text_fill(styles)),
      std::move(stroke),
      styles.get(TextElem::elem(), static_cast<std::uint8_t>(InternalField::GlyphSpanOffset), std::uint64_t{0}),
      get_text_deco(styles),
      text_overhangs(styles),
      markers.link.has_value() || markers.hide,
  };
}

bool text_overhangs(const StyleChain& styles) {
  static const std::uint8_t id = [] {
    const std::optional<std::uint8_t> found = library::text::TextElem::kVtable.field_id("overhang");
    if (!found) utils::fault("the text element has no overhang field");
    return *found;
  }();
  return styles.get<bool>(library::text::TextElem::elem(), id, true);
}

std::pair<Abs, Abs> measure(const ShapedText& run, const Tracked<World>& world) {
  if (run.look != nullptr) {
    return measure_at_size(run, world, run.look->size, run.look->top_edge, run.look->bottom_edge);
  }
  return measure_at_size(run, world, text_size(run.styles), library::get_text_top_edge(run.styles),
                         library::get_text_bottom_edge(run.styles));
}

namespace {

// The glyph records of a text item kept on a thread: a line's worth.
constexpr std::size_t kKeptGlyphRecords = 128;

}  // namespace

Frame build(const ShapedText& run, const Tracked<World>& world, const SpanMap& spans, double ratio, Abs extra) {
  std::optional<TextLook> own;
  const TextLook& look = run.look != nullptr ? *run.look : own.emplace(read_text_look(run.styles));
  const Abs size = look.size;
  const auto [top, bottom] = measure_at_size(run, world, size, look.top_edge, look.bottom_edge);
  const Abs width = run.width();
  if (!std::isfinite(width.to_raw()) || !std::isfinite((top + bottom).to_raw())) {
    utils::fault("a text frame of a size that is not finite");
  }
  Frame frame = Frame::soft(Size{width, top + bottom});
  frame.set_baseline(top);

  const Abs shift = look.shift;
  const library::ItemPaint& fill = look.fill;
  const std::optional<library::FixedStroke>& stroke = look.stroke;
  const std::uint64_t source_offset = look.source_offset;
  const std::vector<library::Decoration>& decorations = look.decorations;
  const bool shrink = ratio < 0;

  const std::span<const ShapedGlyph> glyphs = run.glyphs.all();
  LentList<Glyph, kKeptGlyphRecords> lent_records;
  std::vector<Glyph>& records = *lent_records;
  Abs frame_width = width;
  Abs x;
  for (std::size_t first = 0; first < glyphs.size();) {
    std::size_t last = first + 1;
    while (last < glyphs.size() && same_item(glyphs[first], glyphs[last])) ++last;
    const ShapedGlyph& lead = glyphs[first];
    const Abs group_size = lead.font_size();
    std::size_t start = lead.range.start;
    std::size_t end = lead.range.end;
    for (std::size_t i = first; i < last; ++i) {
      start = std::min<std::size_t>(start, glyphs[i].range.start);
      end = std::max<std::size_t>(end, glyphs[i].range.end);
    }
    const Em lead_offset_y = lead.offset_y();
    const Abs y = top + shift - lead_offset_y.at_size(size);
    const double extra_em_raw = extra.to_raw() / group_size.to_raw();
    const Em extra_em(std::isfinite(extra_em_raw) ? extra_em_raw : 0.0);

    TextItem item{lead.font(), group_size, fill, stroke, run.lang, run.region, library::Str(), {}};
    if (start < run.text_offset || end > run.text_offset + run.text.size()) {
      utils::fault("a glyph lies outside the text of its run");
    }
    item.text = library::Str(run.text.substr(start - run.text_offset, end - start));
    // Shaping gives advances in whole font units, which the list stores
    // compactly; the list is made once its glyphs are known, in the form
    // they take.
    records.clear();
    records.reserve(last - first);
    // The item's width as `TextItem::width` sums it, without reading the
    // list back: the list keeps each advance to the bit.
    Em advances;
    for (std::size_t i = first; i < last; ++i) {
      const ShapedGlyph& glyph = glyphs[i];
      Glyph record;
      record.id = glyph.glyph_id;
      if (i >= run.glyphs.kept_start() && i < run.glyphs.kept_end()) {
        const GlyphSpacing& spacing = run.glyphs.spacing(glyph);
        const GlyphAdjustability& room = spacing.adjust;
        const Em l = shrink ? room.left_shrink : room.left_stretch;
        const Em r = shrink ? room.right_shrink : room.right_stretch;
        const Em left = l * ratio;
        const Em right = r * ratio + (glyph.justifiable ? extra_em : Em::zero());
        record.x_advance = glyph.advance + left + right;
        record.x_offset = spacing.offset_x + left;
        frame_width += (left + right).at_size(group_size);
      }
      record.y_offset = glyph.offset_y() - lead_offset_y;
      record.range = library::glyph_range(glyph.range.start - start, glyph.range.end - start);
      const auto [span, offset] = spans.span_at(glyph.range.start);
      record.span = span;
      record.span_offset = saturate32(std::uint64_t{saturate32(offset)} + source_offset);
      advances += record.x_advance;
      records.push_back(record);
    }
    const Abs item_width = advances.at_size(item.size);
    std::shared_ptr<const TextItemPayload> payload =
        share_text_item(std::move(item), lead.font().metrics().units_per_em, std::span<const Glyph>(records));
    frame.push(Point{x, y}, library::TextItemRef{payload});
    for (const library::Decoration& decoration : decorations) {
      decorate_text_item(frame, decoration, payload->item(), item_width, shift, Point{x, y});
    }
    x += item_width;
    first = last;
  }
  frame.set_size(Size{finite_or_zero(frame_width.to_raw()), frame.height()});
  return frame;
}

std::optional<std::size_t> find_safe_glyph_split(const ShapedText& run, std::size_t offset) {
  const std::span<const ShapedGlyph> kept = run.glyphs.kept();
  const std::size_t n = kept.size();
  const bool ltr = run.dir.is_positive();
  if (offset == run.text_offset) return ltr ? 0 : n;
  if (offset == run.text_offset + run.text.size()) return ltr ? n : 0;
  if (n == 0) return std::nullopt;
  // Left-to-right runs have increasing cluster starts, right-to-left ones
  // decreasing: the first glyph whose start is not before the offset in
  // the run's own order.
  const auto before = [ltr](const ShapedGlyph& glyph, std::size_t at) {
    return ltr ? glyph.range.start < at : glyph.range.start > at;
  };
  const auto found = std::lower_bound(kept.begin(), kept.end(), offset, before);
  const auto q = static_cast<std::size_t>(found - kept.begin());
  if (q < n && kept[q].range.start == offset) {
    // The lower bound is already the lowest index with this start; a
    // right-to-left run moves to the highest.
    std::size_t i = q;
    if (!ltr) {
      while (i + 1 < n && kept[i + 1].range.start == offset) ++i;
    }
    if (!kept[i].break_safe) return std::nullopt;
    return ltr ? i : i + 1;
  }
  if (q == 0) return std::nullopt;
  const std::size_t local = offset - run.text_offset;
  if (kept[q - 1].range.end == offset && local < run.text.size() && run.text[local] == '\n') return q;
  return std::nullopt;
}

ShapedText reshape(const ShapedText& run, const Tracked<World>& world, std::size_t start, std::size_t end) {
  if (start > end || start < run.text_offset || !is_boundary(run.text, start - run.text_offset) ||
      !is_boundary(run.text, end - run.text_offset)) {
    utils::fault("a run is cut away from a character boundary");
  }
  const std::string_view piece = run.text.substr(start - run.text_offset, end - start);
  const bool ltr = run.dir.is_positive();
  const std::optional<std::size_t> i = find_safe_glyph_split(run, ltr ? start : end);
  const std::optional<std::size_t> j = find_safe_glyph_split(run, ltr ? end : start);
  if (!i || !j) return range_shaping(world, start, piece, run.styles, run.dir, run.lang, run.region);
  if (*i > *j) utils::fault("split points of a run in the wrong order");
  return run.with(run.glyphs.borrow(*i, *j), piece, start);
}

std::optional<ShapedText> hyphen(const Tracked<World>& world, bool fallback, const ShapedText& run, std::size_t at,
                                 HyphenMode mode) {
  const auto book = world.font_book();
  if (!book) return std::nullopt;
  for (const library::FontFamily& family : library::text::families(run.styles)) {
    if (family.covers && !family.covers->as_regex().is_match(kHyphenMinus)) continue;
    const std::optional<std::size_t> index = book->get().select(family.name.view(), run.variant);
    if (!index) continue;
    if (auto made = hyphen_from(world, *index, run, at, mode)) return made;
  }
  if (!fallback) return std::nullopt;
  const std::optional<std::size_t> index = book->get().select_fallback(nullptr, run.variant, kHyphenMinus);
  if (!index) return std::nullopt;
  return hyphen_from(world, *index, run, at, mode);
}

}  // namespace selvo::layout::inline_
