// Line building from a prepared paragraph.

#include "selvo/layout/inline/line.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include "inline/lent.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_::line {

namespace utf8 = utils::utf8;

// Keeps only a pointer, so the item, usually one of the paragraph's, has to outlive the entry.
// This lets a line take whole items without copying their glyphs.
ItemEntry ItemEntry::borrowed(const collect::Item& item) {
  ItemEntry out;
  out.borrowed_ = &item;
  return out;
}

ItemEntry ItemEntry::owned(collect::Item item) {
  ItemEntry out;
  out.owned_ = std::make_unique<collect::Item>(std::move(item));
  return out;
}

// Copy on write: the first request for a mutable run copies the borrowed item into the entry, so
// edits made for one line never reach the paragraph or other candidate lines. A borrowed item
// without text gives null and stays borrowed. A run pointer read through item() before this call
// may still point at the borrowed original afterwards.
ShapedText* ItemEntry::text_mut() {
  if (!owned_) {
    if (borrowed_->text() == nullptr) return nullptr;
    owned_ = std::make_unique<collect::Item>(*borrowed_);
    borrowed_ = nullptr;
  }
  return owned_->text();
}

namespace {

// One body serves the const and mutable accessors, the pointer type following the list's. From the
// end, a list of three is tried as 2, 1, 0. The result points into the list, so adding or erasing
// items invalidates it; null means the list is empty or holds only tags.
template <class Items>
auto find_non_tag(Items& items, bool from_end) -> decltype(&items[0]) {
  for (std::size_t k = 0; k < items.size(); ++k) {
    auto& item = items[from_end ? items.size() - 1 - k : k];
    if (!item.entry.item().is_tag()) return &item;
  }
  return nullptr;
}

}  // namespace

const LineItem* Line::first_non_tag() const { return find_non_tag(items, false); }
LineItem* Line::first_non_tag() { return find_non_tag(items, false); }
const LineItem* Line::last_non_tag() const { return find_non_tag(items, true); }
LineItem* Line::last_non_tag() { return find_non_tag(items, true); }

namespace {

// U+30FC, the prolonged sound mark, has the Common script in Unicode, so a test by script alone
// would miss it.
bool is_cj(char32_t c) { return c == 0x30FC || is_cjk_script(script_of(c)); }

// Both sets hold curly quotes, which Latin text uses too. Membership therefore only makes a
// character a candidate, and the tighten functions test the glyph's width or ink before cutting.
constexpr std::array<char32_t, 12> kOpening{0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                            0x3016, 0xFF08, 0xFF3B, 0xFF5B, 0x2018, 0x201C};
constexpr std::array<char32_t, 20> kClosing{0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011,
                                            0x3015, 0x3017, 0x2019, 0x201D, 0xFF01, 0xFF09, 0xFF0C,
                                            0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};

bool contains(std::span<const char32_t> set, char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); }

// The offset before the trailing characters of `text[start, end)` for
// which `trim` holds.
template <class Trim>
std::size_t trim_back(std::string_view text, std::size_t start, std::size_t end, Trim&& trim) {
  // Steps back by whole decoded characters, so the result stays on a character boundary; it equals
  // `start` when everything is trimmed.
  while (end > start) {
    const utf8::Decoded d = utf8::decode_before(text, end);
    if (!trim(d.c)) break;
    end -= d.len;
  }
  return end;
}

bool is_mandatory_break(char32_t c) {
  const int cls = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK);
  return cls == U_LB_MANDATORY_BREAK || cls == U_LB_CARRIAGE_RETURN || cls == U_LB_LINE_FEED ||
         cls == U_LB_NEXT_LINE;
}

