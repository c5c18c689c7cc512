#pragma once
// Where content sits inside its container (type `alignment`): a horizontal
// part, a vertical part, or both. Horizontal `start` and `end` follow the
// text direction and are settled against it only when layout resolves the
// alignment into one physical position per axis.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/ty.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The codes of every enumeration here are the variant indices that hashing
// writes.
enum class HAlignment : std::uint8_t { Start = 0, Left = 1, Center = 2, Right = 3, End = 4 };
enum class VAlignment : std::uint8_t { Top = 0, Horizon = 1, Bottom = 2 };
// A horizontal alignment at one edge: no center.
enum class OuterHAlignment : std::uint8_t { Start = 0, Left = 1, Right = 2, End = 3 };
// A vertical alignment at one edge: no horizon.
enum class OuterVAlignment : std::uint8_t { Top = 0, Bottom = 1 };
// A position along one physical axis: the left or top end, the middle, the
// right or bottom end.
enum class SettledAlignment : std::uint8_t { Start = 0, Center = 1, End = 2 };

// The names of the constants ("start", "horizon").
std::string_view repr(HAlignment align);
std::string_view repr(VAlignment align);
// The debug names ("Start", "Horizon").
std::string_view debug(HAlignment align);
std::string_view debug(VAlignment align);

// `start` ↔ `end`, `left` ↔ `right`; `center` stays.
HAlignment inv(HAlignment align);
// `top` ↔ `bottom`; `horizon` stays.
VAlignment inv(VAlignment align);

HAlignment to_h_alignment(OuterHAlignment align);
VAlignment to_v_alignment(OuterVAlignment align);

// Settles a horizontal alignment in text running in `dir`: start and end
// swap ends for a negative direction, the others do not depend on it.
SettledAlignment resolve(HAlignment align, Dir dir);
// The same for an edge alignment: always the start or the end.
SettledAlignment resolve(OuterHAlignment align, Dir dir);
// top → start, horizon → center, bottom → end.
SettledAlignment resolve(VAlignment align);

class Alignment final {
 public:
  // The variant indices that hashing writes.
  enum class Variant : std::uint8_t { H = 0, V = 1, Both = 2 };

  // Implicit, as a single-axis alignment is an alignment.
  constexpr Alignment(HAlignment x) : variant_(Variant::H), x_(x), y_(VAlignment::Top) {}  // NOLINT
  constexpr Alignment(VAlignment y) : variant_(Variant::V), x_(HAlignment::Start), y_(y) {}  // NOLINT
  static constexpr Alignment both(HAlignment x, VAlignment y) { return Alignment(x, y); }

  constexpr Variant variant() const { return variant_; }
  // The horizontal part, when there is one.
  constexpr std::optional<HAlignment> x() const {
    if (variant_ == Variant::V) return std::nullopt;
    return x_;
  }
  // The vertical part, when there is one.
  constexpr std::optional<VAlignment> y() const {
    if (variant_ == Variant::H) return std::nullopt;
    return y_;
  }

  // The two-axis alignment of a horizontal and a vertical one, in either
  // order; any other pair fails with a message that does not depend on the
  // order of the operands.
  MessageResult<Alignment> add(Alignment other) const;

  // Each part inverted (`HAlignment` and `VAlignment` inv).
  Alignment inv() const;

  // Combines an alignment set nearer to the content (`inner`) with one from
  // enclosing styles: a single-axis inner alignment takes the other axis from
  // the outer one when the outer one has it; otherwise the inner one wins.
  static Alignment fold(Alignment inner, Alignment outer);

  // Settles both axes in text running in `dir`. A missing part settles at
  // the start of its axis.
  Axes<SettledAlignment> resolve(Dir dir) const;

  // The field `x` or `y` as a document reads it: the part as an alignment
  // value, or none when the alignment has no such part; nothing for any
  // other field name.
  std::optional<Value> field(std::string_view name) const;

  // "left", "top", "center + horizon".
  std::string repr() const;
  // "H(Left)", "V(Top)", "Both(Center, Horizon)".
  std::string debug() const;

  // The record of the type `alignment`.
  static const TypeRecord& type_record();
  static Type type() { return Type(type_record()); }
  // A dynamic value of type alignment; every one of the few possible
  // alignments is made once and shared.
  Value into_value() const;
  // The alignment held by a value; nothing for any other value.
  static std::optional<Alignment> from_value(const Value& value);

  friend constexpr bool operator==(Alignment a, Alignment b) {
    return a.variant_ == b.variant_ && a.x() == b.x() && a.y() == b.y();
  }
  friend void hash_into(utils::StableHasher& hasher, Alignment align);

 private:
  constexpr Alignment(HAlignment x, VAlignment y) : variant_(Variant::Both), x_(x), y_(y) {}

  Variant variant_;
  // Only the parts that the variant names are meaningful.
  HAlignment x_;
  VAlignment y_;
};

// The alignment of an equation's number: a horizontal part, when there is
// one, of start, left, right or end (never centred, where the equation
// stands), and any vertical part.
struct EquationNumberAlign {
  constexpr EquationNumberAlign(Alignment given) : align(given) {}  // NOLINT: it is such an alignment
  constexpr operator Alignment() const { return align; }              // NOLINT: and reads as one

  friend constexpr bool operator==(EquationNumberAlign a, EquationNumberAlign b) { return a.align == b.align; }
  friend void hash_into(utils::StableHasher& hasher, EquationNumberAlign number) { hash_into(hasher, number.align); }

  Alignment align;
};

// The casts from values. Every one fails for a value that is not an
// alignment with the cast error naming alignment; the narrower ones name
// the alignments they accept and the one found.
// Their kind test takes every alignment, so that a wrapper around a narrower
// one hands an alignment of the wrong axis to its cast and its message.
#define SELVO_DECLARE_ALIGNMENT_FROM_VALUE(T)                      \
  template <>                                                      \
  struct FromValue<T> {                                            \
    static CastInfo info();                                        \
    static bool castable(const Value& v);                          \
    static utils::Expected<T, HintedString> cast(const Value& v);  \
  }
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(Alignment);
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(HAlignment);
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(OuterHAlignment);
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(VAlignment);
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(OuterVAlignment);
// Splits the alignment: a horizontal part must be an outer one.
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(EquationNumberAlign);
// Exactly `left`, `top`, `right` or `bottom`.
SELVO_DECLARE_ALIGNMENT_FROM_VALUE(Side);
#undef SELVO_DECLARE_ALIGNMENT_FROM_VALUE

// The alignment a side stands for: left, top, right, bottom.
Alignment side_alignment(Side side);

// The value forms: each part is the alignment it names.
inline Value into_value(Alignment align) { return align.into_value(); }
inline Value into_value(HAlignment align) { return Alignment(align).into_value(); }
inline Value into_value(VAlignment align) { return Alignment(align).into_value(); }
inline Value into_value(OuterHAlignment align) { return into_value(to_h_alignment(align)); }
inline Value into_value(OuterVAlignment align) { return into_value(to_v_alignment(align)); }
inline Value into_value(EquationNumberAlign align) { return align.align.into_value(); }
inline Value into_value(Side side) { return side_alignment(side).into_value(); }
inline Value into_value(Dir dir) { return dir.into_value(); }

}  // namespace selvo::library
