#pragma once
// Shaped text: the glyphs one run of paragraph text produces in one
// direction with one set of styles, with the room justification may add or
// take around each glyph, and the classes of CJK punctuation those rules
// and line building read.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/model/par_values.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/text/style_records.hpp"
#include "selvo/library/text/variant.hpp"
#include "selvo/utils/arc.hpp"

namespace selvo::layout::inline_ {

using library::Abs;
using library::Dir;
using library::Em;
using library::FontInstance;
using library::FontVariant;
using library::JustificationLimits;
using library::Lang;
using library::Region;
using library::ScriptKind;
using library::StyleChain;

// A Unicode script (UAX #24) in the numbering of the Unicode services.
using Script = std::int32_t;

// The script of a character, and whether it counts as CJK here (Han,
// Hiragana and Katakana; not Hangul or Bopomofo).
Script script_of(char32_t c);
bool is_cjk_script(Script script);

// A byte range of the paragraph text. Offsets are machine words: a line of
// any length keeps its exact mapping from glyphs to characters.
struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;

  std::size_t size() const { return end - start; }
  bool contains(std::size_t at) const { return start <= at && at < end; }
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// Space justification may add (stretch) or remove (shrink) on either side
// of a glyph, in em of the glyph's font size.
struct GlyphAdjustability {
  Em left_stretch;
  Em right_stretch;
  Em left_shrink;
  Em right_shrink;

  friend bool operator==(const GlyphAdjustability&, const GlyphAdjustability&) = default;
};

// How CJK punctuation is set, chosen per run from its language and region.
enum class CjkPunctuationConvention : std::uint8_t { Mainland = 0, Traditional = 1, Japanese = 2 };

CjkPunctuationConvention punctuation_convention(Lang lang, std::optional<Region> region);

// The font a glyph was shaped from and its size there, with what the
// glyphs shaped from it in one go share: the font's units per em and the
// shift upwards of a synthesized sub- or superscript.
struct GlyphFace {
  GlyphFace(FontInstance font, Abs size, Em rise = Em::zero());

  FontInstance font;
  Abs size;
  double units_per_em = 0;
  Em rise;
};

// What the glyphs of a run mostly share with their neighbours: the
// horizontal offset (zero but for marks and CJK punctuation) and the
// justification room (a letter's, a space's).
struct GlyphSpacing {
  Em offset_x;
  GlyphAdjustability adjust;

  friend bool operator==(const GlyphSpacing&, const GlyphSpacing&) = default;
};

// The spacings of a glyph list, each distinct one kept once and the glyphs
// holding its entry: a paragraph holds a glyph per character, most of them
// of one or two spacings. Entry 0 is no offset and no room, which every
// glyph starts with.
class GlyphSpacings final {
 public:
  GlyphSpacings() : spacings_(1) {}

  const GlyphSpacing& operator[](std::uint32_t entry) const { return spacings_[entry]; }
  std::size_t size() const { return spacings_.size(); }
  // The entry of an equal spacing (bit for bit) among the last few, else a
  // new one: the table grows at most by one entry per call.
  std::uint32_t entry_for(const GlyphSpacing& spacing);
  // A new entry, equal or not to another.
  std::uint32_t append(const GlyphSpacing& spacing);
  // Back to entry 0 alone, keeping the room; also makes a moved-from table
  // usable again.
  void reset();
  // The room, in entries.
  std::size_t capacity() const { return spacings_.capacity(); }

 private:
  std::vector<GlyphSpacing> spacings_;
};

// A glyph's cluster in the paragraph text. Collection keeps a paragraph's
// text below 2 GiB (line breaking counts in 32 bits too), so 32-bit offsets
// map every glyph exactly; a paragraph holds a glyph per character, and
// these are two of its words.
struct GlyphRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  static GlyphRange of(std::size_t start, std::size_t end) {
    return {static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end)};
  }
  std::size_t size() const { return end - start; }
  bool contains(std::size_t at) const { return start <= at && at < end; }
  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
};

