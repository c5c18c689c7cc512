/*
 * Implements alignments on one or both axes: adding, mirroring and folding them, settling them
 * against a text direction, printing and hashing them, and carrying them in a Value. A Value holds
 * an alignment as a shared AlignmentObject, recognised by the address of one type record. The
 * casts at the end first take the Alignment out of the value, then narrow it to the horizontal,
 * vertical, outer, side or equation number form, or return an error that says what was expected.
 */
#include "selvo/library/layout/alignment.hpp"

#include <array>
#include <memory>

namespace selvo::library {
namespace {

// There must be only this one record: equals and from_value compare its address, not its contents.
constexpr TypeRecord kAlignmentRecord{"alignment", "alignment", "Alignment"};

// These four tables are indexed by enumerator value, so their order must follow the enums. Their
// sizes also set the counts below and with them the layout of the object table.
constexpr std::string_view kHReprs[] = {"start", "left", "center", "right", "end"};
constexpr std::string_view kHDebugs[] = {"Start", "Left", "Center", "Right", "End"};
constexpr std::string_view kVReprs[] = {"top", "horizon", "bottom"};
constexpr std::string_view kVDebugs[] = {"Top", "Horizon", "Bottom"};

constexpr std::size_t kHCount = std::size(kHReprs);
// 5 horizontal and 3 vertical alignments make 5 + 3 + 15 = 23 in all.
constexpr std::size_t kVCount = std::size(kVReprs);
// Every alignment there is: the horizontal ones, the vertical ones, then
// the two-axis ones.
constexpr std::size_t kAlignmentCount = kHCount + kVCount + kHCount * kVCount;

std::size_t index_of(HAlignment align) { return static_cast<std::size_t>(align); }
std::size_t index_of(VAlignment align) { return static_cast<std::size_t>(align); }

// The position of an alignment in the table of shared objects.
std::size_t slot_of(Alignment align) {
  // Slots 0 to 4 are horizontal, 5 to 7 vertical and 8 to 22 two-axis.
  switch (align.variant()) {
    case Alignment::Variant::H: return index_of(*align.x());
    case Alignment::Variant::V: return kHCount + index_of(*align.y());
    case Alignment::Variant::Both: break;
  }
  // Two-axis slots run through the vertical values for each horizontal one: `right + bottom` is 5
  // + 3 + 3 * 3 + 2 = 19.
  return kHCount + kVCount + index_of(*align.x()) * kVCount + index_of(*align.y());
}

// Wraps an alignment so that a dynamic Value can carry it; the alignment does not change after
// construction.
class AlignmentObject final : public Bounds {
 public:
  explicit AlignmentObject(Alignment align) : align_(align) {}

  Alignment alignment() const { return align_; }

  const TypeRecord& type() const override { return kAlignmentRecord; }
  std::string repr() const override { return align_.repr(); }
  std::string debug() const override { return align_.debug(); }
  void hash(utils::StableHasher& hasher) const override {
    // The type goes in first, so that an object of another type with the same payload hashes
    // differently.
    hash_into(hasher, Type(kAlignmentRecord));
    hash_into(hasher, align_);
  }
  bool equals(const Bounds& other) const override {
    // The type test must stay in front: the cast below is valid only for an AlignmentObject, and
    // && skips it for any other object.
    return &other.type() == &kAlignmentRecord &&
           static_cast<const AlignmentObject&>(other).align_ == align_;
  }

