// Shaping with font fallback and notdef glyphs, the run-wide adjustments,
// and the process-wide caches of shaper plans and of short pieces' glyphs.

#include "selvo/layout/inline/shaping.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "inline/lent.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/text/ink.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/shift.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

using library::FontBook;
using library::FontFamily;
using library::FontVariations;
using library::ShiftSettings;
using library::Tag;
using library::text::Families;
using library::text::ShapingFeature;
namespace utf8 = utils::utf8;

namespace {

// A bounds-checked view of a font table, big-endian as fonts store it.
class TableView final {
 public:
  explicit TableView(hb_blob_t* blob) {
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    bytes_ = {reinterpret_cast<const std::uint8_t*>(data), data != nullptr ? length : 0};
  }

  std::optional<std::uint16_t> u16(std::size_t at) const {
    if (at > bytes_.size() || bytes_.size() - at < 2) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[at] << 8 | bytes_[at + 1]);
  }
  std::optional<std::uint32_t> u32(std::size_t at) const {
    const std::optional<std::uint16_t> high = u16(at);
    const std::optional<std::uint16_t> low = u16(at + 2);
    if (!high || !low) return std::nullopt;
    return std::uint32_t{*high} << 16 | *low;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// Lookup types and flags of the positioning table.
constexpr std::uint16_t kPairPositioning = 2;
constexpr std::uint16_t kExtensionPositioning = 9;
constexpr std::uint16_t kIgnoreBaseGlyphs = 0x0002;
constexpr std::uint16_t kIgnoreLigatures = 0x0004;
// The value record field of a glyph's horizontal advance.
constexpr std::uint16_t kXAdvance = 0x0004;

// Whether the positioning lookup only changes the advance of the first of
// two neighbouring glyphs that are no marks: pair positioning (directly or
// through extension subtables) that passes over no base glyph or ligature
// and whose value records hold the first glyph's advance alone. Such a
// lookup reads each pair by itself, so that a text's kerning is the sum of
// its pairs'.
bool kerns_advances_only(const TableView& gpos, unsigned lookup) {
  const std::optional<std::uint16_t> list = gpos.u16(8);
  if (!list) return false;
  const std::optional<std::uint16_t> count = gpos.u16(*list);
  if (!count || lookup >= *count) return false;
  const std::optional<std::uint16_t> offset = gpos.u16(*list + 2 + 2 * std::size_t{lookup});
  if (!offset) return false;
  const std::size_t at = std::size_t{*list} + *offset;
  const std::optional<std::uint16_t> type = gpos.u16(at);
  const std::optional<std::uint16_t> flags = gpos.u16(at + 2);
  const std::optional<std::uint16_t> subtables = gpos.u16(at + 4);
  if (!type || !flags || !subtables) return false;
  if ((*type != kPairPositioning && *type != kExtensionPositioning) ||
      (*flags & (kIgnoreBaseGlyphs | kIgnoreLigatures)) != 0) {
    return false;
  }
  for (std::size_t k = 0; k < *subtables; ++k) {
    const std::optional<std::uint16_t> sub = gpos.u16(at + 6 + 2 * k);
    if (!sub) return false;
    std::size_t table = at + *sub;
    if (*type == kExtensionPositioning) {
      const std::optional<std::uint16_t> format = gpos.u16(table);
      const std::optional<std::uint16_t> inner = gpos.u16(table + 2);
      const std::optional<std::uint32_t> extension = gpos.u32(table + 4);
      if (format != 1 || inner != kPairPositioning || !extension) return false;
      table += *extension;
    }
    const std::optional<std::uint16_t> format = gpos.u16(table);
    const std::optional<std::uint16_t> first = gpos.u16(table + 4);
    const std::optional<std::uint16_t> second = gpos.u16(table + 6);
    if ((format != 1 && format != 2) || !first || second != 0 || (*first & ~kXAdvance) != 0) return false;
  }
  return true;
}

// The flags of a substitution or positioning lookup (both tables list
// their lookups at the same place of their headers).
std::optional<std::uint16_t> lookup_flags(const TableView& table, unsigned lookup) {
  const std::optional<std::uint16_t> list = table.u16(8);
  if (!list) return std::nullopt;
  const std::optional<std::uint16_t> count = table.u16(*list);
  if (!count || lookup >= *count) return std::nullopt;
  const std::optional<std::uint16_t> offset = table.u16(*list + 2 + 2 * std::size_t{lookup});
  if (!offset) return std::nullopt;
  return table.u16(std::size_t{*list} + *offset + 2);
}

std::uint64_t next_plan_serial() {
  static std::atomic<std::uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// The index of a printable ASCII pair in the table of kerned pairs.
constexpr std::size_t kPrintable = 0x7F - 0x20;
std::size_t pair_index(char first, char second) {
  return (static_cast<std::size_t>(first) - 0x20) * kPrintable + (static_cast<std::size_t>(second) - 0x20);
}

}  // namespace

// The pairs of printable characters as the shaper sets them, asked for
// when first met: a table's amounts and names meet a few hundred pairs.
// Each entry is 0 while unknown, else the advance change shifted left by
// three over a bit that the shaper did more than kern the pair (and no
// change), a bit that the pair is unsafe to break and a bit that it is
// known; the threads that race to fill one store the same value.
struct ShapePlan::Pairs {
  std::vector<hb_feature_t> features;
  hb_segment_properties_t props;
  std::array<std::atomic<std::uint32_t>, kPrintable * kPrintable> entries{};
};

namespace {

constexpr std::uint32_t kPairKnown = 1;
constexpr std::uint32_t kPairUnsafe = 2;
constexpr std::uint32_t kPairRefused = 4 | kPairKnown;
// Advance changes that fit an entry beside its three bits.
constexpr std::int32_t kPairAdvanceLimit = std::int32_t{1} << 27;

}  // namespace

ShapePlan::ShapePlan(FontInstance font, hb_shape_plan_t* plan)
    : font_(std::move(font)), plan_(plan), serial_(next_plan_serial()) {}

ShapePlan::~ShapePlan() { hb_shape_plan_destroy(plan_); }

ShapePlan::ShapePlan(FontInstance font, hb_shape_plan_t* plan, bool fractions_asked,
                     const hb_segment_properties_t& props, std::span<const hb_feature_t> features)
    : font_(std::move(font)), plan_(plan), serial_(next_plan_serial()) {
  hb_font_t* const hb = font_.face();
  hb_face_t* const face = hb_font_get_face(hb);
  // Tables through which the shaper changes glyphs or advances outside the
  // lookups of the plan.
  for (const char* table : {"morx", "mort", "kerx", "kern", "trak"}) {
    hb_blob_t* blob = hb_face_reference_table(face, hb_tag_from_string(table, 4));
    const unsigned length = hb_blob_get_length(blob);
    hb_blob_destroy(blob);
    if (length != 0) return;
  }
  // A pair's kerning is shaped alone only when every feature holds for the
  // whole text.
  const bool global = std::all_of(features.begin(), features.end(), [](const hb_feature_t& f) {
    return f.start == HB_FEATURE_GLOBAL_START && f.end == HB_FEATURE_GLOBAL_END;
  });
  hb_blob_t* const gpos_blob = hb_face_reference_table(face, HB_OT_TAG_GPOS);
  const TableView gpos(gpos_blob);
  const hb_tag_t fraction_features[] = {HB_TAG('f', 'r', 'a', 'c'), HB_TAG('n', 'u', 'm', 'r'),
                                        HB_TAG('d', 'n', 'o', 'm'), HB_TAG_NONE};
  const auto is_fraction_feature = [&](hb_tag_t tag) {
    return std::find(std::begin(fraction_features), std::end(fraction_features) - 1, tag) !=
           std::end(fraction_features) - 1;
  };
  hb_set_t* reached = hb_set_create();
  hb_set_t* kerned = hb_set_create();
  hb_set_t* lookups = hb_set_create();
  hb_set_t* fraction_only = hb_set_create();
  hb_set_t* others = hb_set_create();
  // Words shape apart when no lookup reads a space or a line feed (the
  // font's glyph of it, else the missing glyph the shaper gives it) or
  // passes over one: a lookup passes over the glyphs of the classes its
  // flags ignore (a glyph's class is its character's Unicode category's
  // when the font gives none).
  hb_codepoint_t space = 0;
  hb_codepoint_t line_feed = 0;
  words_apart_ = global && hb_font_get_nominal_glyph(hb, 0x20, &space) && space != 0;
  if (!hb_font_get_nominal_glyph(hb, 0x0A, &line_feed)) line_feed = 0;
  std::uint16_t passed_over = 0;
  for (const hb_codepoint_t separator : {space, line_feed}) {
    if (!hb_ot_layout_has_glyph_classes(face)) {
      passed_over |= 0x0002;  // base glyphs
      continue;
    }
    switch (hb_ot_layout_get_glyph_class(face, separator)) {
      case HB_OT_LAYOUT_GLYPH_CLASS_UNCLASSIFIED:
        break;
      case HB_OT_LAYOUT_GLYPH_CLASS_BASE_GLYPH:
        passed_over |= 0x0002;
        break;
      case HB_OT_LAYOUT_GLYPH_CLASS_LIGATURE:
        passed_over |= 0x0004;
        break;
      default:
        words_apart_ = false;  // a mark or a component
        break;
    }
  }
  hb_set_t* around = hb_set_create();
  for (const hb_tag_t table : {HB_OT_TAG_GSUB, HB_OT_TAG_GPOS}) {
    hb_set_clear(lookups);
    hb_ot_shape_plan_collect_lookups(plan_, table, lookups);
    if (!fractions_asked) {
      // The lookups that only fraction features name apply around a
      // fraction slash alone.
      hb_set_clear(fraction_only);
      hb_set_clear(others);
      std::vector<hb_tag_t> tags;
      std::array<hb_tag_t, 64> page{};
      for (unsigned start = 0;; start += static_cast<unsigned>(page.size())) {
        unsigned count = static_cast<unsigned>(page.size());
        const unsigned total = hb_ot_layout_table_get_feature_tags(face, table, start, &count, page.data());
        for (unsigned i = 0; i < count; ++i) {
          if (!is_fraction_feature(page[i])) tags.push_back(page[i]);
        }
        if (start + count >= total || count == 0) break;
      }
      tags.push_back(HB_TAG_NONE);
      hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, fraction_features, fraction_only);
      if (tags.size() > 1) hb_ot_layout_collect_lookups(face, table, nullptr, nullptr, tags.data(), others);
      hb_set_subtract(fraction_only, others);
      hb_set_subtract(lookups, fraction_only);
    }
    hb_blob_t* const table_blob = hb_face_reference_table(face, table);
    const TableView lookup_table(table_blob);
    for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);) {
      const bool kerning = global && table == HB_OT_TAG_GPOS && kerns_advances_only(gpos, lookup);
      hb_ot_layout_lookup_collect_glyphs(face, table, lookup, nullptr, kerning ? kerned : reached, nullptr, nullptr);
      if (words_apart_) {
        hb_set_clear(around);
        hb_ot_layout_lookup_collect_glyphs(face, table, lookup, around, around, around, around);
        const std::optional<std::uint16_t> flags = lookup_flags(lookup_table, lookup);
        if (hb_set_has(around, space) || hb_set_has(around, line_feed) || !flags || (*flags & passed_over) != 0) {
          words_apart_ = false;
        }
      }
    }
    hb_blob_destroy(table_blob);
  }
  hb_set_destroy(around);
  for (unsigned c = 0x20; c < 0x7F; ++c) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(hb, c, &glyph) || glyph == 0 || glyph > 0xFFFF) continue;
    if (hb_set_has(reached, glyph)) continue;
    if (hb_ot_layout_get_glyph_class(face, glyph) == HB_OT_LAYOUT_GLYPH_CLASS_MARK) continue;
    direct_[c / 64] |= std::uint64_t{1} << (c % 64);
    if (hb_set_has(kerned, glyph)) kerned_[c / 64] |= std::uint64_t{1} << (c % 64);
    direct_glyphs_[c] = static_cast<std::uint16_t>(glyph);
    direct_advances_[c] = hb_font_get_glyph_h_advance(hb, glyph);
  }
  if (kerned_ != std::array<std::uint64_t, 2>{}) {
    pairs_ = std::make_unique<Pairs>();
    pairs_->features.assign(features.begin(), features.end());
    pairs_->props = props;
  }
  hb_set_destroy(others);
  hb_set_destroy(fraction_only);
  hb_set_destroy(lookups);
  hb_set_destroy(kerned);
  hb_set_destroy(reached);
  hb_blob_destroy(gpos_blob);
}

