// The shaped text model: glyph windows, justification room and the classes
// of CJK punctuation.

#include "selvo/layout/inline/shaped.hpp"

#include <hb.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "finite.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::inline_ {

namespace {

// The set pairs off one for one with `is_opening_mark`. These marks count as ink-left under every
// convention, so their blank right half may shrink.
bool is_closing_mark(char32_t c) {
  switch (c) {
    case 0x3009: case 0x300B: case 0x300D: case 0x300F: case 0x3011:
    case 0x3015: case 0x3017: case 0xFF09: case 0xFF3D: case 0xFF5D:
      return true;
    default:
      return false;
  }
}

bool is_opening_mark(char32_t c) {
  switch (c) {
    case 0x3008: case 0x300A: case 0x300C: case 0x300E: case 0x3010:
    case 0x3014: case 0x3016: case 0xFF08: case 0xFF3B: case 0xFF5B:
      return true;
    default:
      return false;
  }
}

// Where the ink of these marks sits depends on the convention: left for Mainland and Japanese,
// centred for Traditional. So the set is kept apart from the closing marks.
bool is_comma_or_stop(char32_t c) {
  switch (c) {
    case 0x3001: case 0x3002: case 0xFF0C: case 0xFF0E: case 0xFF1A: case 0xFF1B:
      return true;
    default:
      return false;
  }
}

bool is_middle_dot(char32_t c) { return c == 0x00B7 || c == 0x30FB; }

// A full-width quotation mark: its advance and stretch fill exactly one em.
bool fills_em(Em advance, Em stretch) { return (advance + stretch).get() == 1.0; }

// An absolute length in em of the text size; 0 when not finite.
double to_em(Abs length, Abs text_size) {
  // A length of 3pt at 12pt text gives 0.25. A text size of zero yields infinity or NaN, which the
  // next line turns into 0.
  const double em = length.to_raw() / text_size.to_raw();
  return std::isfinite(em) ? em : 0.0;
}

// The scalar rule: a result that is not a number is 0.

// Spacings that layout treats alike down to the sign of a zero.
bool same_spacing(const GlyphSpacing& a, const GlyphSpacing& b) {
  // Bits are compared, not values: 0.0 and -0.0 stay distinct, and a NaN equals another with the
  // same bits.
  const auto bits = [](Em v) { return std::bit_cast<std::uint64_t>(v.get()); };
  return bits(a.offset_x) == bits(b.offset_x) && bits(a.adjust.left_stretch) == bits(b.adjust.left_stretch) &&
         bits(a.adjust.right_stretch) == bits(b.adjust.right_stretch) &&
         bits(a.adjust.left_shrink) == bits(b.adjust.left_shrink) &&
         bits(a.adjust.right_shrink) == bits(b.adjust.right_shrink);
}

// How many of the last entries `GlyphSpacings::entry_for` compares.
constexpr std::size_t kSpacingsSearched = 16;

}  // namespace

// The parameter has been moved from by the time the em size is read, hence `this->font`. This
// needs `font` to be initialised before `units_per_em`, an order the class declaration decides.
GlyphFace::GlyphFace(FontInstance font, Abs size, Em rise)
    : font(std::move(font)),
      size(size),
      units_per_em(static_cast<double>(hb_face_get_upem(hb_font_get_face(this->font.face())))),
      rise(rise) {}

// Returns the index a glyph stores for its spacing. A match older than the searched tail is not
// found and gets a second entry, so differing indices do not prove differing spacings.
std::uint32_t GlyphSpacings::entry_for(const GlyphSpacing& spacing) {
  if (same_spacing(spacings_.front(), spacing)) return 0;
  // With 40 entries the search covers 39 down to 24. In a short list it stops at 1, since entry 0
  // was compared above.
  const std::size_t from = spacings_.size() > kSpacingsSearched ? spacings_.size() - kSpacingsSearched : 1;
  for (std::size_t i = spacings_.size(); i-- > from;) {
    if (same_spacing(spacings_[i], spacing)) return static_cast<std::uint32_t>(i);
  }
  return append(spacing);
}