// Default ignorable code points count as blank, so a soft hyphen at an optional break is trimmed
// from the layout as well; the visible hyphen is a separate item that build_line appends.
bool is_trailing_blank(char32_t c) {
  return u_isUWhiteSpace(static_cast<UChar32>(c)) ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

// Whether the next line repeats a hard hyphen that ends the previous one.
bool repeats_hyphen(Lang lang, std::string_view line_text) {
  // The language is that of the run ending the previous line, while `line_text` is the new line.
  // Spanish repeats the hyphen unless the new line starts with an upper-case letter; the emptiness
  // test has to come before the decode.
  const std::string_view code = lang.as_str();
  if (code == "cs" || code == "dsb" || code == "hr" || code == "pl" || code == "pt" || code == "sk") return true;
  return code == "es" && !line_text.empty() && !u_isupper(static_cast<UChar32>(utf8::decode(line_text, 0).c));
}

// The item lists a thread keeps for the lines it builds next: a few, each
// of a line's worth of items.
constexpr std::size_t kKeptItemLists = 4;
// A limit on capacity, not on length: one long line would otherwise leave its large allocation
// with the thread.
constexpr std::size_t kMaxKeptItems = 16;

// Being thread-local, the store needs no lock. Lists enter it through recycle_items, already
// cleared, and leave through fresh_items with their capacity intact.
std::vector<std::vector<LineItem>>& kept_item_lists() {
  thread_local std::vector<std::vector<LineItem>> kept;
  return kept;
}

std::vector<LineItem> fresh_items() {
  std::vector<std::vector<LineItem>>& kept = kept_item_lists();
  if (kept.empty()) return {};
  std::vector<LineItem> items = std::move(kept.back());
  kept.pop_back();
  return items;
}

// Appends paragraph items to `line`, clipped to the range, one call of run per visual run. It
// holds references, so the paragraph and the line must outlive it, and `fallback` carries over
// from one call to the next.
struct Collector {
  const PreparedParagraph& paragraph;
  std::size_t shaping_end;
  std::size_t layout_end;
  const Tracked<World>& world;
  Line& line;
  // An empty piece of the last text item that had no bytes left after clipping. build_line adds it
  // when the line would otherwise hold no text, for example when its only content is a line feed.
  std::optional<std::pair<LogicalIndex, ShapedText>> fallback;

  // The items of one visual run (or the whole line) in text order, then
  // reversed when the run goes right to left.
  void run(ByteRange range, bool reverse) {
    // Marks where this run's items begin, so that the reversal at the end leaves alone a repeated
    // hyphen and the runs collected earlier.
    const std::size_t before = line.items.size();
    std::size_t index = range.start == 0 ? 0 : paragraph.index_at(range.start);
    for (; index < paragraph.items.size(); ++index) {
      const inline_::ItemEntry& entry = paragraph.items[index];
      // An empty item exactly at the end still belongs to the range: for 0..10, an item at 10..10
      // is taken, while one covering 10..15 ends the loop.
      if (entry.range.start >= range.end && !(entry.range.size() == 0 && entry.range.end <= range.end)) break;
      // Counting from 1 leaves 0 free for a hyphen repeated at the line's start, which commit has
      // to sort ahead of everything else.
      const LogicalIndex logical = index + 1;
      const ShapedText* text = entry.item.text();
      if (text == nullptr) {
        line.items.push_back({logical, ItemEntry::borrowed(entry.item)});
        continue;
      }
      const std::size_t start = std::max(entry.range.start, range.start);
      const std::size_t end = std::min({entry.range.end, range.end, shaping_end});
      if (start >= end) {
        fallback.emplace(logical, text->with(GlyphWindow(), text->text.substr(0, 0), start));
        continue;
      }
      // A partly covered run is shaped again for its bytes, because glyphs at the cut may depend
      // on their neighbours; a fully covered one is borrowed as it is.
      LineItem item{logical, start > entry.range.start || end < entry.range.end
                                 ? ItemEntry::owned({reshape(*text, world, start, end)})
                                 : ItemEntry::borrowed(entry.item)};
      // Trailing blanks at an optional break are shaped and then hidden from the kept window. This
      // is what turns a borrowed run into a copy, so it is skipped when the layout reaches the
      // item's end.
      if (layout_end < entry.range.end) trim_window(*item.entry.text_mut());
      line.items.push_back(std::move(item));
    }
    if (reverse) std::reverse(line.items.begin() + static_cast<std::ptrdiff_t>(before), line.items.end());
  }

  // Keeps the glyphs whose clusters start before the layout end.
  void trim_window(ShapedText& run) const {
    // Looks for the first and last glyph to keep instead of cutting the tail, since right-to-left
    // runs have their trailing blanks in front. With clusters 0 1 2 3 and a layout end of 3 the
    // window is [0, 3); with 3 2 1 0 it is [1, 4).
    const std::span<const ShapedGlyph> glyphs = run.glyphs.all();
    std::optional<std::size_t> first;
    std::size_t last = 0;
    for (std::size_t k = 0; k < glyphs.size(); ++k) {
      if (glyphs[k].range.start >= layout_end) continue;
      if (!first) first = k;
      last = k;
    }
    if (first) {
      run.glyphs.set_kept(*first, last + 1);
    } else {
      // No cluster starts before the layout end: an empty window past the last glyph, which the
      // tighten functions recognise by its equal bounds.
      run.glyphs.set_kept(glyphs.size(), glyphs.size());
    }
  }
};

// The line's bytes in visual runs: levels with trailing white space and
// separators reset to the paragraph's (rule L1), runs of one level, and
// their order reversed from the highest level down (rule L2).
std::vector<std::pair<ByteRange, std::uint8_t>> visual_runs(const BidiAnalysis& bidi, ByteRange range) {
  // The range must not be empty, and build_line checks that before calling. The paragraph found
  // supplies the base level for the resets below.
  const auto paragraph = std::find_if(bidi.paragraphs.begin(), bidi.paragraphs.end(), [&](const BidiParagraph& p) {
    return p.range.start <= range.start && range.start < p.range.end;
  });
  if (paragraph == bidi.paragraphs.end()) utils::fault("a line outside every bidi paragraph");
  // A copy, since the resets depend on where this line ends; the paragraph's analysis is shared by
  // its other lines. Levels and classes are indexed by byte.
  std::vector<std::uint8_t> levels(bidi.levels.begin() + static_cast<std::ptrdiff_t>(range.start),
                                   bidi.levels.begin() + static_cast<std::ptrdiff_t>(range.end));
  const auto resettable = [](std::uint8_t cls) {
    return cls == U_WHITE_SPACE_NEUTRAL || cls == U_BOUNDARY_NEUTRAL || cls == U_LEFT_TO_RIGHT_EMBEDDING ||
           cls == U_LEFT_TO_RIGHT_OVERRIDE || cls == U_RIGHT_TO_LEFT_EMBEDDING || cls == U_RIGHT_TO_LEFT_OVERRIDE ||
           cls == U_POP_DIRECTIONAL_FORMAT || cls == U_FIRST_STRONG_ISOLATE || cls == U_LEFT_TO_RIGHT_ISOLATE ||
           cls == U_RIGHT_TO_LEFT_ISOLATE || cls == U_POP_DIRECTIONAL_ISOLATE;
  };
  bool trailing = true;  // in a run of white space before a separator or the end
  // Goes backwards so that a blank is known to be trailing when it is reached. In a level 0
  // paragraph, a line of two right-to-left letters and a space at levels 1 1 1 becomes 1 1 0,
  // which moves the space to the right of the letters.
  for (std::size_t k = levels.size(); k-- > 0;) {
    const std::uint8_t cls = bidi.classes[range.start + k];
    if (cls == U_SEGMENT_SEPARATOR || cls == U_BLOCK_SEPARATOR) {
      levels[k] = paragraph->level;
      trailing = true;
    } else if (trailing && resettable(cls)) {
      levels[k] = paragraph->level;
    } else {
      trailing = false;
    }
  }
  std::vector<std::pair<ByteRange, std::uint8_t>> runs;
  for (std::size_t k = 0; k < levels.size();) {
    std::size_t end = k + 1;
    while (end < levels.size() && levels[end] == levels[k]) ++end;
    runs.push_back({{range.start + k, range.start + end}, levels[k]});
    k = end;
  }
  std::vector<UBiDiLevel> run_levels;
  for (const auto& run : runs) run_levels.push_back(run.second);
  std::vector<int32_t> order(runs.size());
  // Fills `order` with the logical index for each visual position: run levels 0 1 2 1 0 give 0 3 2
  // 1 4.
  ubidi_reorderVisual(run_levels.data(), static_cast<int32_t>(run_levels.size()), order.data());
  std::vector<std::pair<ByteRange, std::uint8_t>> out;
  out.reserve(runs.size());
  for (const int32_t k : order) out.push_back(runs[static_cast<std::size_t>(k)]);
  return out;
}

// Removes blank space before the line's first glyph so that its ink meets the margin. Nothing
// happens if the first item other than a tag is not text or keeps no glyphs. Must run before the
// width is summed.
void tighten_start(Line& line, bool cjk_latin) {
  LineItem* item = line.first_non_tag();
  ShapedText* run = item != nullptr && item->entry.item().text() != nullptr ? item->entry.text_mut() : nullptr;
  if (run == nullptr || run->glyphs.kept_start() == run->glyphs.kept_end()) return;
  ShapedGlyph& g = run->glyphs.make_mut()[run->glyphs.kept_start()];
  GlyphSpacing spacing = run->glyphs.spacing(g);
  GlyphAdjustability& room = spacing.adjust;
  const bool quote = g.character == 0x2018 || g.character == 0x201C;
  // A curly quote is cut only if its advance, with any left space already taken from it put back,
  // is exactly one em: 0.5 + 0.5 qualifies, a proportional 0.4 does not.
  if (contains(kOpening, g.character) && (!quote || (g.advance + room.left_stretch).get() == 1.0)) {
    // Advance and offset shrink together, or the ink would stay where it was: with 0.5 em of room,
    // an advance of 1.0 becomes 0.5 and the offset drops by 0.5. The room is then zeroed so that
    // justification cannot take it a second time.
    g.advance -= room.left_shrink;
    spacing.offset_x -= room.left_shrink;
    room.left_shrink = Em::zero();
    // `spacing` is a local value, so the new offset and room count only once they are written
    // back; the advance was changed on the glyph itself.
    run->glyphs.set_spacing(g, spacing);
  } else if (cjk_latin && (is_cjk_script(g.script) || g.character == 0x30FC) && spacing.offset_x.get() > 0) {
    // A positive offset is space set before the character. An offset of 0.25 with an advance of
    // 1.25 becomes 0 and 1.0.
    g.advance -= spacing.offset_x;
    spacing.offset_x = Em::zero();
    room.left_shrink = Em::zero();
    run->glyphs.set_spacing(g, spacing);
  }
}

// The counterpart for the last kept glyph. The blank lies after the ink here, so reducing the
// advance is enough and the offset stays.
void tighten_end(Line& line, bool cjk_latin) {
  LineItem* item = line.last_non_tag();
  ShapedText* run = item != nullptr && item->entry.item().text() != nullptr ? item->entry.text_mut() : nullptr;
  if (run == nullptr || run->glyphs.kept_start() == run->glyphs.kept_end()) return;
  ShapedGlyph& g = run->glyphs.make_mut()[run->glyphs.kept_end() - 1];
  GlyphSpacing spacing = run->glyphs.spacing(g);
  GlyphAdjustability& room = spacing.adjust;
  const CjkPunctuationConvention convention = punctuation_convention(run->lang, run->region);
  if (cjk_punct_ink_left(g.character, convention, g.advance, room.right_stretch)) {
    g.advance -= room.right_shrink;
    room.right_shrink = Em::zero();
    run->glyphs.set_spacing(g, spacing);
  } else if (cjk_latin && (is_cjk_script(g.script) || g.character == 0x30FC) &&
             (g.advance - spacing.offset_x).get() > 1.0) {
    // Caps what follows the glyph's origin at one em: an advance of 1.25 with no offset becomes
    // 1.0.
    g.advance = spacing.offset_x + Em(1.0);
    room.right_shrink = Em::zero();
    run->glyphs.set_spacing(g, spacing);
  }
}

bool has_tracking_limits(const JustificationLimits& limits) {
  if (!limits.tracking) return false;
  const auto& t = *limits.tracking;
  return t.min.abs.to_raw() != 0 || t.min.em.get() != 0 || t.max.abs.to_raw() != 0 || t.max.em.get() != 0;
}

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

}  // namespace