bool ShapePlan::maps_directly(std::string_view text) const {
  const auto in = [](const std::array<std::uint64_t, 2>& bits, unsigned char byte) {
    return byte < 128 && (bits[byte / 64] >> (byte % 64) & 1) != 0;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (!in(direct_, byte)) return false;
    if (i + 1 < text.size() && in(kerned_, byte) && in(direct_, static_cast<unsigned char>(text[i + 1])) &&
        !kerned_pair(text[i], text[i + 1])) {
      return false;
    }
  }
  return true;
}

ShapePlan::PairAdjustment ShapePlan::pair_adjustment(char first, char second) const {
  const auto byte = static_cast<unsigned char>(first);
  if (byte >= 128 || (kerned_[byte / 64] >> (byte % 64) & 1) == 0) return {};
  return kerned_pair(first, second).value_or(PairAdjustment{});
}

std::optional<ShapePlan::PairAdjustment> ShapePlan::kerned_pair(char first, char second) const {
  std::atomic<std::uint32_t>& entry = pairs_->entries[pair_index(first, second)];
  std::uint32_t known = entry.load(std::memory_order_relaxed);
  if (known == 0) {
    const char text[] = {first, second};
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, text, 2, 0, 2);
    hb_buffer_set_segment_properties(buffer, &pairs_->props);
    hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
    hb_shape_plan_execute(plan_, font_.face(), buffer, pairs_->features.data(),
                          static_cast<unsigned>(pairs_->features.size()));
    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    known = kPairRefused;
    // The shaper kept both nominal glyphs in their clusters, moved nothing
    // and changed the first advance alone.
    if (count == 2 && infos[0].codepoint == direct_glyph(first) && infos[1].codepoint == direct_glyph(second) &&
        infos[0].cluster == 0 && infos[1].cluster == 1 &&
        (hb_glyph_info_get_glyph_flags(&infos[0]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0 &&
        positions[1].x_advance == direct_advance(second) && positions[0].x_offset == 0 &&
        positions[1].x_offset == 0 && positions[0].y_offset == 0 && positions[1].y_offset == 0 &&
        positions[0].y_advance == 0 && positions[1].y_advance == 0) {
      const std::int64_t change = std::int64_t{positions[0].x_advance} - direct_advance(first);
      if (change > -kPairAdvanceLimit && change < kPairAdvanceLimit) {
        const bool unsafe = (hb_glyph_info_get_glyph_flags(&infos[1]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        known = static_cast<std::uint32_t>(change) << 3 | (unsafe ? kPairUnsafe : 0) | kPairKnown;
      }
    }
    hb_buffer_destroy(buffer);
    entry.store(known, std::memory_order_relaxed);
  }
  if (known == kPairRefused) return std::nullopt;
  return PairAdjustment{static_cast<std::int32_t>(known) >> 3, (known & kPairUnsafe) != 0};
}

namespace {

hb_direction_t hb_direction(Dir dir) {
  switch (dir.code()) {
    case Dir::LTR:
      return HB_DIRECTION_LTR;
    case Dir::RTL:
      return HB_DIRECTION_RTL;
    default:
      utils::fault("not implemented: vertical text layout");
  }
}

std::vector<hb_feature_t> hb_features(std::span<const ShapingFeature> features) {
  std::vector<hb_feature_t> out;
  out.reserve(features.size());
  for (const ShapingFeature& f : features) out.push_back({f.tag, f.value, f.start, f.end});
  return out;
}

// The features as the words of a cache key: each one's tag, value, start
// and end.
std::vector<std::uint32_t> feature_words(std::span<const ShapingFeature> features) {
  std::vector<std::uint32_t> words;
  words.reserve(features.size() * 4);
  for (const ShapingFeature& f : features) words.insert(words.end(), {f.tag, f.value, f.start, f.end});
  return words;
}

// What one call of `range_shaping` carries through the fallback recursion.
struct ShapingState {
  ShapingState(const Tracked<World>& world, const StyleChain& styles, const FontBook& book,
               GlyphSpacings spacings = {})
      : world(&world), styles(styles), book(&book), spacings(std::move(spacings)) {}

  // Pointers, so that a copy of the state can shape through another view
  // of the world (the one the cache of pieces records its reads on).
  const Tracked<World>* world;
  const StyleChain& styles;
  const FontBook* book;
  // The book's content, which tells it apart from a later one at the same
  // place.
  utils::Hash128 book_hash = 0;
  std::optional<ShiftSettings> shift;
  std::vector<ShapedGlyph> glyphs;
  GlyphSpacings spacings;  // of `glyphs`
  std::vector<FontInstance> used_fonts;
  std::span<const ShapingFeature> features;  // the run setup's
  Abs size;
  FontVariations variations;
  FontVariant variant;
  bool fallback = true;
  Dir dir = Dir::LTR;
  hb_language_t language = HB_LANGUAGE_INVALID;  // the run setup's
  std::optional<hb_script_t> script;
  std::size_t window = kShapingWindowBytes;
  // What the key of the cache of pieces takes from the run setup.
  utils::Hash128 settings_key = 0;
  // The plan that mapped the whole text directly with the first font.
  std::shared_ptr<const ShapePlan> direct_plan;
  std::size_t depth = 0;  // of the calls of `segment_shape`
  // Whether the glyphs may take the thread's kept faces (see `kept_face`);
  // not those of the cache of pieces, which other threads copy.
  bool kept_faces = true;
};

double units_per_em(const FontInstance& font) { return static_cast<double>(hb_face_get_upem(hb_font_get_face(font.face()))); }

// Font units in ems of a font with `upem` units per em.
Em units_in_em(double units, double upem) {
  const double em = units / upem;
  return Em(std::isfinite(em) ? em : 0.0);
}

Em font_units(const FontInstance& font, double units) { return units_in_em(units, units_per_em(font)); }

bool is_skipped(char32_t c) {
  return c == U'\t' || c == U'\n' || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool admits(const std::optional<library::Covers>& covers, char32_t c) {
  if (!covers) return true;
  return covers->as_regex().is_match(utf8::encode(c));
}

// The slots of a thread's record of the faces selected for families.
constexpr std::size_t kSelectedSlots = 16;

// The face the book selects for the family, kept on the thread for the
// next runs: a table's cells each select the same family's face again.
std::optional<std::size_t> select_face(const ShapingState& state, std::string_view family) {
  struct Selected {
    utils::Hash128 book = 0;
    std::string family;
    FontVariant variant;
    std::optional<std::size_t> index;
  };
  thread_local std::array<std::optional<Selected>, kSelectedSlots> kept;
  std::optional<Selected>& slot = kept[std::hash<std::string_view>{}(family) % kSelectedSlots];
  if (!slot || slot->book != state.book_hash || slot->family != family || !(slot->variant == state.variant)) {
    slot = Selected{state.book_hash, std::string(family), state.variant, state.book->select(family, state.variant)};
  }
  return slot->index;
}

// The slots of a thread's record of font instances.
constexpr std::size_t kInstanceSlots = 8;

// `instantiate`, with the instances of the thread's last fonts kept: equal
// to the ones it gives, without the hashing of its key.
FontInstance instance_of(const library::Font& font, const FontVariant& variant, const FontVariations& variations,
                         Abs size) {
  struct Kept {
    library::Font font;
    FontVariant variant;
    FontVariations variations;
    Abs size;
    FontInstance instance;
  };
  thread_local std::array<std::optional<Kept>, kInstanceSlots> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<Kept>& slot : kept) {
    if (slot && slot->font == font && slot->variant == variant && slot->variations == variations &&
        std::bit_cast<std::uint64_t>(slot->size.to_raw()) == std::bit_cast<std::uint64_t>(size.to_raw())) {
      return slot->instance;
    }
  }
  FontInstance instance = library::instantiate(font, variant, variations, size);
  kept[next].emplace(Kept{font, variant, variations, size, instance});
  next = (next + 1) % kInstanceSlots;
  return instance;
}

// The faces lately made on this thread: a table's cells are shaped one
// after another from one font at one size, and each run would otherwise
// make a face of its own. Only a face of the very same instance (not an
// equal one) is taken again, so a glyph's font is the one it would get.
constexpr std::size_t kKeptFaces = 4;

utils::Arc<GlyphFace> kept_face(const FontInstance& font, Abs size, Em rise) {
  struct Kept {
    hb_font_t* instance = nullptr;
    std::uint64_t size = 0;
    std::uint64_t rise = 0;
    utils::Arc<GlyphFace> face;
  };
  thread_local std::array<std::optional<Kept>, kKeptFaces> kept;
  thread_local std::size_t next = 0;
  const auto size_bits = std::bit_cast<std::uint64_t>(size.to_raw());
  const auto rise_bits = std::bit_cast<std::uint64_t>(rise.get());
  for (const std::optional<Kept>& slot : kept) {
    if (slot && slot->instance == font.face() && slot->size == size_bits && slot->rise == rise_bits) return slot->face;
  }
  utils::Arc<GlyphFace> face = utils::Arc<GlyphFace>::make(font, size, rise);
  kept[next].emplace(Kept{font.face(), size_bits, rise_bits, face});
  next = (next + 1) % kKeptFaces;
  return face;
}

std::optional<FontInstance> load(ShapingState& state, std::size_t index) {
  const std::optional<library::Font> font = state.world->font(index);
  if (!font) return std::nullopt;
  FontInstance instance = instance_of(*font, state.variant, state.variations, state.size);
  const bool used = std::any_of(state.used_fonts.begin(), state.used_fonts.end(),
                                [&](const FontInstance& other) { return other == instance; });
  if (used) return std::nullopt;
  return instance;
}

void push_tofu_glyph(std::vector<ShapedGlyph>& out, const utils::Arc<GlyphFace>& face, Em advance,
                     std::size_t at, utf8::Decoded character) {
  ShapedGlyph glyph{face};
  glyph.advance = advance;
  glyph.range = GlyphRange::of(at, at + character.len);
  glyph.character = character.c;
  glyph.glyph_id = 0;
  glyph.break_safe = true;
  glyph.script = script_of(character.c);
  glyph.justifiable = glyph.initially_justifiable();
  out.push_back(std::move(glyph));
}

void push_tofus(ShapingState& state, std::size_t offset, std::string_view text) {
  const FontInstance& font = state.used_fonts.front();
  const Em advance = font_units(font, hb_font_get_glyph_h_advance(font.face(), 0));
  std::vector<std::pair<std::size_t, utf8::Decoded>> characters;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    characters.emplace_back(at, d);
    at += d.len;
  }
  if (!state.dir.is_positive()) std::reverse(characters.begin(), characters.end());
  const utils::Arc<GlyphFace> face = utils::Arc<GlyphFace>::make(font, state.size);
  for (const auto& [at, d] : characters) push_tofu_glyph(state.glyphs, face, advance, offset + at, d);
}

// Whether the font's own script forms cover every character of the text:
// each maps to a glyph that some lookup of the feature substitutes.
bool has_script_forms(const FontInstance& font, hb_tag_t feature, std::string_view text) {
  hb_face_t* face = hb_font_get_face(font.face());
  const hb_tag_t features[] = {feature, HB_TAG_NONE};
  hb_set_t* lookups = hb_set_create();
  hb_ot_layout_collect_lookups(face, HB_OT_TAG_GSUB, nullptr, nullptr, features, lookups);
  hb_set_t* covered = hb_set_create();
  for (hb_codepoint_t lookup = HB_SET_VALUE_INVALID; hb_set_next(lookups, &lookup);) {
    hb_ot_layout_lookup_collect_glyphs(face, HB_OT_TAG_GSUB, lookup, nullptr, covered, nullptr, nullptr);
  }
  bool all = !hb_set_is_empty(lookups);
  for (std::size_t at = 0; all && at < text.size();) {
    hb_codepoint_t glyph = 0;
    all = hb_font_get_nominal_glyph(font.face(), utf8::next(text, at), &glyph) && hb_set_has(covered, glyph);
  }
  hb_set_destroy(covered);
  hb_set_destroy(lookups);
  return all;
}

// The scale and offsets (em) of a segment set in a sub- or superscript.
struct ScriptForm {
  double scale = 1.0;
  Em dx;
  Em dy;
  std::optional<ShapingFeature> feature;
};

ScriptForm script_form(const ShapingState& state, const FontInstance& font, std::string_view text) {
  if (!state.shift) return {};
  const ShiftSettings& shift = *state.shift;
  const bool sub = shift.kind == ScriptKind::Sub;
  const hb_tag_t tag = sub ? HB_TAG('s', 'u', 'b', 's') : HB_TAG('s', 'u', 'p', 's');
  if (shift.typographic && has_script_forms(font, tag, text)) {
    return {1.0, Em::zero(), Em::zero(), ShapingFeature{tag, 1}};
  }
  const library::ScriptMetrics& metrics = library::text::script_metrics(font.metrics(), shift.kind);
  const library::text::SyntheticScript synthetic = library::text::synthesize(shift, metrics);
  return {synthetic.size.get(), metrics.horizontal_offset, synthetic.shift, std::nullopt};
}

// Whether a font after the ones tried so far (a later family, else the
// fallback) has every visible character of the cluster.
bool whole_cluster_font(const ShapingState& state, std::string_view cluster, Families::Iterator family,
                        Families::Iterator end) {
  const auto covers_all = [&](std::size_t index, const std::optional<library::Covers>& covers) {
    const library::FontInfo* info = state.book->info(index);
    if (info == nullptr) return false;
    for (std::size_t at = 0; at < cluster.size();) {
      const char32_t c = utf8::next(cluster, at);
      if (!is_skipped(c) && (!info->coverage.contains(c) || !admits(covers, c))) return false;
    }
    return true;
  };
  for (; family != end; ++family) {
    const std::optional<std::size_t> index = state.book->select(family->name.view(), state.variant);
    if (index && covers_all(*index, family->covers)) return true;
  }
  if (!state.fallback) return false;
  const library::FontInfo* like = state.used_fonts.empty() ? nullptr : &state.used_fonts.front().font().info();
  const std::optional<std::size_t> index = state.book->select_fallback(like, state.variant, cluster);
  return index && covers_all(*index, std::nullopt);
}

// The horizontal middle of a glyph's ink in ems from its origin, or of its
// advance when it has no ink.
Em ink_middle(const ShapingState& state, const ShapedGlyph& glyph) {
  const Em offset_x = state.spacings[glyph.spacing].offset_x;
  hb_glyph_extents_t extents{};
  if (hb_font_get_glyph_extents(glyph.font().face(), glyph.glyph_id, &extents) && extents.width != 0) {
    return offset_x + font_units(glyph.font(), extents.x_bearing + extents.width / 2.0);
  }
  return offset_x + glyph.advance / 2.0;
}

// Sets the marks from `first` on over the glyph before them: no advance of
// their own, the middle of their ink over the middle of the base's, and no
// break between them and the base.
void set_over_base(ShapingState& state, std::size_t first) {
  std::vector<ShapedGlyph>& glyphs = state.glyphs;
  if (first == 0 || first >= glyphs.size()) return;
  const ShapedGlyph& base = glyphs[first - 1];
  const Em base_middle = ink_middle(state, base) - base.advance;
  for (std::size_t m = first; m < glyphs.size(); ++m) {
    ShapedGlyph& mark = glyphs[m];
    GlyphSpacing spacing = state.spacings[mark.spacing];
    spacing.offset_x += base_middle - ink_middle(state, mark);
    mark.spacing = state.spacings.entry_for(spacing);
    mark.advance = Em::zero();
    mark.break_safe = false;
    mark.justifiable = false;
  }
}

// A window is cut no closer to its far end than this share of its size:
// the glyphs there might still depend on the text beyond the window.
constexpr std::size_t kWindowContextShare = 8;

// The script the shaper would guess for the whole text: that of its first
// character of a script of its own. A window of a long text is shaped with
// it, since its own first such character may be of another script.
std::optional<hb_script_t> first_script(std::string_view text) {
  hb_unicode_funcs_t* funcs = hb_unicode_funcs_get_default();
  for (std::size_t at = 0; at < text.size();) {
    const hb_script_t script = hb_unicode_script(funcs, utf8::next(text, at));
    if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN) return script;
  }
  return std::nullopt;
}

// Buffers that held more glyphs than this are not kept for the next
// shaping.
constexpr unsigned kKeptShaperBufferGlyphs = 4096;

// A thread's shaper buffer, kept between shapings: making a fresh one costs
// about as much as shaping a table cell's text. A shaping inside another
// (the fallback's, while the outer one reads its glyphs) takes a buffer of
// its own.
class ShaperBuffer final {
 public:
  ShaperBuffer() : buffer_(std::exchange(spare().buffer, nullptr)) {
    if (buffer_ == nullptr) buffer_ = hb_buffer_create();
  }
  ~ShaperBuffer() {
    Spare& kept = spare();
    if (kept.buffer == nullptr && hb_buffer_get_length(buffer_) <= kKeptShaperBufferGlyphs) {
      // Reset, a buffer is as a fresh one but for the memory it holds.
      hb_buffer_reset(buffer_);
      kept.buffer = buffer_;
    } else {
      hb_buffer_destroy(buffer_);
    }
  }
  ShaperBuffer(const ShaperBuffer&) = delete;
  ShaperBuffer& operator=(const ShaperBuffer&) = delete;

  hb_buffer_t* get() const { return buffer_; }

 private:
  struct Spare {
    Spare() = default;
    Spare(const Spare&) = delete;
    Spare& operator=(const Spare&) = delete;
    ~Spare() { hb_buffer_destroy(buffer); }
    hb_buffer_t* buffer = nullptr;
  };
  static Spare& spare() {
    thread_local Spare held;
    return held;
  }

  hb_buffer_t* buffer_;
};

// Fills the empty shaper buffer with the bytes [from, to) of the text, the
// rest of the text its context, with the run's language, direction and
// script (the given one, else guessed from the window).
void fill_shaper_buffer(hb_buffer_t* buffer, const ShapingState& state, std::string_view text, std::size_t from,
                        std::size_t to, std::optional<hb_script_t> script) {
  hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(from),
                     static_cast<int>(to - from));
  hb_buffer_set_language(buffer, state.language);
  if (state.script) {
    hb_buffer_set_script(buffer, *state.script);
  } else if (script) {
    hb_buffer_set_script(buffer, *script);
  }
  hb_buffer_set_direction(buffer, hb_direction(state.dir));
  hb_buffer_guess_segment_properties(buffer);
  hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  // Text of no particular script is shaped as script "Zzzz", the script
  // its plan is built for.
  if (hb_buffer_get_script(buffer) == HB_SCRIPT_INVALID) hb_buffer_set_script(buffer, HB_SCRIPT_UNKNOWN);
}

// Whether every byte is a printable ASCII character, the only ones a plan
// maps directly.
bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// Whether every byte is a printable ASCII character or a line feed (which
// the lines of a text file keep in their paragraph), the text a plan may
// shape word by word.
bool words_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= 0x20 && c < 0x7F) || c == '\n'; });
}

