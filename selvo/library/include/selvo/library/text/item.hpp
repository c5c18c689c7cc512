#pragma once
// A text item: one run of shaped glyphs from one font instance, at one size
// and paint, as text reaches a laid-out frame.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/lang.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/arc.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A byte range within the item's text. Offsets take 32 bits: a run longer
// than 64 KiB keeps the mapping from its glyphs to their characters, which
// the text extraction of the PDF depends on.
struct GlyphRange {
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  std::uint32_t size() const { return end - start; }

  friend bool operator==(const GlyphRange&, const GlyphRange&) = default;
  friend void hash_into(utils::StableHasher& hasher, const GlyphRange& range) {
    hash_fields(hasher, range.start, range.end);
  }
};

// One laid-out glyph, as a `GlyphList` gives it back and takes it; the
// fields go widest first so that no padding falls between them.
struct Glyph {
  Em x_advance;
  Em x_offset;  // from the pen position
  Em y_advance;  // zero for horizontal text
  Em y_offset;  // upwards
  // The source of the characters, and the byte offset within that span.
  syntax::Span span = syntax::Span::detached();
  // The characters the glyph shows (several for a ligature).
  GlyphRange range;
  std::uint32_t span_offset = 0;
  std::uint16_t id = 0;  // in the font

  friend bool operator==(const Glyph&, const Glyph&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Glyph& glyph) {
    hash_fields(hasher, glyph.id, glyph.x_advance, glyph.x_offset, glyph.y_advance, glyph.y_offset, glyph.range,
                glyph.span, glyph.span_offset);
  }
};
static_assert(sizeof(Glyph) <= 56, "a glyph's fields leave no room between them");

// The glyphs of a text item. A document keeps every glyph it lays out until
// it is exported, so the list stores each in at most 8 bytes instead of a
// whole `Glyph`: its id, how far its characters start from the previous
// glyph's (every 64th glyph's start is kept whole), how many bytes they
// take, and its advance as a whole number of font units, which reads back
// as those units over the list's units per em. Most text needs less: while
// every glyph shows the one byte after the previous glyph's, as a
// left-to-right run of ASCII does, the list keeps only each glyph's id and
// advance (4 bytes), and while every advance is the same, as in a
// monospaced listing, only the id (2 bytes) with the advance once. The
// first glyph that breaks the pattern moves the list to the wider records.
// What many glyphs share is kept once:
// the source span of each stretch of glyphs whose offsets into their source
// move with their text. A glyph that does not fit (an advance that is not a
// whole number of units, as justification gives, an offset, a vertical
// advance, a cluster of 64 KiB, a step of 32 KiB) keeps its metrics, start
// and end beside the records. Reading gives back exactly the glyph that was
// stored, bit for bit; reading one by its index steps from the last kept
// start, so the list is meant to be read in order.
//
class GlyphList final {
 public:
  class Iterator;

  GlyphList() = default;
  // A list whose advances are read as whole units of a font with this many
  // units per em, with room for `room` glyphs; without it (or for a count
  // that is not a whole number up to 65535) only advances of zero are
  // stored compactly.
  explicit GlyphList(double units_per_em, std::size_t room = 0);
  // The glyphs stored as `push_back` stores each, with room for them and in
  // the narrowest form their advances allow: a text item's glyphs are known
  // before its list is made.
  GlyphList(double units_per_em, std::span<const Glyph> glyphs);
  GlyphList(std::initializer_list<Glyph> glyphs);
  GlyphList(const std::vector<Glyph>& glyphs);  // NOLINT: a list of glyphs as any sequence of them
  GlyphList(const GlyphList& other);
  GlyphList(GlyphList&& other) noexcept
      : block_(std::exchange(other.block_, nullptr)) {}
  GlyphList& operator=(const GlyphList& other);
  GlyphList& operator=(GlyphList&& other) noexcept;
  ~GlyphList();

  std::size_t size() const { return block_ != nullptr ? block_->size : 0; }
  bool empty() const { return size() == 0; }
  // Read glyphs are copies, const so that changing one by mistake does not
  // compile: `set` and `update` change the list.
  const Glyph operator[](std::size_t index) const;
  const Glyph front() const { return (*this)[0]; }
  const Glyph back() const { return (*this)[size() - 1]; }
  Iterator begin() const;
  Iterator end() const;

  // Makes room for `count` glyphs in all, and for the span stretch the
  // first of them starts.
  void reserve(std::size_t count);
  void push_back(const Glyph& glyph);
  // Replace the glyph at `index`, or change every glyph with `change`
  // (given a `Glyph&`). Both store the list again, which suits the few
  // glyphs of a math run that are changed after shaping.
  void set(std::size_t index, const Glyph& glyph);
  template <class Change>
  void update(Change&& change) {
    std::vector<Glyph> glyphs = to_vector();
    for (Glyph& glyph : glyphs) change(glyph);
    store(glyphs);
  }
  std::vector<Glyph> to_vector() const;