// Builds one candidate line, with its items in visual order. The steps depend on their order:
// hyphens need the collected runs, edge tightening needs weak spacing gone, and the width is
// summed last because the earlier steps change advances and windows.
Line build_line(const Tracked<World>& world, const PreparedParagraph& paragraph, ByteRange range, BreakKind kind,
                const Line* previous) {
  const std::string_view text = paragraph.text;
  if (range.start > range.end || range.end > text.size() || !utf8::is_boundary(text, range.start) ||
      !utf8::is_boundary(text, range.end)) {
    utils::fault("a line range off the characters of its paragraph");
  }
  const ParLayoutSettings& settings = *paragraph.settings;
  const std::string_view line_text = text.substr(range.start, range.size());
  Line line;
  line.items = fresh_items();

  // A line separator asks for justification even though it forces the break and whatever the
  // paragraph's setting; other forced breaks are never justified.
  line.justify = line_text.ends_with("\u2028") || (settings.justify && !kind.is_forced());
  // The kinds act differently: Soft makes this line append a hyphen, Hard may make the next line
  // repeat one, and Other is merely reported as a dash by facts.
  if (kind.is_hyphenation()) {
    line.dash = Dash::Soft;
  } else if (line_text.ends_with("\u00AD")) {
    line.dash = Dash::Soft;
  } else if (line_text.ends_with("-")) {
    line.dash = Dash::Hard;
  } else if (line_text.ends_with("\u2013") || line_text.ends_with("\u2014")) {
    line.dash = Dash::Other;
  }

  std::size_t layout_end = range.end;
  std::size_t shaping_end = range.end;
  if (kind.tag == BreakKind::Tag::Optional) {
    // Only the layout end moves, so trailing blanks still take part in shaping and lose just their
    // place in the kept window.
    layout_end = trim_back(text, range.start, range.end, is_trailing_blank);
  } else if (kind.is_forced()) {
    // Drops the break characters but not spaces before them: for "ab  \n" both ends become 4, and
    // the two spaces count towards the width.
    layout_end = shaping_end = trim_back(text, range.start, range.end, is_mandatory_break);
  }

  if (previous != nullptr && previous->dash == Dash::Hard) {
    const LineItem* last = previous->last_non_tag();
    const ShapedText* run = last != nullptr ? last->entry.item().text() : nullptr;
    if (run != nullptr && repeats_hyphen(run->lang, line_text)) {
      if (std::optional<ShapedText> dash = hyphen(world, settings.fallback, *run, shaping_end, HyphenMode::Prepend)) {
        // Pushed before any item is collected, and with index 0, so it comes first in the list and
        // again after commit sorts.
        line.items.push_back({0, ItemEntry::owned({std::move(*dash)})});
      }
    }
  }

  Collector collector{paragraph, shaping_end, layout_end, world, line, std::nullopt};
  // An empty line skips the visual runs, which need at least one byte. Without bidi analysis the
  // whole line is one run, reversed if the paragraph goes right to left.
  if (!line_text.empty() && paragraph.bidi) {
    for (const auto& [run, level] : visual_runs(*paragraph.bidi, range)) collector.run(run, level % 2 == 1);
  } else {
    collector.run(range, settings.dir == Dir::RTL);
  }
  const bool any_text = std::any_of(line.items.begin(), line.items.end(),
                                    [](const LineItem& item) { return item.entry.item().text() != nullptr; });
  if (!any_text && collector.fallback) {
    line.items.push_back({collector.fallback->first, ItemEntry::owned({std::move(collector.fallback->second)})});
  }

  if (line.dash == Dash::Soft) {
    const LineItem* last = line.last_non_tag();
    const ShapedText* run = last != nullptr ? last->entry.item().text() : nullptr;
    if (run != nullptr) {
      if (std::optional<ShapedText> dash = hyphen(world, settings.fallback, *run, shaping_end, HyphenMode::Append)) {
        // The largest index keeps the hyphen last when commit sorts. It was shaped from `run`
        // beforehand, because this push may move the items that `run` points into.
        line.items.push_back({std::numeric_limits<LogicalIndex>::max(), ItemEntry::owned({std::move(*dash)})});
      }
    }
  }

  const auto weak = [](const LineItem& item) {
    const auto* spacing = std::get_if<collect::FixedSpacing>(&item.entry.item().v);
    return spacing != nullptr && spacing->weak;
  };
  // Weak spacing collapses at both edges of the line. It has to go before tightening, which looks
  // at the outermost item other than a tag and gives up if that is spacing.
  const auto lead = std::find_if_not(line.items.begin(), line.items.end(), weak);
  line.items.erase(line.items.begin(), lead);
  while (!line.items.empty() && weak(line.items.back())) line.items.pop_back();

  if (layout_end > range.start) {
    const char32_t first = utf8::decode(text, range.start).c;
    // Asking by character first matters for cost: the tighten functions go through text_mut, which
    // copies a borrowed run, and most lines need no such change.
    if (contains(kOpening, first) || (settings.cjk_latin_spacing && is_cj(first))) {
      tighten_start(line, settings.cjk_latin_spacing);
    }
    const char32_t last = utf8::decode_before(text, layout_end).c;
    if (contains(kClosing, last) || (settings.cjk_latin_spacing && is_cj(last))) {
      tighten_end(line, settings.cjk_latin_spacing);
    }
  }

  // With tracking limits, the last glyph gives up its room to stretch and shrink, since
  // justification should not open a gap between it and the margin. Its offset is kept.
  if (has_tracking_limits(settings.justification_limits)) {
    LineItem* last = line.last_non_tag();
    ShapedText* run = last != nullptr && last->entry.item().text() != nullptr ? last->entry.text_mut() : nullptr;
    if (run != nullptr && run->glyphs.kept_start() != run->glyphs.kept_end()) {
      ShapedGlyph& end = run->glyphs.make_mut()[run->glyphs.kept_end() - 1];
      run->glyphs.set_spacing(end, {run->glyphs.offset_x(end), GlyphAdjustability{}});
    }
  }

  // Fractional spacing adds nothing here; commit divides whatever the line leaves over among it.
  for (const LineItem& item : line.items) {
    const collect::Item& it = item.entry.item();
    if (std::holds_alternative<collect::FixedSpacing>(it.v)) {
      line.width += std::get<collect::FixedSpacing>(it.v).amount;
    } else if (const auto* frame = std::get_if<collect::InlineFrame>(&it.v)) {
      line.width += frame->frame.width();
    } else if (const ShapedText* run = it.text()) {
      for (const ShapedGlyph& g : run->glyphs.kept()) {
        line.width += Abs::raw(finite(g.advance.get() * g.font_size().to_raw()));
      }
    }
  }
  return line;
}