// The properties `fill_shaper_buffer` gives a buffer of the printable-ASCII
// text (line feeds too) with the same script: the run's, else the given one, else Latin
// when the text has a letter (the only characters of ASCII with a script of
// their own), else no script; the run's language, else the default one.
hb_segment_properties_t ascii_segment_properties(const ShapingState& state, std::string_view text,
                                                 std::optional<hb_script_t> script) {
  hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
  props.direction = hb_direction(state.dir);
  props.script = state.script ? *state.script : script.value_or(HB_SCRIPT_INVALID);
  if (props.script == HB_SCRIPT_INVALID) {
    const bool letter =
        std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    props.script = letter ? HB_SCRIPT_LATIN : HB_SCRIPT_UNKNOWN;
  }
  props.language = state.language;
  if (props.language == HB_LANGUAGE_INVALID) props.language = hb_language_get_default();
  return props;
}

// The glyphs of a window whose cluster ends are found without the heap.
constexpr std::size_t kStackClusterEnds = 32;

// One glyph of a word as the shaper sets it, its cluster counted from the
// word's start.
struct WordGlyph {
  hb_codepoint_t glyph = 0;
  std::uint32_t cluster = 0;
  hb_position_t x_advance = 0;
  hb_position_t x_offset = 0;
  hb_position_t y_offset = 0;
  std::uint32_t flags = 0;
};