// Adds without looking for an equal entry. The size before the push becomes the index, so it is
// checked first: 4294967295 still fits 32 bits, one more does not.
std::uint32_t GlyphSpacings::append(const GlyphSpacing& spacing) {
  if (spacings_.size() > std::numeric_limits<std::uint32_t>::max()) {
    utils::fault("a glyph list holds more spacings than glyphs can name");
  }
  spacings_.push_back(spacing);
  return static_cast<std::uint32_t>(spacings_.size() - 1);
}

// Entry 0 must stay the default spacing: `entry_for` reads the front unasked, and `make_mut` maps
// index 0 to itself. Higher indices held by glyphs mean nothing after this.
void GlyphSpacings::reset() {
  spacings_.clear();
  spacings_.emplace_back();
}

// The ASCII table in `script_of` narrows its codes to a byte as well.
static_assert(USCRIPT_CODE_LIMIT <= 256, "a glyph keeps its script in one byte");

namespace {

// A failed lookup gives the unknown script, which run segmentation treats as neutral, so it causes
// no cut by itself.
Script looked_up_script(char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
  return U_SUCCESS(status) ? static_cast<Script>(code) : static_cast<Script>(USCRIPT_UNKNOWN);
}

}  // namespace

Script script_of(char32_t c) {
  // Asked for every character shaped; ASCII's are looked up once.
  static const std::array<std::uint8_t, 128> ascii = [] {
    std::array<std::uint8_t, 128> out{};
    for (char32_t a = 0; a < out.size(); ++a) out[a] = static_cast<std::uint8_t>(looked_up_script(a));
    return out;
  }();
  return c < ascii.size() ? static_cast<Script>(ascii[c]) : looked_up_script(c);
}

