#pragma once
// The math item model: what an equation's body becomes before the math
// layouter and the MathML writer see it. Resolution decides everything that
// needs no font (classes, spacing in em, size levels, limits, rows and
// alignment columns, fence pairing); glyphs that must grow carry stretch
// requests that the layouter settles.
//
// Lifetime: the style chains inside items borrow from the arena of the
// resolution and from the equation's own chain. The resolver hands its
// result back in a `ResolvedMath`, which owns a share of the arena, so the
// items cannot outlive the styles they borrow.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/math/values.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/math_class.hpp"

namespace selvo::library {
class Arenas;
}

namespace selvo::library::math::ir {

using utils::MathClass;

// Where attachments of an item go.
enum class Limits : std::uint8_t { Never = 0, Display = 1, Always = 2 };

// Spacing amounts of class spacing, in em of the font size at the item.
inline constexpr double kThinSpace = 1.0 / 6.0;
inline constexpr double kMediumSpace = 2.0 / 9.0;
inline constexpr double kThickSpace = 5.0 / 18.0;

// A ratio of some whole plus an absolute length.
struct RelAbs {
  Ratio ratio;
  Abs abs;

  friend bool operator==(const RelAbs&, const RelAbs&) = default;
};

enum class StretchMode : std::uint8_t { Direct, Scaled };

// How far a glyph must grow in one direction.
struct StretchRequest {
  StretchMode mode = StretchMode::Direct;
  // The outer scaling of `Scaled` mode.
  RelAbs outer;
  // The size as written, unresolved; set only when it is not exactly 100%.
  std::optional<Rel> size;
  // What the ratio of `target` applies to; unset: the glyph's own extent.
  std::optional<Abs> relative_to;
  // The font size that turns `short_fall` into a length; unset: the glyph's.
  std::optional<Abs> short_fall_font_size;
  RelAbs target;
  // In em: how much shorter than the target the glyph may stay.
  double short_fall = 0.0;

  friend bool operator==(const StretchRequest&, const StretchRequest&) = default;
};

// The properties every component carries, in the order of the model.
struct MathProperties {
  // In em; every writer sets them only while unset, so the first value stays.
  std::optional<double> leading;
  std::optional<double> trailing;
  Span span = Span::detached();
  bool cramped = false;
  // Transparent for class spacing and for the trimming of row ends.
  bool ignorant = false;
  // A space next to this item survives class spacing (Normal, Alphabetic or
  // unset class only).
  bool spaced = false;
  // Opens an odd alignment column: its leading space belongs to the column
  // boundary.
  bool no_leading = false;
  Limits limits = Limits::Never;
  MathSize size = MathSize::Text;
  std::optional<MathClass> math_class;
};

class MathItem;
struct SharedFenceSizing;

// One row of a multi-line block or one cell of a table: one item per
// alignment column.
using AlignedRow = std::vector<MathItem>;

struct GroupPayload {
  std::vector<MathItem> items;
};

struct MultilinePayload {
  std::vector<AlignedRow> rows;
  // The layouter centres the block on the math axis.
  bool centered = false;
};

struct TextPayload {
  Locator locator;
  std::string text;
};

struct NumberPayload {
  std::string text;
};

// Embedded content that is laid out as a frame: a box, or anything math
// does not know. Borrowed from the equation's content.
struct BoxPayload {
  const Content* elem = nullptr;
  Locator locator;
};
struct ExternalPayload {
  const Content* content = nullptr;
  Locator locator;
};

struct GlyphRecord;
struct RadicalRecord;
struct FencedRecord;
struct FractionRecord;
struct SkewedFractionRecord;
struct TableRecord;
struct ScriptsRecord;
struct AccentRecord;
struct CancelRecord;
struct LineRecord;
struct PrimesRecord;
struct HtmlElementRecord;

// The kind of a component, in the order of the payload variant below.
enum class MathKind : std::uint8_t {
  Group,
  Multiline,
  Radical,
  Fenced,
  Fraction,
  SkewedFraction,
  Table,
  Scripts,
  Accent,
  Cancel,
  Line,
  Primes,
  Text,
  Number,
  Glyph,
  Box,
  HtmlElement,
  External,
};

// A resolved piece of the formula with its properties and the styles in
// force where it was found.
struct Component {
  using Payload =
      std::variant<GroupPayload, MultilinePayload, std::unique_ptr<RadicalRecord>,
                   std::unique_ptr<FencedRecord>, std::unique_ptr<FractionRecord>,
                   std::unique_ptr<SkewedFractionRecord>, std::unique_ptr<TableRecord>,
                   std::unique_ptr<ScriptsRecord>, std::unique_ptr<AccentRecord>,
                   std::unique_ptr<CancelRecord>, std::unique_ptr<LineRecord>,
                   std::unique_ptr<PrimesRecord>, TextPayload, NumberPayload,
                   std::unique_ptr<GlyphRecord>, BoxPayload, std::unique_ptr<HtmlElementRecord>,
                   ExternalPayload>;