// Appends the glyphs the plan gives the word alone.
void shape_word(const ShapePlan& plan, const hb_segment_properties_t& props, std::span<const hb_feature_t> features,
                std::string_view word, std::vector<WordGlyph>& out) {
  ShaperBuffer held;
  hb_buffer_t* const buffer = held.get();
  hb_buffer_add_utf8(buffer, word.data(), static_cast<int>(word.size()), 0, static_cast<int>(word.size()));
  hb_buffer_set_segment_properties(buffer, &props);
  hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
  hb_shape_plan_execute(plan.get(), plan.font().face(), buffer, features.data(), static_cast<unsigned>(features.size()));
  unsigned count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
  for (unsigned i = 0; i < count; ++i) {
    out.push_back({infos[i].codepoint, infos[i].cluster, positions[i].x_advance, positions[i].x_offset,
                   positions[i].y_offset, hb_glyph_info_get_glyph_flags(&infos[i])});
  }
}

// The slots of a thread's record of words shaped, and the longest word
// kept in one: prose repeats a few thousand words, each shaped once.
constexpr std::size_t kWordSlots = std::size_t{1} << 13;
constexpr std::size_t kKeptWordBytes = 48;

// The word's glyphs as `shape_word` gives them, kept on the thread for the
// next time the plan meets the word; valid until the next call. Two words
// of one slot put each other out, which costs a shaping and never a wrong
// glyph, and a plan made later never takes an earlier one's words.
const std::vector<WordGlyph>& kept_word_glyphs(const ShapePlan& plan, const hb_segment_properties_t& props,
                                               std::span<const hb_feature_t> features, std::string_view word) {
  struct Slot {
    std::uint64_t plan = 0;
    std::string word;
    std::vector<WordGlyph> glyphs;
  };
  thread_local std::unique_ptr<std::array<Slot, kWordSlots>> slots;
  if (slots == nullptr) slots = std::make_unique<std::array<Slot, kWordSlots>>();
  const std::size_t hash = std::hash<std::string_view>{}(word) ^ (plan.serial() * 0x9e3779b97f4a7c15u);
  Slot& slot = (*slots)[hash % kWordSlots];
  if (slot.plan != plan.serial() || slot.word != word) {
    slot.plan = plan.serial();
    slot.word.assign(word);
    slot.glyphs.clear();
    shape_word(plan, props, features, word, slot.glyphs);
  }
  return slot.glyphs;
}

// The glyphs of the bytes [from, to) of the text (`words_ascii`), as the
// plan would give them in one pass (`ShapePlan::shapes_words_apart`): the
// runs of spaces, of line feeds and of other characters shaped alone, in
// text order, with clusters in the text.
void shape_words_apart(const ShapePlan& plan, const hb_segment_properties_t& props,
                       std::span<const hb_feature_t> features, std::string_view text, std::size_t from,
                       std::size_t to, std::vector<hb_glyph_info_t>& infos,
                       std::vector<hb_glyph_position_t>& positions) {
  infos.reserve(to - from);
  positions.reserve(to - from);
  std::vector<WordGlyph> long_word;
  for (std::size_t start = from; start < to;) {
    const auto kind = [](char c) { return c == ' ' ? 0 : c == '\n' ? 1 : 2; };
    const int first = kind(text[start]);
    std::size_t end = start + 1;
    while (end < to && kind(text[end]) == first) ++end;
    const std::string_view word = text.substr(start, end - start);
    // A word the plan maps directly (a number, most often met once) needs
    // neither the shaper nor a slot.
    if (plan.maps_directly(word)) {
      for (std::size_t i = 0; i < word.size(); ++i) {
        hb_glyph_info_t& info = infos.emplace_back();
        info = hb_glyph_info_t{};
        info.codepoint = plan.direct_glyph(word[i]);
        info.cluster = static_cast<std::uint32_t>(start + i);
        hb_glyph_position_t& position = positions.emplace_back();
        position = hb_glyph_position_t{};
        position.x_advance = plan.direct_advance(word[i]);
        if (i > 0) {
          const ShapePlan::PairAdjustment pair = plan.pair_adjustment(word[i - 1], word[i]);
          positions[positions.size() - 2].x_advance += pair.advance;
          if (pair.unsafe) info.mask |= HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
        }
      }
      start = end;
      continue;
    }
    const std::vector<WordGlyph>* glyphs = &long_word;
    if (word.size() <= kKeptWordBytes) {
      glyphs = &kept_word_glyphs(plan, props, features, word);
    } else {
      long_word.clear();
      shape_word(plan, props, features, word, long_word);
    }
    for (const WordGlyph& glyph : *glyphs) {
      hb_glyph_info_t& info = infos.emplace_back();
      info = hb_glyph_info_t{};
      info.codepoint = glyph.glyph;
      info.cluster = static_cast<std::uint32_t>(start + glyph.cluster);
      info.mask = glyph.flags;
      hb_glyph_position_t& position = positions.emplace_back();
      position = hb_glyph_position_t{};
      position.x_advance = glyph.x_advance;
      position.x_offset = glyph.x_offset;
      position.y_offset = glyph.y_offset;
    }
    start = end;
  }
}