struct ShapedGlyph {
  explicit ShapedGlyph(utils::Arc<GlyphFace> face) : face(std::move(face)) {}
  ShapedGlyph(FontInstance font, Abs size) : face(utils::Arc<GlyphFace>::make(std::move(font), size)) {}

  const FontInstance& font() const { return face->font; }
  Abs font_size() const { return face->size; }

  // The shift upwards: the shaper's offset over the font's units per em,
  // then the face's rise, as shaping computed it.
  Em offset_y() const {
    const double em = offset_y_units / face->units_per_em;
    return Em(std::isfinite(em) ? em : 0.0) + face->rise;
  }

  // One pointer for the font and size, which a paragraph's glyphs repeat.
  utils::Arc<GlyphFace> face;
  Em advance;
  GlyphRange range;  // the cluster in the paragraph text
  // The shaper's vertical offset in font units: nothing changes it after
  // shaping, so the glyph keeps the units and `offset_y` scales them.
  std::int32_t offset_y_units = 0;
  // The glyph's entry in its list's `GlyphSpacings`, which
  // `GlyphWindow::spacing` reads and `GlyphWindow::set_spacing` changes.
  std::uint32_t spacing = 0;
  char32_t character = 0;  // the first character of the cluster
  std::uint16_t glyph_id = 0;  // 0 is the font's notdef glyph
  // The script and the two flags share the glyph's last word with the
  // character and the glyph.
  std::uint8_t script = 0;  // a `Script`; every script's number fits
  bool break_safe : 1 = true;
  bool justifiable : 1 = false;

  bool is_space_like() const;
  // Ink on the left under the mainland convention, ink on the right, or a
  // middle dot, given the glyph's room; independent of the run's
  // convention.
  bool is_cjk_punctuation(const GlyphAdjustability& room) const;
  // Whether the glyph receives a share of extra justification space, by its
  // character and script with zero stretch so far.
  bool initially_justifiable() const;
  // The justification room of a glyph fresh from the shaper; `cluster_end`
  // is false when the next glyph of the run belongs to the same cluster.
  GlyphAdjustability base_adjustability(CjkPunctuationConvention convention, const JustificationLimits& limits,
                                        bool cluster_end, Abs text_size) const;
  // The advance at the glyph's size; zero when that is not finite.
  Abs width() const { return advance.at_size(font_size()); }
};
// A paragraph of a 2 MiB word holds 2 Mi of them.
static_assert(sizeof(ShapedGlyph) <= 40);

// `ShapedGlyph::base_adjustability` for the glyphs of one run, with what
// they share (the limits in force, the tracking's room) read once rather
// than for each glyph.
class BaseAdjustability final {
 public:
  BaseAdjustability(CjkPunctuationConvention convention, const JustificationLimits& limits, Abs text_size);

  GlyphAdjustability of(const ShapedGlyph& glyph, bool cluster_end) const;

 private:
  template <class T>
  using Limits = JustificationLimits::Limits<T>;

  // The room of a glyph that ends its cluster, by the tracking limits
  // alone; `advance` in em.
  GlyphAdjustability tracking_room(double advance) const;

  CjkPunctuationConvention convention_;
  Limits<library::Length> tracking_;
  Limits<library::Rel> spacing_;
  Abs text_size_;
  // The tracking room's stretch and shrink in em, before the advance of a
  // glyph bounds the shrink.
  double tracking_stretch_;
  double tracking_shrink_;
};

// CJK punctuation whose ink sits in the left half of its advance.
bool cjk_punct_ink_left(char32_t c, CjkPunctuationConvention convention, Em advance, Em right_stretch);
// CJK punctuation whose ink sits in the right half of its advance.
bool cjk_punct_ink_right(char32_t c, Em advance, Em left_stretch = Em::zero());
// Punctuation set in the middle of its advance under the convention.
bool cjk_punct_centered(char32_t c, CjkPunctuationConvention convention);

// The glyph list of a run with its glyphs' spacings: owned, or a
// slice of another run's glyphs that is copied on its first change; and the
// kept window, the glyphs that take room. Glyphs outside the window stay
// (their text reaches the frame) but are measured, counted and adjusted by
// nobody.
class GlyphWindow final {
 public:
  GlyphWindow() = default;
  // Glyphs whose entries are in `spacings`; without it, glyphs of no
  // offset and no room.
  explicit GlyphWindow(std::vector<ShapedGlyph> glyphs, GlyphSpacings spacings = {});

