// Paragraph preparation: bidirectional levels, runs, shaping, the item
// table and CJK-Latin spacing.

#include "selvo/layout/inline/prepare.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "selvo/layout/inline/shaping.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

namespace utf8 = utils::utf8;

namespace collect {

std::string_view Item::textual() const {
  return std::visit(
      [](const auto& item) -> std::string_view {
        using T = std::decay_t<decltype(item)>;
        if constexpr (std::is_same_v<T, ShapedText>) {
          return item.text;
        } else if constexpr (std::is_same_v<T, FixedSpacing> || std::is_same_v<T, FractionSpacing>) {
          return " ";
        } else if constexpr (std::is_same_v<T, InlineFrame>) {
          return "\uFFFC";
        } else if constexpr (std::is_same_v<T, IntroTag>) {
          return "";
        } else {
          return item.text.view();
        }
      },
      v);
}

}  // namespace collect

namespace {

struct BidiClose {
  void operator()(UBiDi* bidi) const { ubidi_close(bidi); }
};

// Whether a character of the class may take a level above a left-to-right
// paragraph's: right-to-left letters, Arabic numbers and the embedding and
// isolate controls. Without any, every level of such a paragraph is 0.
bool may_raise_level(std::uint8_t direction) {
  switch (direction) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
    case U_LEFT_TO_RIGHT_EMBEDDING:
    case U_LEFT_TO_RIGHT_OVERRIDE:
    case U_RIGHT_TO_LEFT_EMBEDDING:
    case U_RIGHT_TO_LEFT_OVERRIDE:
    case U_POP_DIRECTIONAL_FORMAT:
    case U_LEFT_TO_RIGHT_ISOLATE:
    case U_RIGHT_TO_LEFT_ISOLATE:
    case U_FIRST_STRONG_ISOLATE:
    case U_POP_DIRECTIONAL_ISOLATE:
      return true;
    default:
      return false;
  }
}

// The levels of the bidirectional algorithm for every byte, with every bidi
// paragraph at the base level, and the classes of the bytes as found; none
// for a left-to-right text without characters that may raise a level, whose
// levels are all 0 (a table cell's text, which so takes no list per byte).
std::optional<BidiAnalysis> analyse(std::string_view text, std::uint8_t base, bool ascii) {
  // No ASCII character may raise a level (none is of a right-to-left class
  // or a control of the algorithm): such a left-to-right text needs no look
  // at its classes, which are kept only with levels that mix.
  if (base == 0 && ascii) return std::nullopt;
  BidiAnalysis out;
  out.classes.resize(text.size());
  bool raising = false;
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    const auto direction = static_cast<std::uint8_t>(u_charDirection(static_cast<UChar32>(d.c)));
    std::fill_n(out.classes.begin() + static_cast<std::ptrdiff_t>(at), d.len, direction);
    raising = raising || may_raise_level(direction);
    at += d.len;
  }
  if (base == 0 && !raising) return std::nullopt;
  out.levels.assign(text.size(), base);
  std::vector<UChar> units;
  std::vector<std::size_t> unit_bytes;  // the byte offset of each unit
  units.reserve(text.size());
  unit_bytes.reserve(text.size() + 1);
  for (std::size_t at = 0; at < text.size();) {
    const utf8::Decoded d = utf8::decode(text, at);
    if (d.c >= 0x10000) {
      units.push_back(static_cast<UChar>(0xD800 + ((d.c - 0x10000) >> 10)));
      units.push_back(static_cast<UChar>(0xDC00 + ((d.c - 0x10000) & 0x3FF)));
      unit_bytes.push_back(at);
      unit_bytes.push_back(at);
    } else {
      units.push_back(static_cast<UChar>(d.c));
      unit_bytes.push_back(at);
    }
    at += d.len;
  }
  unit_bytes.push_back(text.size());
  if (units.empty()) return out;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiClose> bidi(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status));
  ubidi_setPara(bidi.get(), units.data(), static_cast<int32_t>(units.size()), base, nullptr, &status);
  const UBiDiLevel* levels = ubidi_getLevels(bidi.get(), &status);
  if (U_FAILURE(status) || levels == nullptr) utils::fault("the bidirectional algorithm failed");
  for (std::size_t unit = 0; unit < units.size(); ++unit) {
    const std::size_t from = unit_bytes[unit];
    std::size_t to = from;
    while (to < text.size() && (to == from || utf8::is_continuation(text[to]))) ++to;
    std::fill(out.levels.begin() + static_cast<std::ptrdiff_t>(from), out.levels.begin() + static_cast<std::ptrdiff_t>(to),
              levels[unit]);
  }
  const int32_t count = ubidi_countParagraphs(bidi.get());
  for (int32_t i = 0; i < count; ++i) {
    int32_t start = 0;
    int32_t limit = 0;
    UBiDiLevel level = 0;
    ubidi_getParagraphByIndex(bidi.get(), i, &start, &limit, &level, &status);
    out.paragraphs.push_back(
        {{unit_bytes[static_cast<std::size_t>(start)], unit_bytes[static_cast<std::size_t>(limit)]}, level});
  }
  if (U_FAILURE(status)) utils::fault("the bidirectional algorithm failed");
  return out;
}