void segment_shape(ShapingState& state, std::size_t offset, std::string_view text, Families::Iterator family,
                   Families::Iterator end) {
  struct Nesting {
    std::size_t& depth;
    explicit Nesting(std::size_t& depth) : depth(++depth) {}
    ~Nesting() { --depth; }
  } nesting(state.depth);
  bool visible = false;
  for (std::size_t at = 0; !visible && at < text.size();) visible = !is_skipped(utf8::next(text, at));
  if (!visible) return;

  std::optional<FontInstance> font;
  std::optional<library::Covers> covers;
  for (; !font && family != end; ++family) {
    const std::optional<std::size_t> index = select_face(state, family->name.view());
    if (!index) continue;
    font = load(state, *index);
    if (font) covers = family->covers;
  }
  if (!font && state.fallback) {
    const library::FontInfo* like = state.used_fonts.empty() ? nullptr : &state.used_fonts.front().font().info();
    // Only a face not used around this call that really draws the
    // character: a face may list it and leave its glyph blank.
    const auto draws = [&](std::size_t index, char32_t c) {
      const std::optional<FontInstance> candidate = load(state, index);
      return candidate && library::GlyphInk(candidate->face()).draws(c);
    };
    if (const std::optional<std::size_t> index = state.book->select_fallback(like, state.variant, text, draws)) {
      font = load(state, *index);
    }
  }
  if (!font) {
    if (!state.used_fonts.empty()) push_tofus(state, offset, text);
    return;
  }
  // Only a font this call entered leaves with it: the fonts of the calls
  // around it stay excluded, and the first one stays for notdef glyphs.
  const bool entered = !covers.has_value();
  if (entered) state.used_fonts.push_back(*font);

  const ScriptForm form = script_form(state, *font, text);
  // The run setup's features, with the script form's when it has one.
  std::vector<ShapingFeature> with_form;
  if (form.feature) {
    with_form.reserve(state.features.size() + 1);
    with_form.assign(state.features.begin(), state.features.end());
    with_form.push_back(*form.feature);
  }
  const std::span<const ShapingFeature> features = form.feature ? std::span<const ShapingFeature>(with_form)
                                                                 : state.features;
  const double size_raw = state.size.to_raw() * form.scale;
  const Abs glyph_size = std::isfinite(size_raw) ? Abs::raw(size_raw) : Abs::zero();
  const utils::Arc<GlyphFace> face = state.kept_faces ? kept_face(*font, glyph_size, form.dy)
                                                     : utils::Arc<GlyphFace>::make(*font, glyph_size, form.dy);
  const bool ltr = state.dir.is_positive();
  // Read once: asked of the face for each glyph, it took two calls per glyph.
  const double upem = units_per_em(*font);
  // A glyph the map gives a visible character but that draws nothing
  // leaves the character to the next font.
  const library::GlyphInk ink(font->face());
  const auto covered = [&](const hb_glyph_info_t& info) {
    if (info.codepoint == 0) return false;
    const char32_t c = utf8::decode(text, info.cluster).c;
    return admits(covers, c) && ink.stands_for(info.codepoint, c);
  };

  // Takes the first `count` glyphs of a shaped window, in visual order;
  // they cover `window_bytes` of the `remaining_bytes` still to shape, up
  // to `hi` in text order. Stretches the font lacks go to the next font.
  const auto take = [&](const hb_glyph_info_t* infos, const hb_glyph_position_t* positions, std::size_t count,
                        std::size_t hi, std::size_t remaining_bytes, std::size_t window_bytes) {
    // Where each glyph's cluster ends: the start of the next cluster in
    // text order, found in one pass so that a cluster of many glyphs (a
    // letter under thousands of marks) costs no more than its glyphs.
    // On the stack for a short text's few glyphs.
    std::array<std::size_t, kStackClusterEnds> few;
    std::vector<std::size_t> many;
    if (count > few.size()) many.resize(count);
    const std::span<std::size_t> cluster_ends = count > few.size() ? std::span<std::size_t>(many)
                                                                   : std::span<std::size_t>(few).first(count);
    std::fill(cluster_ends.begin(), cluster_ends.end(), hi);
    if (ltr) {
      for (std::size_t i = count; i-- > 1;) {
        cluster_ends[i - 1] = infos[i].cluster != infos[i - 1].cluster ? infos[i].cluster : cluster_ends[i];
      }
    } else {
      for (std::size_t i = 1; i < count; ++i) {
        cluster_ends[i] = infos[i - 1].cluster != infos[i].cluster ? infos[i - 1].cluster : cluster_ends[i - 1];
      }
    }
    // Room for this segment's glyphs at once: a segment of a million
    // glyphs would otherwise grow the list by doubling, holding half as
    // much again as it needs (and both lists while it moves). A segment
    // shaped in windows reserves for the rest of its text at this window's
    // glyphs per byte. Growth still doubles when the fallback's segments
    // come one by one.
    if (const std::size_t needed = state.glyphs.size() + count; needed > state.glyphs.capacity()) {
      const std::size_t capacity = state.glyphs.capacity();
      if (remaining_bytes > window_bytes) {
        // One window more than the estimate, and at least an eighth more
        // than now, so that text growing denser still costs linear time.
        const std::size_t estimate = needed + count + count * (remaining_bytes - window_bytes) / window_bytes;
        state.glyphs.reserve(std::max(estimate, capacity + capacity / 8));
      } else {
        state.glyphs.reserve(std::max(needed, 2 * capacity));
      }
    }
    for (std::size_t i = 0; i < count;) {
      if (covered(infos[i])) {
        const std::size_t cluster = infos[i].cluster;
        const std::size_t cluster_end = cluster_ends[i];
        ShapedGlyph glyph{face};
        glyph.advance = units_in_em(positions[i].x_advance, upem);
        glyph.spacing = state.spacings.entry_for({units_in_em(positions[i].x_offset, upem) + form.dx, {}});
        glyph.offset_y_units = positions[i].y_offset;
        glyph.range = GlyphRange::of(offset + cluster, offset + cluster_end);
        glyph.character = utf8::decode(text, cluster).c;
        glyph.glyph_id = static_cast<std::uint16_t>(infos[i].codepoint);
        glyph.break_safe = (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0;
        glyph.script = script_of(glyph.character);
        glyph.justifiable = glyph.initially_justifiable();
        state.glyphs.push_back(std::move(glyph));
        ++i;
        continue;
      }
      const std::size_t k = i;
      std::size_t j = i;
      while (j + 1 < count && !covered(infos[j + 1])) ++j;
      std::size_t start = 0;
      std::size_t stop = 0;
      if (ltr) {
        start = infos[k].cluster;
        stop = j + 1 < count ? infos[j + 1].cluster : hi;
      } else {
        start = infos[j].cluster;
        stop = k > 0 ? infos[k - 1].cluster : hi;
      }
      // Marks that the font lacks over a letter it has: when no font left
      // has the letter with its marks, the letter stays and the marks come
      // from a font of their own, set over it.
      if (ltr && k > 0 && infos[k - 1].cluster == infos[k].cluster && covered(infos[k - 1]) &&
          infos[j].cluster == infos[k].cluster &&
          !whole_cluster_font(state, text.substr(start, stop - start), family, end)) {
        const std::size_t marks_at = start + utf8::decode(text, start).len;
        if (marks_at < stop && !state.glyphs.empty() && state.glyphs.back().range.start == offset + start) {
          state.glyphs.back().range.end = static_cast<std::uint32_t>(offset + marks_at);
          const std::size_t first_mark = state.glyphs.size();
          segment_shape(state, offset + marks_at, text.substr(marks_at, stop - marks_at), family, end);
          set_over_base(state, first_mark);
          i = j + 1;
          continue;
        }
      }
      // Glyphs of the first family that share a cluster with the stretch
      // are shaped again with it.
      while (!state.glyphs.empty() && state.glyphs.back().range.start >= offset + start &&
             state.glyphs.back().range.start < offset + stop) {
        state.glyphs.pop_back();
      }
      segment_shape(state, offset + start, text.substr(start, stop - start), family, end);
      i = j + 1;
    }
  };

  // A long segment is shaped a window at a time, each window cut where
  // the shaper reports that the text may be broken without changing the
  // glyphs on either side (well inside the window, where the text beyond
  // it cannot reach), between two glyphs this font has. The shaper's
  // buffers then hold one window instead of the whole segment. A window
  // without such a place grows until it finds one or takes the rest.
  // Windows go in visual order: from the end of right-to-left text.
  const std::optional<hb_script_t> script =
      state.script || text.size() <= state.window ? std::nullopt : first_script(text);
  std::size_t lo = 0;
  std::size_t hi = text.size();
  std::size_t span = state.window;
  while (lo < hi) {
    std::size_t from = lo;
    std::size_t to = hi;
    const bool rest = hi - lo <= span;
    if (!rest) {
      if (ltr) {
        to = lo + span;
        while (to < hi && utf8::is_continuation(text[to])) ++to;
      } else {
        from = hi - span;
        while (from > lo && utf8::is_continuation(text[from])) --from;
      }
    }
    const auto plan_for = [&](const hb_segment_properties_t& props) {
      const hb_tag_t script_tag = hb_script_to_iso15924_tag(props.script);
      const char* language = hb_language_to_string(props.language);
      return shape_plan_for(*font, state.dir, Tag::from_u32(script_tag),
                            language != nullptr ? std::optional<std::string_view>(language) : std::nullopt,
                            features);
    };
    unsigned count = 0;
    const hb_glyph_info_t* infos = nullptr;
    const hb_glyph_position_t* positions = nullptr;
    // A short text the plan maps directly gets the glyphs the shaper would
    // give it without the shaper's pass over its lookups, and without the
    // shaper's buffer: its segment properties are as the buffer would
    // guess them.
    std::array<hb_glyph_info_t, kStackClusterEnds> direct_infos;
    std::array<hb_glyph_position_t, kStackClusterEnds> direct_positions;
    // Longer printable ASCII, when the plan allows, is shaped word by word
    // with the words the thread kept: prose and listings repeat theirs.
    std::vector<hb_glyph_info_t> word_infos;
    std::vector<hb_glyph_position_t> word_positions;
    std::shared_ptr<const ShapePlan> plan;
    bool by_words = false;
    if (ltr && words_ascii(text.substr(from, to - from))) {
      const hb_segment_properties_t props = ascii_segment_properties(state, text.substr(from, to - from), script);
      plan = plan_for(props);
      if (rest && to - from <= direct_infos.size() && printable_ascii(text.substr(from, to - from)) &&
          plan->maps_directly(text.substr(from, to - from))) {
        // mapped directly below
      } else if (to - from > direct_infos.size() && plan->shapes_words_apart()) {
        by_words = true;
        const std::vector<hb_feature_t> hb = hb_features(features);
        shape_words_apart(*plan, props, hb, text, from, to, word_infos, word_positions);
      } else {
        plan = nullptr;
      }
    }
    std::optional<ShaperBuffer> held;
    if (by_words) {
      count = static_cast<unsigned>(word_infos.size());
      infos = word_infos.data();
      positions = word_positions.data();
    } else if (plan == nullptr) {
      held.emplace();
      fill_shaper_buffer(held->get(), state, text, from, to, script);
      hb_segment_properties_t props;
      hb_buffer_get_segment_properties(held->get(), &props);
      plan = plan_for(props);
    }
    if (by_words) {
      // set above
    } else if (!held) {
      if (state.depth == 1 && entered && from == 0 && to == text.size()) state.direct_plan = plan;
      count = static_cast<unsigned>(to - from);
      for (unsigned i = 0; i < count; ++i) {
        const char c = text[from + i];
        direct_infos[i] = hb_glyph_info_t{};
        direct_infos[i].codepoint = plan->direct_glyph(c);
        direct_infos[i].cluster = static_cast<std::uint32_t>(from + i);
        direct_positions[i] = hb_glyph_position_t{};
        direct_positions[i].x_advance = plan->direct_advance(c);
      }
      // The kerning of each pair changes the first one's advance, and the
      // shaper flags the second as unsafe to break before.
      for (unsigned i = 0; i + 1 < count; ++i) {
        const ShapePlan::PairAdjustment pair = plan->pair_adjustment(text[from + i], text[from + i + 1]);
        direct_positions[i].x_advance += pair.advance;
        if (pair.unsafe) direct_infos[i + 1].mask |= HB_GLYPH_FLAG_UNSAFE_TO_BREAK;
      }
      infos = direct_infos.data();
      positions = direct_positions.data();
    } else {
      hb_buffer_t* const buffer = held->get();
      const std::vector<hb_feature_t> hb = hb_features(features);
      hb_shape_plan_execute(plan->get(), font->face(), buffer, hb.data(), static_cast<unsigned>(hb.size()));
      infos = hb_buffer_get_glyph_infos(buffer, &count);
      positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    }
    std::size_t taken = count;
    if (!rest) {
      const std::size_t margin = span / kWindowContextShare;
      taken = 0;
      for (std::size_t b = count; b-- > 1;) {
        const std::size_t at = ltr ? infos[b].cluster : infos[b - 1].cluster;
        if (ltr ? at + margin > to : at < from + margin) continue;
        if (ltr ? at <= from : at >= to) break;
        const auto safe = [&](const hb_glyph_info_t& info) {
          return (hb_glyph_info_get_glyph_flags(&info) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) == 0 && covered(info);
        };
        if (infos[b - 1].cluster != infos[b].cluster && safe(infos[b - 1]) && safe(infos[b])) {
          taken = b;
          break;
        }
      }
      if (taken == 0) {
        span *= 2;
        continue;
      }
    }
    const std::size_t cut = rest ? (ltr ? to : from) : (ltr ? infos[taken].cluster : infos[taken - 1].cluster);
    take(infos, positions, taken, ltr ? cut : to, hi - lo, ltr ? cut - from : to - cut);
    if (ltr) {
      lo = cut;
    } else {
      hi = cut;
    }
  }
  if (entered) state.used_fonts.pop_back();
}

// A letter under thousands of combining marks takes the shaper time that
// grows with the square of their number, and so does a run of invisible
// characters (soft hyphens, joiners, direction marks) that it removes only
// after its lookups have looked past each of them; a run of more of either
// than this is shaped in pieces of this many, each set after the one before.
constexpr std::size_t kMaxMarksShapedTogether = 32;

// The pieces the text is shaped in, as byte ranges in text order: all of it,
// or cut after every `kMaxMarksShapedTogether` marks or invisible
// characters of a longer run.
std::vector<std::pair<std::size_t, std::size_t>> shaping_pieces(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> pieces;
  std::size_t start = 0;
  std::size_t marks = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      marks = 0;
      ++at;
      continue;
    }
    const std::size_t here = at;
    const char32_t c = utf8::next(text, at);
    if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0 &&
        !u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) {
      marks = 0;
      continue;
    }
    if (marks == kMaxMarksShapedTogether) {
      pieces.emplace_back(start, here);
      start = here;
      marks = 0;
    }
    ++marks;
  }
  pieces.emplace_back(start, text.size());
  return pieces;
}