// The prolonged sound mark U+30FC has the common script and so fails this test; callers that want
// it compare the character themselves.
bool is_cjk_script(Script script) {
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

// Chinese without a region, or with one other than TW or HK, takes the Mainland convention, as do
// languages other than Japanese.
CjkPunctuationConvention punctuation_convention(Lang lang, std::optional<Region> region) {
  if (lang.as_str() == "ja") return CjkPunctuationConvention::Japanese;
  if (lang.as_str() == "zh" && region && (region->as_str() == "TW" || region->as_str() == "HK")) {
    return CjkPunctuationConvention::Traditional;
  }
  return CjkPunctuationConvention::Mainland;
}

bool cjk_punct_ink_left(char32_t c, CjkPunctuationConvention convention, Em advance, Em right_stretch) {
  // Curly quotes are shared with Latin text, so the width decides: a quote of 0.5 em with 0.5 em
  // of stretch left still counts as full-width, one of 0.4 em without stretch does not.
  if ((c == 0x2019 || c == 0x201D) && fills_em(advance, right_stretch)) return true;
  // The exclamation and question marks count as ink-left here alone; under the other conventions
  // they are no punctuation with room to give.
  if (convention == CjkPunctuationConvention::Mainland &&
      (is_comma_or_stop(c) || c == 0xFF01 || c == 0xFF1F)) {
    return true;
  }
  if (convention == CjkPunctuationConvention::Japanese && is_comma_or_stop(c)) return true;
  return is_closing_mark(c);
}

// Takes no convention because the opening marks sit on the right in all three. The opening quotes
// need the same one-em test as the closing ones.
bool cjk_punct_ink_right(char32_t c, Em advance, Em left_stretch) {
  return is_opening_mark(c) || ((c == 0x2018 || c == 0x201C) && fills_em(advance, left_stretch));
}

bool cjk_punct_centered(char32_t c, CjkPunctuationConvention convention) {
  return is_middle_dot(c) || (convention == CjkPunctuationConvention::Traditional && is_comma_or_stop(c));
}

bool ShapedGlyph::is_space_like() const {
  return character == U' ' || character == 0x00A0 || character == 0x3000;
}

// Asks with the Mainland convention because its set is the widest: it includes the commas that
// Traditional centres. The glyph's current room lets a quote already narrowed to half an em be
// recognised.
bool ShapedGlyph::is_cjk_punctuation(const GlyphAdjustability& room) const {
  return cjk_punct_ink_left(character, CjkPunctuationConvention::Mainland, advance, room.right_stretch) ||
         cjk_punct_ink_right(character, advance, room.left_stretch) || is_middle_dot(character);
}

bool ShapedGlyph::initially_justifiable() const {
  // No ASCII character but the space is space-like or CJK punctuation.
  if (character < 0x80) return character == U' ' || is_cjk_script(script);
  // No room is passed, so a curly quote counts only while its own advance is exactly one em.
  const bool punctuation = cjk_punct_ink_left(character, CjkPunctuationConvention::Mainland, advance, Em::zero()) ||
                           cjk_punct_ink_right(character, advance, Em::zero()) || is_middle_dot(character);
  return is_space_like() || is_cjk_script(script) || character == 0x30FC || punctuation;
}

GlyphAdjustability ShapedGlyph::base_adjustability(CjkPunctuationConvention convention,
                                                   const JustificationLimits& limits, bool cluster_end,
                                                   Abs text_size) const {
  // Builds the limits anew on each call; for many glyphs of one style, a kept `BaseAdjustability`
  // saves that work.
  return BaseAdjustability(convention, limits, text_size).of(*this, cluster_end);
}

// Resolves the limits once for a text size. Without a spacing limit, a space may range from two
// thirds to one and a half times its width. The tracking minimum is negated to become room:
// -0.01em gives 0.01em of shrink.
BaseAdjustability::BaseAdjustability(CjkPunctuationConvention convention, const JustificationLimits& limits,
                                     Abs text_size)
    : convention_(convention),
      tracking_(limits.tracking.value_or(Limits<library::Length>{})),
      spacing_(limits.spacing.value_or(Limits<library::Rel>{library::Rel::from_ratio(library::Ratio(2.0 / 3.0)),
                                                            library::Rel::from_ratio(library::Ratio(1.5))})),
      text_size_(text_size),
      tracking_stretch_(nan_to_zero(tracking_.max.em.get() + to_em(tracking_.max.abs, text_size))),
      tracking_shrink_(nan_to_zero(-(tracking_.min.em.get() + to_em(tracking_.min.abs, text_size)))) {}

GlyphAdjustability BaseAdjustability::tracking_room(double advance) const {
  GlyphAdjustability out;
  out.right_stretch = Em(std::max(0.0, tracking_stretch_));
  // At least a quarter of the advance remains however far the limit reaches.
  out.right_shrink = Em(std::min(tracking_shrink_, 0.75 * advance));
  return out;
}

// The order of the cases matters: spaces and CJK punctuation are settled before tracking, so
// punctuation gives up its blank part and takes no tracking. A glyph inside a cluster that matches
// no earlier case gets no room, which keeps the cluster together.
GlyphAdjustability BaseAdjustability::of(const ShapedGlyph& glyph, bool cluster_end) const {
  const char32_t character = glyph.character;
  const Em advance = glyph.advance;
  const double a = advance.get();
  GlyphAdjustability out;
  if (glyph.is_space_like()) {
    // A space takes word spacing and tracking together. At 0.3em with the default limits and no
    // tracking, it may stretch by 0.5 × 0.3 = 0.15em and shrink by a third of 0.3, 0.1em.
    const double stretch = nan_to_zero((spacing_.max.rel.get() - 1.0) * a + spacing_.max.abs.em.get() +
                                       tracking_.max.em.get() +
                                       to_em(spacing_.max.abs.abs + tracking_.max.abs, text_size_));
    const double shrink = nan_to_zero((1.0 - spacing_.min.rel.get()) * a - spacing_.min.abs.em.get() -
                                      tracking_.min.em.get() -
                                      to_em(spacing_.min.abs.abs + tracking_.min.abs, text_size_));
    out.right_stretch = Em(std::max(0.0, stretch));
    out.right_shrink = Em(std::min(shrink, 0.75 * a));
  } else if (character < 0x80) {
    // No ASCII character is CJK punctuation: to the cluster's end.
    if (cluster_end) out = tracking_room(a);
  } else if (cjk_punct_ink_left(character, convention_, advance, Em::zero())) {
    // The blank half lies after the ink: a one-em comma may lose 0.5em on the right.
    out.right_shrink = Em(a / 2.0);
  } else if (cjk_punct_ink_right(character, advance, Em::zero())) {
    out.left_shrink = Em(a / 2.0);
  } else if (cjk_punct_centered(character, convention_)) {
    // A centred mark has blank on both sides, so the same half em is split into two quarters.
    out.left_shrink = Em(a / 4.0);
    out.right_shrink = Em(a / 4.0);
  } else if (cluster_end) {
    out = tracking_room(a);
  }
  return out;
}

// The size is read from the store because the parameter has been moved into it. The whole list
// starts out kept.
GlyphWindow::GlyphWindow(std::vector<ShapedGlyph> glyphs, GlyphSpacings spacings)
    : store_(std::make_shared<Store>(Store{std::move(glyphs), std::move(spacings)})),
      size_(store_->glyphs.size()),
      kept_end_(size_) {}

// Offsets count from the kept window, not from the list: with base 10 and kept 2 to 8, borrowing 1
// to 4 gives base 13 and size 3. The store is shared, and the slice is marked so that `make_mut`
// copies it before any change.
GlyphWindow GlyphWindow::borrow(std::size_t from, std::size_t to) const {
  if (from > to || to > kept_end_ - kept_start_) utils::fault("a borrowed glyph slice lies outside the kept window");
  GlyphWindow out;
  out.store_ = store_;
  out.base_ = base_ + kept_start_ + from;
  out.size_ = to - from;
  out.borrowed_ = true;
  out.kept_end_ = out.size_;
  return out;
}

// Returns the whole window, including glyphs outside the kept part, so callers index it with the
// kept bounds. A copy leaves pointers taken earlier aimed at the old store.
std::span<ShapedGlyph> GlyphWindow::make_mut() {
  if (!store_) return {};
  // A list that another run can still see is never changed in place.
  if (borrowed_ || store_.use_count() > 1) {
    const auto first = store_->glyphs.begin() + static_cast<std::ptrdiff_t>(base_);
    auto copy = std::make_shared<Store>();
    copy->glyphs.assign(first, first + static_cast<std::ptrdiff_t>(size_));
    // A table no longer than the slice is copied whole, and the glyphs' indices stay valid as they
    // are.
    if (store_->spacings.size() <= size_) {
      copy->spacings = store_->spacings;
    } else {
      // A slice of a list of many spacings takes only its own, so that
      // copying a line costs the line, not the paragraph.
      std::unordered_map<std::uint32_t, std::uint32_t> moved{{0, 0}};
      for (ShapedGlyph& glyph : copy->glyphs) {
        // Old indices 0, 7, 7, 9 become 0, 1, 1, 2. Index 0 is seeded above because a new table
        // already starts with the default spacing.
        const auto [at, fresh] = moved.try_emplace(glyph.spacing, 0);
        if (fresh) at->second = copy->spacings.append(store_->spacings[glyph.spacing]);
        glyph.spacing = at->second;
      }
    }
    store_ = std::move(copy);
    base_ = 0;
    borrowed_ = false;
  }
  // No base is added: a window with a nonzero base is a borrowed one, and the copy above has reset
  // it to 0.
  return {store_->glyphs.data(), size_};
}

// Call `make_mut` first and pass a glyph from the span it returned; a shared or borrowed list, or
// a glyph from elsewhere, is a fault.
void GlyphWindow::set_spacing(ShapedGlyph& glyph, const GlyphSpacing& spacing) {
  const ShapedGlyph* first = data();
  if (borrowed_ || store_.use_count() > 1 || first == nullptr || &glyph < first || &glyph >= first + size_) {
    utils::fault("a glyph's spacing is changed outside a changeable list");
  }
  // The glyph is pointed at another entry instead of its entry being rewritten, since other glyphs
  // may share that one.
  glyph.spacing = store_->spacings.entry_for(spacing);
}

// Bounds count from the window's start, not from the previous kept part, so a trimmed window can
// be widened again. No glyph is removed.
void GlyphWindow::set_kept(std::size_t start, std::size_t end) {
  if (start > end || end > size_) utils::fault("a kept glyph window lies outside its glyphs");
  kept_start_ = start;
  kept_end_ = end;
}

Abs ShapedText::width() const {
  Abs sum;
  for (const ShapedGlyph& glyph : glyphs.kept()) sum += glyph.width();
  return sum;
}

// Styles and the other fields carry over. Nothing here checks that the glyphs, the text and the
// offset describe the same stretch, so the caller must pass matching ones.
ShapedText ShapedText::with(GlyphWindow glyphs, std::string_view text, std::size_t offset) const {
  ShapedText out = *this;
  out.glyphs = std::move(glyphs);
  out.text = text;
  out.text_offset = offset;
  return out;
}

// Counts the places where a line can take extra space. A CJK glyph at the line's end has no gap
// after it: ten justifiable Han characters give nine.
std::size_t line_justifiable_count(std::span<const ItemGlyphs> items) {
  std::size_t count = 0;
  for (const ItemGlyphs& item : items) {
    if (item.role != ItemRole::Text || item.text == nullptr) continue;
    for (const ShapedGlyph& glyph : item.text->glyphs.kept()) count += glyph.justifiable ? 1 : 0;
  }
  // Tags take no space, so the glyph before a trailing tag still ends the line.
  const auto last = std::find_if(items.rbegin(), items.rend(),
                                 [](const ItemGlyphs& item) { return item.role != ItemRole::Tag; });
  if (last == items.rend() || last->role != ItemRole::Text || last->text == nullptr) return count;
  const std::span<const ShapedGlyph> kept = last->text->glyphs.kept();
  if (kept.empty()) return count;
  const ShapedGlyph& end = kept.back();
  const bool cjk = is_cjk_script(end.script) || end.character == 0x30FC ||
                   end.is_cjk_punctuation(last->text->glyphs.adjust(end));
  // The test for zero keeps the unsigned count from wrapping.
  return cjk && count > 0 ? count - 1 : count;
}

// Tags are skipped, so glyphs on either side of one still meet as neighbours. Other items without
// text are visited as nulls, which stops a visitor from pairing glyphs across them.
void walk_item_glyphs_mut(std::span<const ItemGlyphs> items, const GlyphVisitor& visit) {
  using ShiftSetting = std::optional<library::ShiftSettings>;
  for (const ItemGlyphs& item : items) {
    if (item.role == ItemRole::Tag) continue;
    if (item.role != ItemRole::Text || item.text == nullptr) {
      visit(nullptr, nullptr, std::nullopt);
      continue;
    }
    ShapedText& run = *item.text;
    const auto* shift = run.styles.find_as<ShiftSetting>(
        library::text::TextElem::elem(), static_cast<std::uint8_t>(library::text::InternalField::ScriptShift));
    const std::optional<ScriptKind> kind =
        shift != nullptr && shift->has_value() ? std::optional<ScriptKind>((*shift)->kind) : std::nullopt;
    // Done once before the visits, so that `set_spacing` accepts the glyphs and pointers a visitor
    // holds on to stay valid. A visitor that copies the run's window would make the list shared
    // again and `set_spacing` fault.
    const std::span<ShapedGlyph> glyphs = run.glyphs.make_mut();
    for (std::size_t i = run.glyphs.kept_start(); i < run.glyphs.kept_end(); ++i) visit(&glyphs[i], &run.glyphs, kind);
  }
}

}  // namespace selvo::layout::inline_