  // A glyph's id and advance, as reading the glyph gives them.
  struct Advance {
    std::uint16_t id = 0;
    Em x_advance;
  };
  // Each glyph's id and advance in order, in place of what `out` held: for
  // walks that need nothing else of the glyphs, whose texts' ranges and
  // sources are then not read.
  void advances(std::vector<Advance>& out) const;

  friend bool operator==(const GlyphList& a, const GlyphList& b);
  // As the sequence of the glyphs it holds.
  friend void hash_into(utils::StableHasher& hasher, const GlyphList& list);

 private:
  // How the records are stored: `Full` records; `Pairs` of id and advance
  // (each glyph one byte on from the previous one, none wide); `Ids` alone
  // (as `Pairs`, all with the advance in the slot before the first id). A
  // list only moves to a wider form.
  enum class Form : std::uint8_t { Ids = 0, Pairs = 1, Full = 2 };
  // `advance` holds kWide when the glyph's metrics and range are in
  // `wide_`; `step` is the start minus the previous glyph's start.
  struct Record {
    std::uint16_t id = 0;
    std::int16_t advance = 0;
    std::uint16_t size = 0;
    std::int16_t step = 0;
  };
  struct Pair {
    std::uint16_t id = 0;
    std::int16_t advance = 0;
  };
  struct Wide {
    std::uint32_t index = 0;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    Em x_advance;
    Em x_offset;
    Em y_advance;
    Em y_offset;
  };
  // From glyph `first` on, the span is `span` and the offset within it the
  // glyph's start plus `delta` (until the next stretch), both taken modulo
  // 2^32 as the 32-bit offset is.
  struct SpanStretch {
    std::uint32_t first = 0;
    std::uint32_t delta = 0;
    syntax::Span span;
  };
  // The counts and the room of each part; the parts follow in the order
  // spans, wide glyphs, records, kept starts (one per kStartEvery records
  // of room, in the `Full` form only), widest alignment first.
  struct Header {
    std::uint32_t size = 0;
    std::uint32_t record_room = 0;
    std::uint32_t wide_count = 0;
    std::uint32_t wide_room = 0;
    std::uint32_t span_count = 0;
    std::uint32_t span_room = 0;
    std::uint32_t last_start = 0;  // of the last glyph
    Form form = Form::Ids;
    // The list's units per em (0: none), here rather than beside the block
    // so that a text item takes two words less.
    std::uint16_t units_per_em = 0;
  };
  static constexpr std::int16_t kWide = std::numeric_limits<std::int16_t>::min();
  static constexpr std::size_t kStartEvery = 64;

  static std::size_t starts_room(std::uint32_t record_room) { return (record_room + kStartEvery - 1) / kStartEvery; }
  static std::size_t record_bytes(Form form);
  // The bytes of the records part with room for `room` glyphs.
  static std::size_t records_bytes(Form form, std::uint32_t room);
  // The units per em as the list reads them.
  double units_per_em() const { return block_ != nullptr ? block_->units_per_em : 0.0; }
  static std::size_t header_bytes();
  static std::size_t block_bytes(Form form, std::uint32_t record_room, std::uint32_t wide_room,
                                 std::uint32_t span_room);
  // A block in this form with these rooms holding this list's glyphs
  // (none: an empty header); the form is this list's or a wider one.
  Header* moved_into(Form form, std::uint32_t record_room, std::uint32_t wide_room, std::uint32_t span_room) const;
  static void release(Header* block);
  // Room for one more record, wide glyph or span stretch, in this form.
  void grow(Form form, bool record, bool wide, bool span);
  // The empty list's first block, in this form with room for `room` glyphs
  // (none when the units per em are not whole and there is no room).
  void make_block(double units_per_em, std::size_t room, Form form);

  static SpanStretch* spans_of(Header* block);
  static Wide* wides_of(Header* block);
  static std::byte* records_of(Header* block);
  static std::uint32_t* starts_of(Header* block);
  // Only read while the list holds a block.
  const SpanStretch* spans() const { return spans_of(block_); }
  const Wide* wides() const { return wides_of(block_); }
  const std::uint32_t* starts() const { return starts_of(block_); }
  std::size_t span_count() const { return block_ != nullptr ? block_->span_count : 0; }
  std::size_t wide_count() const { return block_ != nullptr ? block_->wide_count : 0; }
  // The record of glyph `index` in the `Full` form, or read as one from a
  // narrower form (its step 1 but at kept starts).
  static Record record_of(const Header* block, std::size_t index);
  // The start of the first glyph; the list holds one.
  std::uint32_t first_start() const;

  void store(const std::vector<Glyph>& glyphs);
  // The start of glyph `index` given the previous glyph's, with `wide` at
  // or before the glyph's wide entry (moved onto it when it has one).
  std::uint32_t next_start(std::size_t index, std::uint32_t previous, std::size_t& wide) const;
  Glyph read(std::size_t index, std::uint32_t start, std::size_t stretch, std::size_t wide) const;
  std::size_t stretch_of(std::size_t index) const;
  std::size_t wide_of(std::size_t index) const;