// Shapes the text font by font, in pieces of a bounded number of marks,
// into the state's glyphs (kept in visual order).
void shape_pieces(ShapingState& state, std::size_t offset, std::string_view text) {
  const Families families = library::text::families(state.styles);
  // ASCII has no marks: such a text is one piece.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    segment_shape(state, offset, text, families.begin(), families.end());
    return;
  }
  std::vector<std::pair<std::size_t, std::size_t>> pieces = shaping_pieces(text);
  if (!state.dir.is_positive()) std::reverse(pieces.begin(), pieces.end());
  for (const auto& [start, end] : pieces) {
    segment_shape(state, offset + start, text.substr(start, end - start), families.begin(), families.end());
  }
}

// What `shape_pieces` made of a short text at offset 0: the glyphs before
// the run-wide adjustments, and their spacings.
struct ShapedPieces {
  std::vector<ShapedGlyph> glyphs;
  GlyphSpacings spacings;
};

std::size_t shaped_pieces_bytes(const std::shared_ptr<const ShapedPieces>& pieces) {
  return sizeof(ShapedPieces) + pieces->glyphs.capacity() * sizeof(ShapedGlyph) +
         pieces->spacings.size() * sizeof(GlyphSpacing);
}

// Everything but the world that `shape_pieces` reads: the text, the run
// setup's settings and families (`pieces_settings_key`), the direction and
// the window. The world's fonts and font book are reads the cache records
// and checks itself.
utils::Hash128 shaped_pieces_key(const ShapingState& state, std::string_view text) {
  utils::StableHasher hasher;
  utils::hash_fields(hasher, text, static_cast<std::uint8_t>(state.dir.code()), std::uint64_t{state.window});
  hasher.write(&state.settings_key, sizeof state.settings_key);
  return hasher.finish128();
}

// Appends the glyphs, moved by `shift` bytes, each distinct face of theirs
// replaced by a face of its own: glyphs fresh from the shaper share a face
// per font pass and nothing with other runs, so the copies count their
// references apart from the cached ones, which other threads copy too.
void append_shifted(std::span<const ShapedGlyph> glyphs, std::size_t shift, std::vector<ShapedGlyph>& out) {
  out.reserve(out.size() + glyphs.size());
  const GlyphFace* source = nullptr;
  std::optional<utils::Arc<GlyphFace>> face;
  for (const ShapedGlyph& glyph : glyphs) {
    if (glyph.face.get() != source) {
      source = glyph.face.get();
      face = utils::Arc<GlyphFace>::make(*source);
    }
    ShapedGlyph& copy = out.emplace_back(glyph);
    copy.face = *face;
    copy.range = GlyphRange::of(glyph.range.start + shift, glyph.range.end + shift);
  }
}

// The slots of a thread's record of keys met once.
constexpr std::size_t kSeenKeySlots = std::size_t{1} << 15;

// Whether the key was met before on this thread, by a tag of it in a slot
// of its own; the key is recorded either way. A short text is kept only
// from its second meeting, so that the many met once (a table's numbers
// and dates) hold no memory. Two keys of one slot put each other out, which
// costs a shaping and never a wrong glyph. The record is the thread's own:
// shared, every text met once wrote a line the other threads then read
// from afar.
bool met_before(utils::Hash128 key) {
  thread_local std::unique_ptr<std::array<std::uint64_t, kSeenKeySlots>> seen;
  if (seen == nullptr) seen = std::make_unique<std::array<std::uint64_t, kSeenKeySlots>>();
  const std::uint64_t tag = static_cast<std::uint64_t>(key >> 64) | 1;  // an empty slot holds 0
  std::uint64_t& slot = (*seen)[static_cast<std::size_t>(key) % kSeenKeySlots];
  if (slot == tag) return true;
  slot = tag;
  return false;
}