bool is_neutral_script(Script script) {
  return script == USCRIPT_COMMON || script == USCRIPT_INHERITED || script == USCRIPT_UNKNOWN;
}

bool compatible(Script a, Script b) { return is_neutral_script(a) || is_neutral_script(b) || a == b; }

// Cuts a text segment into runs of one level (and script, unless the
// styles fix it) and shapes each.
void shape_segment(const Tracked<World>& world, std::string_view text, const BidiAnalysis* bidi, ByteRange range,
                   const StyleChain& styles, RunSetups& setups, std::vector<ItemEntry>& items) {
  const RunSegmenting& segmenting = setups.segmenting(styles);
  const bool explicit_script = segmenting.explicit_script;
  const Lang lang = segmenting.lang;
  const std::optional<Region> region = segmenting.region;
  const auto shape = [&](std::size_t from, std::size_t to, std::uint8_t level) {
    const Dir dir = level % 2 == 1 ? Dir::RTL : Dir::LTR;
    items.push_back({{from, to},
                     {range_shaping(world, from, text.substr(from, to - from), styles, dir, lang, region,
                                    kShapingWindowBytes, &setups)}});
  };
  std::size_t cut = range.start;
  std::uint8_t level = 0;
  Script script = USCRIPT_UNKNOWN;
  for (std::size_t at = range.start; at < range.end;) {
    const utf8::Decoded d = utf8::decode(text, at);
    const std::uint8_t here = bidi != nullptr ? bidi->levels[at] : 0;
    const Script own = script_of(d.c);
    if (here != level || (!explicit_script && !compatible(script, own))) {
      if (at > cut) shape(cut, at, level);
      cut = at;
      level = here;
      script = own;
    } else if (!explicit_script && is_neutral_script(script)) {
      script = own;
    }
    at += d.len;
  }
  shape(cut, range.end, level);
}

bool is_cj(const ShapedGlyph& glyph) { return is_cjk_script(glyph.script) || glyph.character == 0x30FC; }

bool is_latin_like(const ShapedGlyph& glyph) {
  const char32_t c = glyph.character;
  return glyph.script == USCRIPT_LATIN || glyph.script == USCRIPT_GREEK || glyph.script == USCRIPT_CYRILLIC ||
         c == U'#' || c == U'$' || c == U'%' || c == U'&' || (c >= U'0' && c <= U'9');
}

// A quarter em between CJK characters and Latin-like neighbours of the
// same script shift, which justification may shrink to an eighth.
void add_cjk_latin_spacing(std::vector<ItemEntry>& items) {
  std::vector<ItemGlyphs> views;
  views.reserve(items.size());
  for (ItemEntry& entry : items) {
    ShapedText* run = entry.item.text();
    views.push_back({run != nullptr ? ItemRole::Text : entry.item.is_tag() ? ItemRole::Tag : ItemRole::Other, run});
  }
  // Each glyph is settled when the one after it comes: the walk keeps two
  // glyphs, not a list as long as the paragraph.
  struct Seen {
    ShapedGlyph* glyph = nullptr;
    GlyphWindow* list = nullptr;
    std::optional<ScriptKind> kind;
  };
  const Em quarter(0.25);
  const Em eighth(0.125);
  const auto settle = [&](const Seen& g, const Seen* previous, const Seen* next) {
    if (g.glyph == nullptr || !is_cj(*g.glyph)) return;
    if (next != nullptr && next->glyph != nullptr && is_latin_like(*next->glyph) && next->kind == g.kind) {
      GlyphSpacing spacing = g.list->spacing(*g.glyph);
      g.glyph->advance += quarter;
      spacing.adjust.right_shrink += eighth;
      g.list->set_spacing(*g.glyph, spacing);
    }
    if (previous != nullptr && previous->glyph != nullptr && is_latin_like(*previous->glyph) &&
        previous->kind == g.kind) {
      GlyphSpacing spacing = g.list->spacing(*g.glyph);
      g.glyph->advance += quarter;
      spacing.offset_x += quarter;
      spacing.adjust.left_shrink += eighth;
      g.list->set_spacing(*g.glyph, spacing);
      previous->glyph->justifiable = true;
    }
  };
  std::optional<Seen> before;
  std::optional<Seen> current;
  walk_item_glyphs_mut(views, [&](ShapedGlyph* glyph, GlyphWindow* list, std::optional<ScriptKind> kind) {
    const Seen next{glyph, list, kind};
    if (current) settle(*current, before ? &*before : nullptr, &next);
    before = current;
    current = next;
  });
  if (current) settle(*current, before ? &*before : nullptr, nullptr);
}

}  // namespace