  MathProperties props;
  StyleChain styles;
  Payload payload;

  Component(MathProperties props, StyleChain styles, Payload payload);
  ~Component();
  Component(Component&&) noexcept;
  Component& operator=(Component&&) noexcept;

  MathKind kind() const { return static_cast<MathKind>(payload.index()); }
  // The payload of a kind, or null for another kind.
  GlyphRecord* glyph();
  const GlyphRecord* glyph() const;
  FencedRecord* fenced();
  const FencedRecord* fenced() const;
  GroupPayload* group() { return std::get_if<GroupPayload>(&payload); }
  const GroupPayload* group() const { return std::get_if<GroupPayload>(&payload); }
};

// Explicit horizontal space from an `h` element.
struct SpacingItem {
  Abs abs;
  Em em;
  // The font size in force where the item was made.
  Abs font_size;
  bool weak = false;

  Abs amount() const { return abs + em.at_size(font_size); }
};

struct SpaceItem {};
struct TagItem {
  ElementTag tag;
};
// Markers that exist only between element resolution and row splitting.
struct LinebreakMarker {};
struct AlignPointMarker {};

// One item. Element resolution also produces the two markers (the raw
// form of the model); processing turns them into rows and columns, so that
// no marker remains in a resolved tree.
class MathItem final {
 public:
  using Variant =
      std::variant<Component, SpacingItem, SpaceItem, TagItem, LinebreakMarker, AlignPointMarker>;

  MathItem(Component component) : v_(std::move(component)) {}  // NOLINT: a component is an item
  MathItem(SpacingItem spacing) : v_(spacing) {}                // NOLINT: so is spacing
  MathItem(SpaceItem space) : v_(space) {}                      // NOLINT: and a space
  MathItem(TagItem tag) : v_(std::move(tag)) {}                 // NOLINT: and a tag
  MathItem(LinebreakMarker marker) : v_(marker) {}              // NOLINT: raw marker
  MathItem(AlignPointMarker marker) : v_(marker) {}             // NOLINT: raw marker

  Component* component() { return std::get_if<Component>(&v_); }
  const Component* component() const { return std::get_if<Component>(&v_); }
  SpacingItem* spacing() { return std::get_if<SpacingItem>(&v_); }
  const SpacingItem* spacing() const { return std::get_if<SpacingItem>(&v_); }
  bool is_space() const { return std::holds_alternative<SpaceItem>(v_); }
  const TagItem* tag() const { return std::get_if<TagItem>(&v_); }
  bool is_linebreak() const { return std::holds_alternative<LinebreakMarker>(v_); }
  bool is_align_point() const { return std::holds_alternative<AlignPointMarker>(v_); }
  bool is_marker() const { return is_linebreak() || is_align_point(); }

  // A tag or an ignorant component: transparent for spacing and trimming.
  bool is_ignorable() const;
  // A weak `h` spacing.
  bool is_weak_spacing() const;
  // The class for spacing purposes: a component's class (Normal when
  // unset), Space for spacing and spaces, Special for tags.
  MathClass spacing_class() const;

  // `body` boxed with the position (0 over, 1 under) into a `Line`
  // component whose class follows the body's.
  static MathItem line(MathItem body, std::uint8_t position, const StyleChain& styles, Span span);
  static MathItem boxed(const Content& elem, const StyleChain& styles, Locator locator);
  static MathItem external(const Content& content, const StyleChain& styles, Locator locator);

  const Variant& variant() const { return v_; }