// Whether the text may be one that a plan maps directly (printable ASCII,
// short, left to right, at the run's own size), and if so whether it has
// letters, which set its script and so its plan.
std::optional<bool> direct_candidate(const ShapingState& state, std::string_view text) {
  if (text.empty() || text.size() > kStackClusterEnds || text.size() > state.window || !state.dir.is_positive() ||
      state.shift || !printable_ascii(text)) {
    return std::nullopt;
  }
  return std::any_of(text.begin(), text.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
}

// The plans that lately mapped a whole text directly on this thread, by
// the settings, the font book and whether the text had letters. Only a
// guess of the path a text takes: a text found here is shaped as any
// other, without the cache of pieces.
struct DirectPlans {
  struct Entry {
    utils::Hash128 settings = 0;
    utils::Hash128 book = 0;
    bool letters = false;
    std::shared_ptr<const ShapePlan> plan;
  };
  static constexpr std::size_t kEntries = 8;
  std::array<Entry, kEntries> entries;
  std::size_t next = 0;
};

DirectPlans& direct_plans() {
  thread_local DirectPlans plans;
  return plans;
}

const ShapePlan* known_direct_plan(const ShapingState& state, bool letters) {
  for (const DirectPlans::Entry& entry : direct_plans().entries) {
    if (entry.plan != nullptr && entry.settings == state.settings_key && entry.book == state.book_hash &&
        entry.letters == letters) {
      return entry.plan.get();
    }
  }
  return nullptr;
}

void remember_direct_plan(const ShapingState& state, bool letters) {
  if (state.direct_plan == nullptr || known_direct_plan(state, letters) != nullptr) return;
  DirectPlans& plans = direct_plans();
  plans.entries[plans.next] = {state.settings_key, state.book_hash, letters, state.direct_plan};
  plans.next = (plans.next + 1) % DirectPlans::kEntries;
}

// Shapes the text as `shape_pieces` does. A text of at most
// `kCachedShapingBytes` met more than once is shaped once per distinct key
// and world reads for the whole process, and met again takes copies of the
// glyphs then made: listings and tables shape the same short tokens over
// and over.
void shape_text(ShapingState& state, std::size_t offset, std::string_view text) {
  if (text.size() > kCachedShapingBytes) {
    shape_pieces(state, offset, text);
    return;
  }
  // A text that a plan maps directly is shaped in less time than its
  // glyphs take to be found in the cache and copied: a table's numbers and
  // dates are not kept.
  const std::optional<bool> letters = direct_candidate(state, text);
  if (letters) {
    if (const ShapePlan* plan = known_direct_plan(state, *letters); plan != nullptr && plan->maps_directly(text)) {
      shape_pieces(state, offset, text);
      return;
    }
  }
  const utils::Hash128 key = shaped_pieces_key(state, text);
  if (!met_before(key)) {
    shape_pieces(state, offset, text);
    if (letters) remember_direct_plan(state, *letters);
    return;
  }
  static auto& cache =
      *new utils::MemoCache<std::shared_ptr<const ShapedPieces>, Tracked<World>>(&shaped_pieces_bytes);
  const std::shared_ptr<const ShapedPieces> pieces = cache.call(
      key,
      [&](const Tracked<World>& world) {
        const auto book = world.font_book();
        if (!book) utils::fault("the world has no font book");
        ShapingState fresh = state;
        fresh.world = &world;
        fresh.book = &book->get();
        fresh.book_hash = book->hash();
        fresh.kept_faces = false;
        shape_pieces(fresh, 0, text);
        fresh.glyphs.shrink_to_fit();
        return std::make_shared<const ShapedPieces>(ShapedPieces{std::move(fresh.glyphs), std::move(fresh.spacings)});
      },
      *state.world);
  append_shifted(pieces->glyphs, offset, state.glyphs);
  state.spacings = pieces->spacings;
}

// The advance a no-break space loses so that it is as wide as the font's
// space; none when the font lacks either.
std::optional<Em> no_break_excess(const FontInstance& font) {
  hb_codepoint_t space = 0;
  hb_codepoint_t nbsp = 0;
  if (!hb_font_get_nominal_glyph(font.face(), 0x20, &space) || !hb_font_get_nominal_glyph(font.face(), 0xA0, &nbsp)) {
    return std::nullopt;
  }
  return font_units(font, static_cast<double>(hb_font_get_glyph_h_advance(font.face(), nbsp)) -
                              hb_font_get_glyph_h_advance(font.face(), space));
}

double in_em(Abs length, Abs size) {
  const double em = length.to_raw() / size.to_raw();
  return std::isfinite(em) ? em : 0.0;
}

// Two adjacent CJK marks lose half a glyph width between them, taken first
// from the blank right half of the first.
void compress_cjk_punctuation(std::vector<ShapedGlyph>& glyphs, GlyphSpacings& spacings) {
  for (std::size_t i = 0; i + 1 < glyphs.size(); ++i) {
    ShapedGlyph& g = glyphs[i];
    ShapedGlyph& n = glyphs[i + 1];
    // No ASCII character is CJK punctuation: most pairs end here.
    if (g.character < 0x80 || n.character < 0x80) continue;
    GlyphSpacing gs = spacings[g.spacing];
    GlyphSpacing ns = spacings[n.spacing];
    if (!g.is_cjk_punctuation(gs.adjust) || !n.is_cjk_punctuation(ns.adjust)) continue;
    const Em half = g.advance / 2.0;
    if (gs.adjust.right_shrink + ns.adjust.left_shrink < half) continue;
    const Em d = std::min(gs.adjust.right_shrink, half);
    g.advance -= d;
    gs.adjust.right_shrink -= d;
    const Em r = half - d;
    n.advance -= r;
    ns.offset_x -= r;
    ns.adjust.left_shrink -= r;
    g.spacing = spacings.entry_for(gs);
    n.spacing = spacings.entry_for(ns);
  }
}

}  // namespace

namespace {

// The slots of a thread's record of the plans it used last.
constexpr std::size_t kKeptPlans = 8;

// The plan from the process-wide cache of plans.
std::shared_ptr<const ShapePlan> cached_shape_plan(const FontInstance& font, Dir dir, Tag script,
                                                   std::optional<std::string_view> language,
                                                   std::span<const ShapingFeature> features);

}  // namespace

std::shared_ptr<const ShapePlan> shape_plan_for(const FontInstance& font, Dir dir, Tag script,
                                                std::optional<std::string_view> language,
                                                std::span<const ShapingFeature> features) {
  // The thread's last plans first: a table's cells ask for the same one
  // again, and its key hashes the features and the font's coordinates.
  struct Kept {
    FontInstance font;
    Dir dir;
    Tag script;
    std::optional<std::string> language;
    std::vector<ShapingFeature> features;
    std::shared_ptr<const ShapePlan> plan;
  };
  thread_local std::array<std::optional<Kept>, kKeptPlans> kept;
  thread_local std::size_t next = 0;
  for (const std::optional<Kept>& slot : kept) {
    if (slot && slot->dir == dir && slot->script == script && slot->language.has_value() == language.has_value() &&
        (!language || *slot->language == *language) &&
        std::equal(slot->features.begin(), slot->features.end(), features.begin(), features.end()) &&
        slot->font == font &&
        hb_font_get_face(slot->font.face()) == hb_font_get_face(font.face())) {
      return slot->plan;
    }
  }
  std::shared_ptr<const ShapePlan> plan = cached_shape_plan(font, dir, script, language, features);
  kept[next].emplace(Kept{font, dir, script,
                          language ? std::optional<std::string>(std::string(*language)) : std::nullopt,
                          std::vector<ShapingFeature>(features.begin(), features.end()), plan});
  next = (next + 1) % kKeptPlans;
  return plan;
}

namespace {

std::shared_ptr<const ShapePlan> cached_shape_plan(const FontInstance& font, Dir dir, Tag script,
                                                   std::optional<std::string_view> language,
                                                   std::span<const ShapingFeature> features) {
  static utils::MemoCache<std::shared_ptr<const ShapePlan>> cache;
  // The face's address is part of the key because a plan serves only the
  // face it was built for; the plan keeps that face alive.
  const auto face = reinterpret_cast<std::uintptr_t>(hb_font_get_face(font.face()));
  const std::string lang(language.value_or(std::string_view()));
  return cache.call(utils::memo_key(font, std::uint64_t{face}, static_cast<std::uint8_t>(dir.code()), script,
                                    language.has_value(), lang, feature_words(features)),
                    [&] {
                      hb_segment_properties_t props = HB_SEGMENT_PROPERTIES_DEFAULT;
                      props.direction = hb_direction(dir);
                      props.script = hb_script_from_iso15924_tag(script.to_u32());
                      props.language = language ? hb_language_from_string(lang.data(), static_cast<int>(lang.size()))
                                                : HB_LANGUAGE_INVALID;
                      const std::vector<hb_feature_t> hb = hb_features(features);
                      unsigned coords_length = 0;
                      const int* coords = hb_font_get_var_coords_normalized(font.face(), &coords_length);
                      hb_shape_plan_t* plan =
                          hb_shape_plan_create2(hb_font_get_face(font.face()), &props, hb.data(),
                                                static_cast<unsigned>(hb.size()), coords, coords_length, nullptr);
                      // Left-to-right Latin, or text of no script, is shaped
                      // by the shaper's default rules alone.
                      if (props.direction == HB_DIRECTION_LTR &&
                          (props.script == HB_SCRIPT_LATIN || props.script == HB_SCRIPT_UNKNOWN)) {
                        const bool fractions_asked = std::any_of(hb.begin(), hb.end(), [](const hb_feature_t& f) {
                          return f.tag == HB_TAG('f', 'r', 'a', 'c') || f.tag == HB_TAG('n', 'u', 'm', 'r') ||
                                 f.tag == HB_TAG('d', 'n', 'o', 'm');
                        });
                        return std::make_shared<const ShapePlan>(font, plan, fractions_asked, props, hb);
                      }
                      return std::make_shared<const ShapePlan>(font, plan);
                    });
}

}  // namespace

// What a run's shaping reads from its styles.
struct RunSetup {
  Abs size;
  std::optional<ShiftSettings> shift;
  FontVariant variant;
  std::vector<ShapingFeature> features;
  FontVariations variations;
  bool fallback = true;
  std::string language;
  // The shaper's handle of the language, looked up once rather than for
  // each run shaped.
  hb_language_t hb_language = HB_LANGUAGE_INVALID;
  std::optional<hb_script_t> script;
  double tracking_em = 0;     // between clusters
  double spacing_ratio = 1;   // of a space's advance
  double spacing_em = 0;      // added to a space's advance
  JustificationLimits limits;
  utils::Hash128 pieces_key = 0;  // see `pieces_settings_key`
  RunSegmenting segmenting;
};

namespace {

// What the cache of pieces keys on of a run setup: the settings the
// shaping state takes from it, with the families of its styles.
utils::Hash128 pieces_settings_key(const RunSetup& setup, const StyleChain& styles) {
  utils::StableHasher hasher;
  const std::optional<std::uint32_t> script =
      setup.script ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*setup.script)) : std::nullopt;
  utils::hash_fields(hasher, std::bit_cast<std::uint64_t>(setup.size.to_raw()), setup.shift, setup.variant,
                     feature_words(setup.features), setup.variations, setup.fallback, setup.language, script);
  const Families families = library::text::families(styles);
  hasher.write_usize(families.size());
  for (const FontFamily& family : families) utils::hash_fields(hasher, family);
  return hasher.finish128();
}