// A cheap test that spares building a line. True means the line fits; false means only that this
// could not be shown, and the caller still has to build it. Negative amounts do not lower the
// bound, and trailing blanks are counted though build_line drops them, so the estimate errs
// towards too wide.
bool surely_fits(const PreparedParagraph& paragraph, ByteRange range, BreakKind kind, const Line* previous,
                 Abs available, FitSums* sums) {
  const std::string_view text = paragraph.text;
  if (kind.tag != BreakKind::Tag::Optional || paragraph.bidi || range.start >= range.end || range.end > text.size() ||
      (previous != nullptr && previous->dash == Dash::Hard)) {
    return false;
  }
  FitSums at;
  at.start = range.start;
  // Sums carry over only from a candidate with the same start and no later end: after 0..40,
  // testing 0..52 reads just bytes 40..52. Anything else starts from the line's beginning.
  if (sums != nullptr && sums->valid && sums->start == range.start && sums->end <= range.end) {
    at = *sums;
  } else {
    at.end = range.start;
    at.next_item = paragraph.items_in(range).first;
  }
  // ASCII: no line separator, soft hyphen or dash that adds a hyphen, no
  // CJK punctuation or spacing tightened at the edges.
  const std::string_view added = text.substr(at.end, range.end - at.end);
  if (!std::all_of(added.begin(), added.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return false;
  }
  // Magnitudes are summed apart by sign so that the rounding allowance below can scale with
  // everything added, not with a total where amounts cancelled.
  const auto add = [&](double amount) { (amount >= 0 ? at.positive : at.negative) += std::abs(amount); };
  const std::size_t last = paragraph.items_in(range).second;
  for (std::size_t index = at.next_item; index < last; ++index) {
    const inline_::ItemEntry& entry = paragraph.items[index];
    const collect::Item& item = entry.item;
    // The saved glyph position belongs to the first item visited; exchanging it for nothing keeps
    // later runs from starting midway.
    const std::optional<std::size_t> resumed = std::exchange(at.glyph, std::nullopt);
    at.next_item = index + 1;
    if (const auto* spacing = std::get_if<collect::FixedSpacing>(&item.v)) {
      add(spacing->amount.to_raw());
    } else if (const auto* frame = std::get_if<collect::InlineFrame>(&item.v)) {
      add(frame->frame.width().to_raw());
    } else if (const ShapedText* run = item.text()) {
      const std::size_t start = std::max(entry.range.start, range.start);
      const std::size_t end = std::min(entry.range.end, range.end);
      if (start >= end) continue;
      const std::span<const ShapedGlyph> kept = run->glyphs.kept();
      const bool cut = start > entry.range.start || end < entry.range.end;
      // Cut where the glyphs may not be split, the run is shaped anew.
      if (cut && !run->dir.is_positive()) return false;
      std::size_t from = 0;
      if (resumed) {
        from = *resumed;
      } else if (cut) {
        const std::optional<std::size_t> i = find_safe_glyph_split(*run, start);
        if (!i) return false;
        from = *i;
      }
      std::size_t to = kept.size();
      if (cut) {
        const std::optional<std::size_t> j = find_safe_glyph_split(*run, end);
        // An end before the resumed position cannot extend the sums, so the question is left open.
        if (!j || *j < from) return false;
        to = *j;
        if (end < entry.range.end) {
          // The next candidate goes on inside this run.
          at.next_item = index;
          // With the item index left on this run, a later candidate resumes at this glyph: if 12
          // glyphs were counted, it starts from glyph 12 and adds none twice.
          at.glyph = to;
        }
      }
      for (std::size_t k = from; k < to; ++k) add(finite(kept[k].advance.get() * kept[k].font_size().to_raw()));
    }
  }
  at.end = range.end;
  at.valid = true;
  // Stored even when the line turns out too wide, but not on the early returns above, which leave
  // the caller's sums as they were.
  if (sums != nullptr) *sums = at;
  // The small relative margin covers rounding in the summed widths. Both sums enter it, so one
  // that is not finite in either makes the test fail.
  const double bound = at.positive + 1e-9 * (at.positive + at.negative);
  return std::isfinite(bound) && bound <= available.to_raw();
}

namespace {

// Counted when asked for, not when the line is built: the greedy breaker
// builds a candidate at every opportunity and asks each only for its width.
std::size_t justifiable_count(const Line& line) {
  // A table cell's line is an item or two: their views stay on the stack.
  constexpr std::size_t kStackViews = 8;
  std::array<ItemGlyphs, kStackViews> few;
  std::vector<ItemGlyphs> many;
  if (line.items.size() > few.size()) many.resize(line.items.size());
  const std::span<ItemGlyphs> views = line.items.size() > few.size()
                                          ? std::span<ItemGlyphs>(many)
                                          : std::span<ItemGlyphs>(few).first(line.items.size());
  for (std::size_t i = 0; i < line.items.size(); ++i) {
    const collect::Item& it = line.items[i].entry.item();
    // The count reads the glyphs only; a borrowed run is not copied for it.
    views[i] = {it.text() != nullptr ? ItemRole::Text : it.is_tag() ? ItemRole::Tag : ItemRole::Other,
                const_cast<ShapedText*>(it.text())};  // NOLINT: read only
  }
  return line_justifiable_count(views);
}

}  // namespace

// Hands the line's list to the thread for fresh_items; the line has no items afterwards. Clearing
// first destroys owned runs and drops pointers into the paragraph, so the kept list is nothing but
// capacity.
void recycle_items(Line& line) {
  line.items.clear();
  std::vector<std::vector<LineItem>>& kept = kept_item_lists();
  if (line.items.capacity() == 0 || line.items.capacity() > kMaxKeptItems || kept.size() >= kKeptItemLists) return;
  if (kept.capacity() == 0) kept.reserve(kKeptItemLists);
  kept.push_back(std::move(line.items));
}

// Converts each kept glyph's room from em to lengths at its own font size. commit takes its
// stretch, shrink and justifiable count from here, so these must describe the line after its edges
// were tightened.
LineFacts facts(const Line& line) {
  LineFacts out;
  out.width = line.width;
  out.justify = line.justify;
  out.dash = line.dash.has_value();
  out.justifiables = justifiable_count(line);
  for (const LineItem& item : line.items) {
    const collect::Item& it = item.entry.item();
    if (const ShapedText* run = it.text()) {
      for (const ShapedGlyph& g : run->glyphs.kept()) {
        const double size = g.font_size().to_raw();
        const GlyphAdjustability& room = run->glyphs.adjust(g);
        out.stretch += Abs::raw(finite((room.left_stretch + room.right_stretch).get() * size));
        out.shrink += Abs::raw(finite((room.left_shrink + room.right_shrink).get() * size));
      }
    } else if (const auto* spacing = std::get_if<collect::FixedSpacing>(&it.v)) {
      out.negative_items = out.negative_items || spacing->amount.to_raw() < 0;
    } else if (const auto* frame = std::get_if<collect::InlineFrame>(&it.v)) {
      out.negative_items = out.negative_items || frame->frame.width().to_raw() < 0;
    }
  }
  return out;
}

}  // namespace selvo::layout::inline_::line