  // The starts are of every kStartEvery-th glyph, the wide glyphs by index,
  // the span stretches by first glyph (the first starts at 0).
  Header* block_ = nullptr;
};

// Reads the glyphs in order; each is given by value.
class GlyphList::Iterator final {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = Glyph;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = const Glyph;

  Iterator() = default;
  const Glyph operator*() const;
  Iterator& operator++();
  Iterator operator++(int) {
    Iterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

 private:
  friend class GlyphList;
  Iterator(const GlyphList* list, std::size_t index) : list_(list), index_(index) {}

  const GlyphList* list_ = nullptr;
  std::size_t index_ = 0;
  // The glyph's start, and where its span stretch and wide entry are: the
  // next glyph's are at or after them.
  std::uint32_t start_ = 0;
  std::size_t stretch_ = 0;
  std::size_t wide_ = 0;
};

inline GlyphList::Iterator GlyphList::begin() const {
  Iterator first(this, 0);
  if (!empty()) first.start_ = first_start();
  return first;
}
inline GlyphList::Iterator GlyphList::end() const { return Iterator(this, size()); }

// The ink of an item in the frame's y-down orientation; see `TextItem::bbox`.
struct TextBox {
  Point min;
  Point max;

  friend bool operator==(const TextBox&, const TextBox&) = default;
};

// The stroke of a text item, held out of line and shared between copies:
// most text has none, and a stroke inline took half of every item's room.
class ItemStroke final {
 public:
  ItemStroke() = default;
  ItemStroke(std::nullopt_t) {}  // NOLINT: as an empty optional
  ItemStroke(FixedStroke stroke) : stroke_(utils::Arc<FixedStroke>::make(std::move(stroke))) {}  // NOLINT: as an optional
  ItemStroke(const std::optional<FixedStroke>& stroke) {  // NOLINT: as an optional
    if (stroke) stroke_ = utils::Arc<FixedStroke>::make(*stroke);
  }

  bool has_value() const { return static_cast<bool>(stroke_); }
  explicit operator bool() const { return has_value(); }
  const FixedStroke& operator*() const { return *stroke_; }
  const FixedStroke* operator->() const { return stroke_.get(); }
  operator std::optional<FixedStroke>() const {  // NOLINT: read as an optional
    return stroke_ ? std::optional<FixedStroke>(*stroke_) : std::nullopt;
  }

  friend bool operator==(const ItemStroke& a, const ItemStroke& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || *a == *b);
  }

 private:
  utils::Arc<FixedStroke> stroke_;
};

// The fill of a text item, held out of line and shared between copies: the
// items of one style (every cell of a table column) take the same paint, and
// a paint inline took as much room as the rest of the item's fields but the
// text and glyphs. Never empty, but after being moved from.
class ItemPaint final {
 public:
  ItemPaint(Paint paint) : paint_(utils::Arc<Paint>::make(std::move(paint))) {}  // NOLINT: as a paint
  ItemPaint(const Color& color) : ItemPaint(Paint(color)) {}  // NOLINT: as a paint

  const Paint& operator*() const { return *paint_; }
  const Paint* operator->() const { return paint_.get(); }
  operator const Paint&() const { return *paint_; }  // NOLINT: read as a paint

  friend bool operator==(const ItemPaint& a, const ItemPaint& b) {
    return a.paint_.get() == b.paint_.get() || *a.paint_ == *b.paint_;
  }

 private:
  utils::Arc<Paint> paint_;
};

struct TextItem {
  FontInstance font;
  Abs size;
  ItemPaint fill;
  ItemStroke stroke;  // none for plain text
  Lang lang = Lang::english();
  std::optional<Region> region;
  Str text;
  GlyphList glyphs;  // in drawing order

  // The sum of the advances at the size.
  Abs width() const;
  // The extent of the glyphs' ink: `min` holds the left end and the depth
  // below the baseline, `max` the right end and the negated height above it.
  // An item without ink gives min (+inf, -inf) and max (-inf, +inf).
  TextBox bbox() const;
  // The text a glyph shows.
  std::string_view text_of(const Glyph& glyph) const {
    return text.view().substr(glyph.range.start, glyph.range.size());
  }

  friend bool operator==(const TextItem&, const TextItem&) = default;
  friend void hash_into(utils::StableHasher& hasher, const TextItem& item);
};
// A frame holds each text item in a payload of its own until export: at
// this size the payload with its count takes a block of 96 bytes, not 128.
static_assert(sizeof(TextItem) <= 64, "a text item takes its font, size, paints, language, text and glyph list");

// The range of bytes [start, end) of a text; an offset past 4 GiB is an
// internal fault, since no text run can be that long.
GlyphRange glyph_range(std::size_t start, std::size_t end);

}  // namespace selvo::library