RunSetup read_run_setup(const StyleChain& styles) {
  using library::text::TextElem;
  RunSetup setup;
  setup.size = library::get_text_size(styles).resolve(styles);
  const auto* shift = styles.find_as<std::optional<ShiftSettings>>(
      TextElem::elem(), static_cast<std::uint8_t>(library::text::InternalField::ScriptShift));
  if (shift != nullptr) setup.shift = *shift;
  setup.variant = library::text::variant(styles);
  setup.features = library::text::features(styles);
  setup.variations = library::get_text_variations(styles);
  setup.fallback = library::get_text_fallback(styles);
  setup.language = library::text::language(styles);
  setup.hb_language = hb_language_from_string(setup.language.data(), static_cast<int>(setup.language.size()));
  const library::Smart<library::WritingScript> script_setting = library::get_text_script(styles);
  if (const auto& script = script_setting.custom()) {
    setup.script = hb_script_from_string(script->as_str().data(), static_cast<int>(script->as_str().size()));
  }
  const Abs size = setup.size;
  setup.tracking_em = in_em(library::get_text_tracking(styles).resolve(size), size);
  const library::Rel spacing = library::get_text_spacing(styles);
  setup.spacing_ratio = spacing.rel.get();
  setup.spacing_em = in_em(spacing.abs.resolve(size), size);
  setup.limits = library::get_par_justification_limits(styles);
  setup.pieces_key = pieces_settings_key(setup, styles);
  setup.segmenting = {script_setting.custom().has_value(), library::get_text_lang(styles),
                      library::get_text_region(styles)};
  return setup;
}

// Where a link's entries lie and how many it has.
using LinkKey = std::pair<const void*, std::size_t>;

// Whether `read_run_setup` never reads the property: a listing token's own
// link sets its colour and where it starts in the line, and nothing else.
bool outside_run_setup(const library::StyleEntry& entry) {
  using library::text::TextElem;
  const library::Property* property = entry.property();
  return property != nullptr && property->elem == TextElem::elem() &&
         (property->id == TextElem::kFill ||
          property->id == static_cast<std::uint8_t>(library::text::InternalField::GlyphSpanOffset));
}

// Calls `visit` on the key of every link that has entries the run setup may
// read, innermost first, until it returns false; returns whether every call
// returned true. The links passed over change nothing the setup reads, so
// that a line's tokens of other colours and columns share one setup.
template <class F>
bool each_link_key(const StyleChain& styles, F&& visit) {
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    const auto head = link->head();
    if (std::all_of(head.begin(), head.end(), outside_run_setup)) continue;
    if (!visit(LinkKey{head.data(), head.size()})) return false;
  }
  return true;
}

}  // namespace

// A paragraph's runs use a handful of chains (a listing's: one per colour
// of its tokens); past that many, the oldest is read again when it returns.
inline constexpr std::size_t kRunSetupSlots = 16;

struct RunSetups::Slot {
  std::vector<LinkKey> key;
  std::shared_ptr<const RunSetup> setup;
};

namespace {

// The slots of a thread's record of setups read for earlier paragraphs.
constexpr std::size_t kSharedRunSetupSlots = 64;

// A setup read before for a chain of the same entries, else one read now
// and kept for the next paragraphs of the thread: a table's cells are
// paragraphs of one run each, under chains of their own of the same
// entries. The entries are told apart by their hashes, as equal lists are,
// link by link from the innermost; the ones the setup never reads are left
// out.
std::shared_ptr<const RunSetup> shared_run_setup(const StyleChain& styles) {
  struct Held {
    std::vector<utils::Hash128> entries;
    std::shared_ptr<const RunSetup> setup;
  };
  thread_local std::array<Held, kSharedRunSetupSlots> held;
  thread_local std::vector<utils::Hash128> entries;
  entries.clear();
  // Picks the slot only; the entries themselves decide.
  std::uint64_t mixed = 0;
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    for (const library::StyleEntry& entry : link->head()) {
      if (outside_run_setup(entry)) continue;
      const utils::Hash128 hash = entry.hash();
      entries.push_back(hash);
      mixed = (mixed ^ static_cast<std::uint64_t>(hash)) * 0x9e3779b97f4a7c15u;
    }
  }
  static_assert(kSharedRunSetupSlots == 64, "the slot is the top six bits");
  Held& slot = held[mixed >> 58];
  if (slot.setup == nullptr || slot.entries != entries) {
    slot.entries = entries;
    slot.setup = std::make_shared<const RunSetup>(read_run_setup(styles));
  }
  return slot.setup;
}

}  // namespace

std::shared_ptr<const RunSetup> read_shared_run_setup(const StyleChain& styles) {
  return std::make_shared<const RunSetup>(read_run_setup(styles));
}

RunSetups::RunSetups() = default;
RunSetups::RunSetups(const KnownRunSetup* known) : known_(known) {}
RunSetups::~RunSetups() = default;

const RunSegmenting& RunSetups::segmenting(const StyleChain& styles) { return get(styles).segmenting; }

std::shared_ptr<const TextLook> RunSetups::known_look(const StyleChain& styles) const {
  return known_ != nullptr && styles == known_->styles ? known_->look : nullptr;
}

const RunSetup& RunSetups::get(const StyleChain& styles) {
  if (known_ != nullptr && styles == known_->styles) return *known_->setup;
  for (Slot& slot : slots_) {
    std::size_t at = 0;
    const bool same = each_link_key(styles, [&](const LinkKey& key) {
      return at < slot.key.size() && slot.key[at++] == key;
    });
    if (same && at == slot.key.size()) return *slot.setup;
  }
  Slot* slot = nullptr;
  if (slots_.size() < kRunSetupSlots) {
    slot = &slots_.emplace_back();
  } else {
    slot = &slots_[next_];
    next_ = (next_ + 1) % kRunSetupSlots;
  }
  // Counted first, so that the key takes one allocation rather than one
  // per doubling: a table cell's paragraph makes a fresh key for its one run.
  std::size_t links = 0;
  each_link_key(styles, [&](const LinkKey&) {
    ++links;
    return true;
  });
  slot->key.clear();
  slot->key.reserve(links);
  each_link_key(styles, [&](const LinkKey& key) {
    slot->key.push_back(key);
    return true;
  });
  slot->setup = shared_run_setup(styles);
  return *slot->setup;
}

// A thread's table of spacings is lent as its lists are, and lent back to
// entry 0 alone.
static void empty_lent(GlyphSpacings& spacings) { spacings.reset(); }

ShapedText range_shaping(const Tracked<World>& world, std::size_t offset, std::string_view text,
                         const StyleChain& styles, Dir dir, Lang lang, std::optional<Region> region,
                         std::size_t window, RunSetups* setups) {
  const auto book = world.font_book();
  if (!book) utils::fault("the world has no font book");
  std::optional<RunSetup> own;
  const RunSetup& setup = setups != nullptr ? setups->get(styles) : own.emplace(read_run_setup(styles));
  // The table of spacings and the list of fonts entered live only while
  // the run is shaped; the run keeps a copy of the table at its size.
  Lent<GlyphSpacings, 64> lent_spacings;
  ShapingState state{world, styles, book->get(), std::move(*lent_spacings)};
  LentList<FontInstance> lent_fonts;
  state.used_fonts.swap(*lent_fonts);
  state.book_hash = book->hash();
  state.size = setup.size;
  state.shift = setup.shift;
  state.variant = setup.variant;
  state.features = setup.features;
  state.variations = setup.variations;
  state.fallback = setup.fallback;
  state.dir = dir;
  state.window = std::max<std::size_t>(window, 1);
  state.language = setup.hb_language;
  state.script = setup.script;
  state.settings_key = setup.pieces_key;

  if (!text.empty()) shape_text(state, offset, text);

  const Abs size = state.size;
  const double tracking = setup.tracking_em;
  const double spacing_ratio = setup.spacing_ratio;
  const double spacing_em = setup.spacing_em;
  std::vector<ShapedGlyph>& glyphs = state.glyphs;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    ShapedGlyph& glyph = glyphs[i];
    if (glyph.character == 0x00A0) {
      if (const std::optional<Em> excess = no_break_excess(glyph.font())) glyph.advance -= *excess;
    }
    if (glyph.is_space_like()) glyph.advance = glyph.advance * spacing_ratio + Em(spacing_em);
    if (i + 1 < glyphs.size() && glyphs[i + 1].range.start != glyph.range.start) glyph.advance += Em(tracking);
  }

  const CjkPunctuationConvention convention = punctuation_convention(lang, region);
  const BaseAdjustability adjustability(convention, setup.limits, size);
  GlyphSpacings& spacings = state.spacings;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const bool cluster_end = i + 1 == glyphs.size() || glyphs[i + 1].range.start != glyphs[i].range.start;
    GlyphSpacing spacing = spacings[glyphs[i].spacing];
    spacing.adjust = adjustability.of(glyphs[i], cluster_end);
    glyphs[i].spacing = spacings.entry_for(spacing);
  }
  if (convention != CjkPunctuationConvention::Traditional) compress_cjk_punctuation(glyphs, spacings);

  ShapedText out;
  out.glyphs = GlyphWindow(std::move(glyphs), GlyphSpacings(spacings));
  *lent_spacings = std::move(spacings);
  state.used_fonts.swap(*lent_fonts);
  out.text = text;
  out.text_offset = offset;
  out.styles = styles;
  out.lang = lang;
  out.region = region;
  out.variant = state.variant;
  out.dir = dir;
  if (setups != nullptr) out.look = setups->known_look(styles);
  return out;
}

}  // namespace selvo::layout::inline_