  // A borrowed slice of this window's storage, kept glyphs [from, to) of
  // this window, with its own window over the whole slice.
  GlyphWindow borrow(std::size_t from, std::size_t to) const;

  std::span<const ShapedGlyph> all() const { return {data(), size_}; }
  std::span<const ShapedGlyph> kept() const { return all().subspan(kept_start_, kept_end_ - kept_start_); }
  // Every glyph, changeable; a borrowed or shared list is copied first.
  std::span<ShapedGlyph> make_mut();

  // The spacing of a glyph of this window, until the next `set_spacing`.
  const GlyphSpacing& spacing(const ShapedGlyph& glyph) const { return store_->spacings[glyph.spacing]; }
  Em offset_x(const ShapedGlyph& glyph) const { return spacing(glyph).offset_x; }
  const GlyphAdjustability& adjust(const ShapedGlyph& glyph) const { return spacing(glyph).adjust; }
  // Gives a glyph of `make_mut`'s span this spacing; a glyph of a list not
  // made changeable first is an internal fault.
  void set_spacing(ShapedGlyph& glyph, const GlyphSpacing& spacing);

  std::size_t size() const { return size_; }
  std::size_t kept_start() const { return kept_start_; }
  std::size_t kept_end() const { return kept_end_; }
  bool is_borrowed() const { return borrowed_; }
  // Narrows the window; a window outside the glyphs or reversed is an
  // internal fault.
  void set_kept(std::size_t start, std::size_t end);

 private:
  struct Store {
    std::vector<ShapedGlyph> glyphs;
    GlyphSpacings spacings;
  };

  const ShapedGlyph* data() const { return store_ ? store_->glyphs.data() + base_ : nullptr; }

  // Shared by the runs that borrow from it; never changed while shared.
  std::shared_ptr<Store> store_;
  std::size_t base_ = 0;
  std::size_t size_ = 0;
  bool borrowed_ = false;
  std::size_t kept_start_ = 0;
  std::size_t kept_end_ = 0;
};

struct TextLook;

// One shaped run.
struct ShapedText {
  GlyphWindow glyphs;  // visual order
  std::string_view text;  // a slice of the paragraph text
  std::size_t text_offset = 0;  // of `text` in the paragraph text
  StyleChain styles;
  Lang lang = Lang::english();
  std::optional<Region> region;
  FontVariant variant;
  Dir dir = Dir::LTR;
  // What its frames read of `styles`, when read before; else they read it.
  std::shared_ptr<const TextLook> look;

  // The sum of the kept glyphs' widths.
  Abs width() const;
  // The byte range the run covers in the paragraph text.
  ByteRange range() const { return {text_offset, text_offset + text.size()}; }
  // Another run over `text` at `offset` with these glyphs and this run's
  // styles, language, region, variant and direction.
  ShapedText with(GlyphWindow glyphs, std::string_view text, std::size_t offset) const;
};

// What the glyph walks know of an inline item: a text run, an introspection
// tag (passed over), or anything else (a break in the text).
enum class ItemRole : std::uint8_t { Text, Tag, Other };
struct ItemGlyphs {
  ItemRole role = ItemRole::Other;
  ShapedText* text = nullptr;  // set for text runs
};

// The number of kept glyphs of a line's text runs that share extra
// justification space, less one when the line ends on a CJK character or
// CJK punctuation.
std::size_t line_justifiable_count(std::span<const ItemGlyphs> items);

// Each kept glyph of the text runs in order, changeable, with the glyph list
// it belongs to and the script kind of its run; `glyph` and `list` are null
// for the break that any other item makes.
using GlyphVisitor = std::function<void(ShapedGlyph* glyph, GlyphWindow* list, std::optional<ScriptKind> kind)>;
void walk_item_glyphs_mut(std::span<const ItemGlyphs> items, const GlyphVisitor& visit);

}  // namespace selvo::layout::inline_