 private:
  Variant v_;
};

struct GlyphRecord {
  // Exactly one grapheme cluster, already styled.
  std::string text;
  std::optional<StretchRequest> horizontal;
  bool horizontal_flag = false;
  std::optional<StretchRequest> vertical;
  bool vertical_flag = false;
  // Unset: no middle delimiter; false: waiting for a left/right group;
  // true: claimed by one.
  std::optional<bool> mid;
  bool flac = false;
  // The glyph's own class, which only a `class` element overwrites; the
  // layouter reads this one.
  MathClass math_class = MathClass::Normal;
};

struct RadicalRecord {
  MathItem radicand;
  MathItem sign;
  std::optional<MathItem> index;
};

// A piece of a multi-row left/right group: the shared record and the index
// of the piece, counted over all rows.
struct SharedPiece {
  std::shared_ptr<SharedFenceSizing> shared;
  std::size_t index = 0;
};

struct FencedRecord {
  std::optional<MathItem> open;
  std::optional<MathItem> close;
  std::variant<MathItem, SharedPiece> body;
  // The delimiters are sized by the body's extent about the math axis.
  bool axis_relative = false;
};

// The body pieces of one left/right group that spans rows; the layouter
// measures them once and sizes every fence of the group by that extent.
struct SharedFenceSizing {
  std::vector<MathItem> segments;
  StyleChain styles;
  std::optional<Abs> extent;
};

struct FractionRecord {
  MathItem num;
  MathItem denom;
  // In em, on each side.
  double around = 0.1;
  bool line = true;
};

struct SkewedFractionRecord {
  MathItem num;
  MathItem denom;
  MathItem slash;
};

struct TableRecord {
  std::optional<Augment> augment;
  std::vector<std::vector<AlignedRow>> cells;
  // The column gap, then the row gap.
  RelAbs column_gap;
  RelAbs row_gap;
  // 0 left, 1 centre, 2 right.
  std::uint8_t align = 1;
  std::uint8_t alternation = 2;
};

struct ScriptsRecord {
  MathItem base;
  std::optional<MathItem> t, b, tl, bl, tr, br;
};

struct AccentRecord {
  MathItem base;
  MathItem accent;
  bool bottom = false;
  bool dotless = false;
  bool under_over = false;
};

struct CancelRecord {
  MathItem body;
  RelAbs length;
  FixedStroke stroke;
  std::optional<CancelAngle> angle;  // unset: auto
  bool cross = false;
  bool inverted = false;
};

struct LineRecord {
  MathItem body;
  // 0 over, 1 under.
  std::uint8_t position = 0;
};

struct PrimesRecord {
  std::uint64_t count = 0;
};

struct HtmlElementRecord {
  std::optional<MathItem> body;
  const Content* elem = nullptr;
};

// ---- Builders ------------------------------------------------------------------------

// Properties under `styles`: the equation's size (Text when unset) and
// cramped flag, the class and span, and nothing else set.
MathProperties math_style_from_chain(const StyleChain& styles, std::optional<MathClass> math_class,
                                     Span span);

// The style property that sets the size level of a numerator (Display to
// Text, Text to Script, below to ScriptScript) or of a superscript (Display
// and Text to Script, below to ScriptScript), from the level of `styles`.
Styles style_for_numerator(const StyleChain& styles);
Styles style_for_superscript(const StyleChain& styles);

// A component of `kind`'s payload with properties from the chain.
MathItem make_component(const StyleChain& styles, std::optional<MathClass> math_class, Span span,
                        Component::Payload payload);
// A group of items with unset class and the detached span.
MathItem make_group(std::vector<MathItem> items, const StyleChain& styles);

// A fenced component of unset class.
MathItem new_three_part_item(std::optional<MathItem> open, std::optional<MathItem> close,
                             MathItem body, bool axis_relative, const StyleChain& styles, Span span);

// The vertical request of a large operator at the Display size level.
StretchRequest display_operator_request();

// ---- The result ----------------------------------------------------------------------

// A resolved equation together with the arena its styles borrow from. The
// item is reachable only through this record, whose arena share outlives it.
class ResolvedMath final {
 public:
  ResolvedMath(std::shared_ptr<Arenas> arena, MathItem item)
      : arena_(std::move(arena)), item_(std::move(item)) {}
  ResolvedMath(ResolvedMath&&) noexcept = default;
  // No assignment: it would release the old arena before the old item.
  ResolvedMath& operator=(ResolvedMath&&) = delete;
  ResolvedMath(const ResolvedMath&) = delete;
  ResolvedMath& operator=(const ResolvedMath&) = delete;

  const MathItem& item() const { return item_; }
  MathItem& item() { return item_; }

 private:
  // Declared first so that it is dropped last.
  std::shared_ptr<Arenas> arena_;
  MathItem item_;
};

// The index of the last item that is not ignorable, if any.
std::optional<std::size_t> last_significant(const std::vector<MathItem>& items);

// A readable multi-line dump of an item tree, for tests and debugging: one
// item per line, children indented. Spans are left out.
std::string dump(const MathItem& item);

}  // namespace selvo::library::math::ir