 private:
  Alignment align_;
};

// The alignment in a value, or the cast error naming alignment.
utils::Expected<Alignment, HintedString> alignment_in(const Value& v) {
  if (auto align = Alignment::from_value(v)) return *align;
  return utils::unexpected(CastInfo::type(Alignment::type()).error(v));
}

}  // namespace

std::string_view repr(HAlignment align) { return kHReprs[index_of(align)]; }
std::string_view repr(VAlignment align) { return kVReprs[index_of(align)]; }
std::string_view debug(HAlignment align) { return kHDebugs[index_of(align)]; }
std::string_view debug(VAlignment align) { return kVDebugs[index_of(align)]; }

// Mirrors the alignment, with the center staying in place. As in the other switches here, the last
// enumerator breaks out to the final return, so a value added to the enum without a case would
// silently get that result too.
HAlignment inv(HAlignment align) {
  switch (align) {
    case HAlignment::Start: return HAlignment::End;
    case HAlignment::Left: return HAlignment::Right;
    case HAlignment::Center: return HAlignment::Center;
    case HAlignment::Right: return HAlignment::Left;
    case HAlignment::End: break;
  }
  return HAlignment::Start;
}

VAlignment inv(VAlignment align) {
  switch (align) {
    case VAlignment::Top: return VAlignment::Bottom;
    case VAlignment::Horizon: return VAlignment::Horizon;
    case VAlignment::Bottom: break;
  }
  return VAlignment::Top;
}

HAlignment to_h_alignment(OuterHAlignment align) {
  switch (align) {
    case OuterHAlignment::Start: return HAlignment::Start;
    case OuterHAlignment::Left: return HAlignment::Left;
    case OuterHAlignment::Right: return HAlignment::Right;
    case OuterHAlignment::End: break;
  }
  return HAlignment::End;
}

// Two values are enough for a plain test: whatever is not Top becomes Bottom.
VAlignment to_v_alignment(OuterVAlignment align) {
  return align == OuterVAlignment::Top ? VAlignment::Top : VAlignment::Bottom;
}

// Start and End follow the direction, Left and Right are fixed. When the direction is not
// positive, Start settles to End while Left still settles to Start.
SettledAlignment resolve(HAlignment align, Dir dir) {
  switch (align) {
    case HAlignment::Start:
      return dir.is_positive() ? SettledAlignment::Start : SettledAlignment::End;
    case HAlignment::Left: return SettledAlignment::Start;
    case HAlignment::Center: return SettledAlignment::Center;
    case HAlignment::Right: return SettledAlignment::End;
    case HAlignment::End: break;
  }
  return dir.is_positive() ? SettledAlignment::End : SettledAlignment::Start;
}

// Widened first, so that the direction rule stands in one place.
SettledAlignment resolve(OuterHAlignment align, Dir dir) {
  return resolve(to_h_alignment(align), dir);
}

// Takes no direction: top is the start whichever way the text runs.
SettledAlignment resolve(VAlignment align) {
  switch (align) {
    case VAlignment::Top: return SettledAlignment::Start;
    case VAlignment::Horizon: return SettledAlignment::Center;
    case VAlignment::Bottom: break;
  }
  return SettledAlignment::End;
}

// ---- Alignment ------------------------------------------------------------------------

MessageResult<Alignment> Alignment::add(Alignment other) const {
  using V = Variant;
  // Only a horizontal and a vertical alignment can be added, in either order: `top + right` and
  // `right + top` give the same value. The other pairs would set an axis twice and end in an
  // error.
  const V a = variant_;
  const V b = other.variant_;
  if (a == V::H && b == V::V) return both(x_, other.y_);
  if (a == V::V && b == V::H) return both(other.x_, y_);
  std::string_view text;
  if (a == V::H && b == V::H) {
    text = "cannot add two horizontal alignments";
  } else if (a == V::V && b == V::V) {
    text = "cannot add two vertical alignments";
  } else if (a == V::H || b == V::H) {
    // Two horizontals and a horizontal with a vertical are dealt with above, so the other operand
    // has both axes here. The vertical case below follows in the same way.
    text = "cannot add a horizontal and a 2D alignment";
  } else if (a == V::V || b == V::V) {
    text = "cannot add a vertical and a 2D alignment";
  } else {
    text = "cannot add two 2D alignments";
  }
  return utils::unexpected(SharedString(text));
}

// Mirrors only the axes that are set, so the variant stays the same. The qualified names are
// needed because this member hides the free functions.
Alignment Alignment::inv() const {
  switch (variant_) {
    case Variant::H: return Alignment(selvo::library::inv(x_));
    case Variant::V: return Alignment(selvo::library::inv(y_));
    case Variant::Both: break;
  }
  return both(selvo::library::inv(x_), selvo::library::inv(y_));
}

// The inner alignment wins on each axis it sets, and the outer one only fills the axis left open.
// Inner `right` with outer `left + bottom` gives `right + bottom`; with outer `center` it stays
// `right`.
Alignment Alignment::fold(Alignment inner, Alignment outer) {
  switch (inner.variant_) {
    case Variant::H:
      if (auto y = outer.y()) return both(inner.x_, *y);
      return inner;
    case Variant::V:
      if (auto x = outer.x()) return both(*x, inner.y_);
      return inner;
    case Variant::Both: break;
  }
  return inner;
}

// An axis that is not set counts as start or top. A lone `bottom` therefore still depends on the
// direction horizontally, through the default Start.
Axes<SettledAlignment> Alignment::resolve(Dir dir) const {
  return {selvo::library::resolve(x().value_or(HAlignment::Start), dir),
          selvo::library::resolve(y().value_or(VAlignment::Top))};
}

// A known axis that is not set gives the value none, while an unknown field name gives nullopt, so
// the caller can tell the two apart.
std::optional<Value> Alignment::field(std::string_view name) const {
  if (name == "x") return x() ? Alignment(*x()).into_value() : Value::none();
  if (name == "y") return y() ? Alignment(*y()).into_value() : Value::none();
  return std::nullopt;
}

// Gives `right` for one axis and `right + bottom` for two, horizontal first whatever the order
// they were added in.
std::string Alignment::repr() const {
  switch (variant_) {
    case Variant::H: return std::string(selvo::library::repr(x_));
    case Variant::V: return std::string(selvo::library::repr(y_));
    case Variant::Both: break;
  }
  std::string out(selvo::library::repr(x_));
  out += " + ";
  out += selvo::library::repr(y_);
  return out;
}

// Names the variant as well: `H(Right)` or `Both(Right, Bottom)`.
std::string Alignment::debug() const {
  std::string out;
  switch (variant_) {
    case Variant::H:
      out = "H(";
      out += selvo::library::debug(x_);
      break;
    case Variant::V:
      out = "V(";
      out += selvo::library::debug(y_);
      break;
    case Variant::Both:
      out = "Both(";
      out += selvo::library::debug(x_);
      out += ", ";
      out += selvo::library::debug(y_);
      break;
  }
  out += ')';
  return out;
}

void hash_into(utils::StableHasher& hasher, Alignment align) {
  using utils::hash_into;
  // The variant goes in first to keep `start` and `top` apart, which both stand at position 0 of
  // their enums. Only axes the variant sets are hashed after it, horizontal before vertical.
  hash_into(hasher, align.variant_);
  if (align.variant_ == Alignment::Variant::V) {
    hash_into(hasher, align.y_);
  } else {
    hash_into(hasher, align.x_);
  }
  if (align.variant_ == Alignment::Variant::Both) hash_into(hasher, align.y_);
}

const TypeRecord& Alignment::type_record() { return kAlignmentRecord; }

Value Alignment::into_value() const {
  // Built on the first call, once even when threads race for it; later calls share these objects
  // instead of allocating.
  static const auto kObjects = [] {
    std::array<std::shared_ptr<const Bounds>, kAlignmentCount> objects;
    auto put = [&objects](Alignment align) {
      objects[slot_of(align)] = std::make_shared<const AlignmentObject>(align);
    };
    // The two loops fill 5 + 15 and then 3 slots, all 23. Their order is free because slot_of
    // picks the place, but a slot left out would hold a null pointer. The casts need enumerator
    // values that run from 0 without gaps.
    for (std::size_t h = 0; h < kHCount; ++h) {
      put(Alignment(static_cast<HAlignment>(h)));
      for (std::size_t v = 0; v < kVCount; ++v) {
        put(both(static_cast<HAlignment>(h), static_cast<VAlignment>(v)));
      }
    }
    for (std::size_t v = 0; v < kVCount; ++v) put(Alignment(static_cast<VAlignment>(v)));
    return objects;
  }();
  return Value::from_dynamic(kObjects[slot_of(*this)]);
}

// The way back from into_value; empty for a value of another kind or another dynamic type.
std::optional<Alignment> Alignment::from_value(const Value& value) {
  if (!value.is(Kind::Dyn)) return std::nullopt;
  const Bounds& object = value.as_dynamic();
  // Only AlignmentObject reports this record, so the record identifies the class.
  if (&object.type() != &kAlignmentRecord) return std::nullopt;
  return static_cast<const AlignmentObject&>(object).alignment();
}

// The Side cast below searches this mapping backwards, so the four results must differ from each
// other.
Alignment side_alignment(Side side) {
  switch (side) {
    case Side::Left: return HAlignment::Left;
    case Side::Top: return VAlignment::Top;
    case Side::Right: return HAlignment::Right;
    case Side::Bottom: break;
  }
  return VAlignment::Bottom;
}

// ---- Casts ------------------------------------------------------------------------------

namespace {

// Tells only that the value is an alignment, not that it fits a narrower type: `center` counts as
// castable to OuterHAlignment, and the cast then refuses it with a message naming the allowed
// alignments.
bool is_alignment(const Value& v) { return Alignment::from_value(v).has_value(); }

}  // namespace

bool FromValue<Alignment>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<HAlignment>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<OuterHAlignment>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<VAlignment>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<OuterVAlignment>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<Side>::castable(const Value& v) { return is_alignment(v); }
bool FromValue<EquationNumberAlign>::castable(const Value& v) { return is_alignment(v); }

CastInfo FromValue<Alignment>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<Alignment, HintedString> FromValue<Alignment>::cast(const Value& v) {
  return alignment_in(v);
}

CastInfo FromValue<HAlignment>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<HAlignment, HintedString> FromValue<HAlignment>::cast(const Value& v) {
  // A value that is no alignment leaves here with the general type error; the message below is for
  // alignments of the wrong shape.
  SELVO_TRY(auto align, alignment_in(v));
  if (align.variant() == Alignment::Variant::H) return *align.x();
  return utils::unexpected(
      unhinted("expected `start`, `left`, `center`, `right`, or `end`, found " + align.repr()));
}

CastInfo FromValue<OuterHAlignment>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<OuterHAlignment, HintedString> FromValue<OuterHAlignment>::cast(const Value& v) {
  SELVO_TRY(auto align, alignment_in(v));
  if (align.variant() == Alignment::Variant::H) {
    switch (*align.x()) {
      case HAlignment::Start: return OuterHAlignment::Start;
      case HAlignment::Left: return OuterHAlignment::Left;
      case HAlignment::Right: return OuterHAlignment::Right;
      case HAlignment::End: return OuterHAlignment::End;
      // Center joins the vertical and two-axis alignments at the error below.
      case HAlignment::Center: break;
    }
  }
  return utils::unexpected(
      unhinted("expected `start`, `left`, `right`, or `end`, found " + align.repr()));
}

CastInfo FromValue<EquationNumberAlign>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<EquationNumberAlign, HintedString> FromValue<EquationNumberAlign>::cast(const Value& v) {
  SELVO_TRY(auto align, alignment_in(v));
  // Only a centered horizontal part is refused. A lone `top` has no x, and an empty optional does
  // not equal Center, so it passes. The message names just the offending part: `center + bottom`
  // is reported as `center`.
  if (const std::optional<HAlignment> x = align.x(); x == HAlignment::Center) {
    return utils::unexpected(
        unhinted("expected `start`, `left`, `right`, or `end`, found " + Alignment(*x).repr()));
  }
  return EquationNumberAlign(align);
}

CastInfo FromValue<VAlignment>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<VAlignment, HintedString> FromValue<VAlignment>::cast(const Value& v) {
  SELVO_TRY(auto align, alignment_in(v));
  if (align.variant() == Alignment::Variant::V) return *align.y();
  return utils::unexpected(unhinted("expected `top`, `horizon`, or `bottom`, found " + align.repr()));
}

CastInfo FromValue<OuterVAlignment>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<OuterVAlignment, HintedString> FromValue<OuterVAlignment>::cast(const Value& v) {
  SELVO_TRY(auto align, alignment_in(v));
  if (align.variant() == Alignment::Variant::V) {
    switch (*align.y()) {
      case VAlignment::Top: return OuterVAlignment::Top;
      case VAlignment::Bottom: return OuterVAlignment::Bottom;
      // Horizon is vertical but not an outer edge, so it ends in the same error as the other
      // shapes.
      case VAlignment::Horizon: break;
    }
  }
  return utils::unexpected(unhinted("expected `top` or `bottom`, found " + align.repr()));
}

CastInfo FromValue<Side>::info() { return CastInfo::type(Alignment::type()); }

utils::Expected<Side, HintedString> FromValue<Side>::cast(const Value& v) {
  SELVO_TRY(auto align, alignment_in(v));
  // Compares whole alignments, so `start` is not taken for left, and `left + top` matches no side.
  for (Side side : {Side::Left, Side::Top, Side::Right, Side::Bottom}) {
    if (side_alignment(side) == align) return side;
  }
  return utils::unexpected(unhinted("cannot convert this alignment to a side"));
}

}  // namespace selvo::library