// ---- Commit ---------------------------------------------------------------------------

namespace selvo::layout::inline_::line {

namespace {

using library::DiagResult;
using library::Point;

bool overhangs(const ShapedText& run) { return run.look != nullptr ? run.look->overhang : text_overhangs(run.styles); }

// The glyph that may hang into the margin at the start or the end.
const ShapedGlyph* hanging_glyph(const Line& line, bool at_end) {
  const LineItem* item = at_end ? line.last_non_tag() : line.first_non_tag();
  const ShapedText* run = item != nullptr ? item->entry.item().text() : nullptr;
  if (run == nullptr || run->glyphs.kept().empty() || !overhangs(*run)) return nullptr;
  // Glyphs hang only where a run's reading direction ends: on the right for left to right, on the
  // left for right to left.
  if (run->dir.is_positive() != at_end) return nullptr;
  // A line made of a single glyph does not hang, so a lone full stop stays within the margins.
  if (line.items.size() == 1 && run->glyphs.kept().size() < 2) return nullptr;
  return at_end ? &run->glyphs.kept().back() : &run->glyphs.kept().front();
}

double hang(const ShapedGlyph* g) {
  // The ratio is a share of the glyph's advance: a full stop 0.25 em wide at size 10 hangs by 0.8
  // × 0.25 × 10 = 2.
  return g == nullptr ? 0.0 : finite(overhang_ratio(g->character) * g->advance.get() * g->font_size().to_raw());
}

// `offset` is fixed in visual order while `index` gives the logical order, so sorting these
// changes the order in the frame and not where anything is drawn.
struct Placed {
  Abs offset;
  Frame frame;
  LogicalIndex index;
};

}  // namespace

double overhang_ratio(char32_t c) {
  switch (c) {
    case U',':
    case U'.': return 0.8;
    case U'-':
    case 0x00AD: return 0.55;
    case U':':
    case U';': return 0.3;
    case 0x060C:
    case 0x06D4: return 0.4;
    case 0x2013:
    case 0x2014: return 0.2;
    default: return 0.0;
  }
}

// Turns a built line into a frame: settles the space left over, places the items from left to
// right, then pushes them in logical order with their baselines aligned.
DiagResult<Frame> commit(library::Engine& engine, const PreparedParagraph& paragraph, Abs width, Abs full_height,
                         library::SplitLocator& locator, const Line& line) {
  const ParLayoutSettings& settings = *paragraph.settings;
  double remaining = width.to_raw() - line.width.to_raw() - settings.hanging_indent.to_raw();
  // Right to left, the hanging indent lies on the right, so it reduces the remaining width without
  // moving the start.
  double offset = settings.dir == Dir::LTR ? settings.hanging_indent.to_raw() : 0.0;
  const double start_hang = hang(hanging_glyph(line, false));
  // Hanging at the start moves the whole line left, and both hangs enlarge the space the rest may
  // fill.
  offset -= start_hang;
  remaining += start_hang + hang(hanging_glyph(line, true));

  const LineFacts totals = facts(line);
  double fractions = 0;
  for (const LineItem& item : line.items) {
    if (const auto* fr = std::get_if<collect::FractionSpacing>(&item.entry.item().v)) fractions += fr->amount.get();
  }
  if (std::isnan(fractions)) fractions = 0;
  const double shrink = totals.shrink.to_raw();
  const double stretch = totals.stretch.to_raw();
  double ratio = 0;
  double extra = 0;
  if (remaining < 0 && shrink > 0) {
    // An overfull line shrinks whether justified or not, at most by all its room: 3 over with 10
    // of room gives -0.3 and nothing remaining; 15 over gives -1 and leaves -5.
    ratio = std::max(remaining / shrink, -1.0);
    remaining = std::min(remaining + shrink, 0.0);
  } else if (line.justify && fractions == 0) {
    // Glyph stretch is used up first, then the rest is spread evenly: 6 left over with 4 of
    // stretch gives a ratio of 1, and the other 2 over 8 justifiables add 0.25 each.
    if (stretch > 0) {
      ratio = std::min(remaining / stretch, 1.0);
      remaining = std::max(remaining - stretch, 0.0);
    }
    if (totals.justifiables > 0 && remaining > 0) {
      extra = remaining / static_cast<double>(totals.justifiables);
      remaining = 0;
    }
  }

  LentList<Placed> lent_placed;
  std::vector<Placed>& placed = *lent_placed;
  placed.reserve(line.items.size());
  double top = 0;
  double bottom = 0;
  const auto push = [&](Frame frame, LogicalIndex index) {
    const double baseline = frame.baseline().to_raw();
    if (std::isnan(baseline)) utils::fault("float is NaN");
    // Tracks the extent above and below the baseline separately, as the tallest part of each may
    // come from different items.
    top = std::max(top, baseline);
    bottom = std::max(bottom, frame.height().to_raw() - baseline);
    const double advance = frame.width().to_raw();
    placed.push_back({Abs::raw(offset), std::move(frame), index});
    offset += advance;
  };
  for (const LineItem& item : line.items) {
    const collect::Item& it = item.entry.item();
    if (const ShapedText* run = it.text()) {
      Frame text = build(*run, engine.world, paragraph.spans, ratio, Abs::raw(extra));
      if (run->look == nullptr || run->look->marked) modify_text(text, run->styles);
      push(std::move(text), item.index);
    } else if (const auto* spacing = std::get_if<collect::FixedSpacing>(&it.v)) {
      offset += spacing->amount.to_raw();
    } else if (const auto* fr = std::get_if<collect::FractionSpacing>(&it.v)) {
      // Shares are proportional: with 40 remaining, 1 and 3 parts get 10 and 30. `remaining` is
      // not reduced, since every share is taken from the same total; negative or non-finite shares
      // become 0.
      double share = fr->amount.get() / fractions;
      share = std::isfinite(share) && std::isfinite(remaining) ? std::max(share * remaining, 0.0) : 0.0;
      if (!fr->box) {
        offset += share;
        continue;
      }
      library::Locator own = locator.next_keyed(fr->box->elem.span());
      SELVO_TRY(Frame frame,
          layout_inline_box(engine, fr->box->elem, own, fr->box->styles, {Abs::raw(share), full_height}));
      push(std::move(frame), item.index);
    } else if (const auto* frame = std::get_if<collect::InlineFrame>(&it.v)) {
      push(frame->frame, item.index);
    } else if (const auto* tag = std::get_if<collect::IntroTag>(&it.v)) {
      Frame holder = Frame::soft({});
      holder.push(Point::zero(), tag->tag);
      // Bypasses push, so a tag marks the current position without affecting the line's height or
      // the next item's offset.
      placed.push_back({Abs::raw(offset), std::move(holder), item.index});
    }
  }

  // The frame takes the full available width, not the line's own, which is what lets alignment
  // shift the items inside it.
  const library::Size size{width, Abs::raw(top + bottom)};
  if (!size.x.is_finite() || !size.y.is_finite()) utils::fault("a line frame of infinite size");
  Frame out = Frame::soft(size);
  out.set_baseline(Abs::raw(top));
  // A numbered line starts with the marker's tags at its baseline, where the
  // number is placed once the column is composed. Each line gets its own
  // located copy of the marker.
  if (settings.line_number_marker) {
    const utils::Hash128 key = utils::hash128(*settings.line_number_marker);
    const library::Location location =
        locator.next_location(engine, key, settings.line_number_marker->span());
    library::Content marker = library::Content(*settings.line_number_marker).located(location);
    const library::Point at{Abs::zero(), Abs::raw(top)};
    out.push(at, library::FrameItem(library::ElementTag::start(std::move(marker), {})));
    out.push(at, library::FrameItem(library::ElementTag::end(location, *settings.line_number_marker, {})));
  }
  // Visual order is logical order but where the directions mix: a table
  // cell's line, already in order, takes no sorting buffer.
  const auto logical = [](const Placed& a, const Placed& b) { return a.index < b.index; };
  // Stability matters when one item was split between visual runs: its pieces share an index and
  // keep their visual order.
  if (!std::is_sorted(placed.begin(), placed.end(), logical)) std::stable_sort(placed.begin(), placed.end(), logical);
  double shift = 0;
  // Fractional spacing has already taken the remaining width, so shifting as well would count it
  // twice. With 10 left over, centring moves by 5 and end alignment by 10.
  if (fractions == 0) {
    if (settings.align == library::SettledAlignment::Center) shift = remaining / 2;
    if (settings.align == library::SettledAlignment::End) shift = remaining;
  }
  // Room for exactly the entries the line takes keeps a long line of boxes
  // from holding the slack of a doubled list. A line with a single source
  // takes that source's list over, which room made beforehand would stop.
  std::size_t held = out.item_count();
  std::size_t sources = held > 0 ? 1 : 0;
  for (const Placed& entry : placed) {
    // Runs a total because the count for a frame is asked with the number of entries already held,
    // in the order the frames are pushed below.
    const std::size_t entries = Frame::pushed_entries(entry.frame, held);
    held += entries;
    if (entries > 0) ++sources;
  }
  if (sources > 1) out.reserve(held - out.item_count());
  for (Placed& entry : placed) {
    // An item whose baseline is at 8 in a line whose baseline is at 10 goes to y = 2. It is
    // computed before the frame is moved from.
    const Abs y = Abs::raw(top) - entry.frame.baseline();
    out.push_frame({entry.offset + Abs::raw(shift), y}, std::move(entry.frame));
  }
  return out;
}

}  // namespace selvo::layout::inline_::line