std::size_t PreparedParagraph::index_at(std::size_t offset) const {
  if (items.empty()) utils::fault("a prepared paragraph without items");
  if (offset >= text.size()) return 0;
  // The last item starting at or before the offset, less the empty ones
  // that end there.
  auto it = std::upper_bound(items.begin(), items.end(), offset,
                             [](std::size_t at, const ItemEntry& entry) { return at < entry.range.start; });
  auto index = static_cast<std::size_t>(it - items.begin());
  while (index > 0 && items[index - 1].range.end <= offset) --index;
  return index == 0 ? 0 : index - 1;
}

const collect::Item& PreparedParagraph::item_at(std::size_t offset) const { return items[index_at(offset)].item; }

std::pair<std::size_t, std::size_t> PreparedParagraph::items_in(ByteRange range) const {
  std::size_t first = range.start == 0 ? 0 : index_at(range.start);
  std::size_t last = first;
  while (last < items.size() && items[last].range.start < range.end) ++last;
  while (last < items.size() && items[last].range.start == range.end && items[last].range.size() == 0) ++last;
  return {first, std::max(first, last)};
}

std::optional<Lang> PreparedParagraph::hyphenation_lang_at(std::size_t offset) const {
  std::optional<Lang> lang = settings != nullptr ? settings->lang : std::nullopt;
  if (!lang) {
    const ShapedText* run = item_at(offset).text();
    if (run == nullptr) return std::nullopt;
    lang = library::get_text_lang(run->styles);
  }
  if (lang->as_str().size() != 2) return std::nullopt;
  return lang;
}

PreparedParagraph prepare(const Tracked<World>& world, const ParLayoutSettings& settings, std::string_view text,
                          std::vector<collect::Segment> segments, SpanMap spans, const KnownRunSetup* known) {
  return prepare_in(world, settings, text, segments, std::move(spans), known, {});
}

PreparedParagraph prepare_in(const Tracked<World>& world, const ParLayoutSettings& settings, std::string_view text,
                             std::vector<collect::Segment>& segments, SpanMap spans, const KnownRunSetup* known,
                             std::vector<ItemEntry> room) {
  auto scope = utils::TimingScope::create("prepare");
  const std::uint8_t base = settings.dir == Dir::RTL ? 1 : 0;
  // Text of ASCII alone has no right-to-left character, nor any CJK one to
  // space.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::optional<BidiAnalysis> bidi = analyse(text, base, ascii);

  PreparedParagraph out;
  out.items = std::move(room);
  out.items.clear();
  out.items.reserve(segments.size());
  // The segments' chains, and the lists they borrow, outlive it.
  RunSetups setups(known);
  std::size_t cursor = 0;
  for (collect::Segment& segment : segments) {
    if (auto* styled = std::get_if<collect::StyledText>(&segment)) {
      const ByteRange range{cursor, cursor + styled->length};
      if (range.end > text.size()) utils::fault("a text segment past the end of the paragraph");
      shape_segment(world, text, bidi ? &*bidi : nullptr, range, styled->styles, setups, out.items);
      cursor = range.end;
    } else {
      collect::Item& item = std::get<collect::ReadyItem>(segment).item;
      const std::size_t length = item.textual().size();
      out.items.push_back({{cursor, cursor + length}, std::move(item)});
      cursor += length;
    }
  }
  segments.clear();

  const bool mixed = bidi && std::any_of(bidi->levels.begin(), bidi->levels.end(),
                                          [base](std::uint8_t level) { return level % 2 != base; });
  if (settings.cjk_latin_spacing && !ascii) add_cjk_latin_spacing(out.items);
  if (mixed) out.bidi = std::move(bidi);
  out.spans = std::move(spans);
  out.text = text;
  out.settings = &settings;
  return out;
}

}  // namespace selvo::layout::inline_
