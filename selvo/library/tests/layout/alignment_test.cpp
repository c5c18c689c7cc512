// Directions and alignments: their arithmetic, text forms, casts, methods
// as documents call them, the fold along the style chain and the settling
// against the text direction.

#include "selvo/library/layout/alignment.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundations/collections_support.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/alignment_natives.hpp"

namespace selvo::library {
namespace alignment_test {

using testing::ArgSpec;
using testing::call_method;
using testing::call_plain;
using testing::int_value;
using testing::method;
using testing::show;

using H = HAlignment;
using V = VAlignment;
using S = SettledAlignment;

// These hold one axis each and leave the other open. Center and horizon are the middles of
// different axes and not interchangeable.
constexpr Alignment kStart = H::Start;
constexpr Alignment kLeft = H::Left;
constexpr Alignment kCenter = H::Center;
constexpr Alignment kRight = H::Right;
constexpr Alignment kEnd = H::End;
constexpr Alignment kTop = V::Top;
constexpr Alignment kHorizon = V::Horizon;
constexpr Alignment kBottom = V::Bottom;

Alignment both(H h, V v) { return Alignment::both(h, v); }
Value val(Alignment align) { return align.into_value(); }
Value val(Dir dir) { return dir.into_value(); }

// ---- Addition ---------------------------------------------------------------------------

std::string sum(Alignment a, Alignment b) {
  // Flattens success and failure to one string, so a table row can expect either.
  auto result = a.add(b);
  return result.has_value() ? result->repr() : std::string(result.error().view());
}

// Addition fills the open axis and fails when an axis would be given twice. The order of the
// operands changes neither the result nor the message: right plus a 2D alignment reads the same as
// the reverse.
TEST(AlignmentAdd, CombinesAxesAndNamesTheSameMistakeInEitherOrder) {
  struct Case {
    Alignment a;
    Alignment b;
    std::string expected;
  };
  const Case cases[] = {
      {kLeft, kTop, "left + top"},
      {kTop, kLeft, "left + top"},
      {kCenter, kHorizon, "center + horizon"},
      {kTop, kBottom, "cannot add two vertical alignments"},
      {kStart, kEnd, "cannot add two horizontal alignments"},
      {both(H::Left, V::Top), kRight, "cannot add a horizontal and a 2D alignment"},
      {kRight, both(H::Left, V::Top), "cannot add a horizontal and a 2D alignment"},
      {both(H::Left, V::Top), kHorizon, "cannot add a vertical and a 2D alignment"},
      {kHorizon, both(H::Left, V::Top), "cannot add a vertical and a 2D alignment"},
      {both(H::Left, V::Top), both(H::Right, V::Bottom), "cannot add two 2D alignments"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sum(c.a, c.b), c.expected) << c.a.debug() << " + " << c.b.debug();
  }
  // Compares the values themselves, as equal text alone would not prove one normal form.
  EXPECT_EQ(kLeft.add(kTop).value(), kTop.add(kLeft).value());
}

// ---- Text forms, equality and hashing -----------------------------------------------------

TEST(AlignmentText, ReprAndDebugOfEveryShape) {
  // The repr is the spelling documents use, while the debug form also names the variant: H, V or
  // Both.
  const std::vector<std::pair<Alignment, std::pair<std::string, std::string>>> cases = {
      {kStart, {"start", "H(Start)"}},
      {kLeft, {"left", "H(Left)"}},
      {kCenter, {"center", "H(Center)"}},
      {kRight, {"right", "H(Right)"}},
      {kEnd, {"end", "H(End)"}},
      {kTop, {"top", "V(Top)"}},
      {kHorizon, {"horizon", "V(Horizon)"}},
      {kBottom, {"bottom", "V(Bottom)"}},
      {both(H::Center, V::Horizon), {"center + horizon", "Both(Center, Horizon)"}},
      {both(H::End, V::Bottom), {"end + bottom", "Both(End, Bottom)"}},
  };
  for (const auto& [align, texts] : cases) {
    EXPECT_EQ(align.repr(), texts.first);
    EXPECT_EQ(align.debug(), texts.second);
    // The value form prints the same and carries the alignment type.
    const Value value = val(align);
    EXPECT_EQ(repr(value), texts.first);
    EXPECT_EQ(value.ty().long_name(), "alignment");
    EXPECT_EQ(value.ty().title(), "Alignment");
    // Turning an alignment into a value and back must lose nothing, for one axis as for two.
    EXPECT_EQ(Alignment::from_value(value), align);
  }
}

TEST(DirText, ReprDebugAndType) {
  const std::vector<std::pair<Dir, std::pair<std::string, std::string>>> cases = {
      {Dir::LTR, {"ltr", "LTR"}},
      {Dir::RTL, {"rtl", "RTL"}},
      {Dir::TTB, {"ttb", "TTB"}},
      {Dir::BTT, {"btt", "BTT"}},
  };
  for (const auto& [dir, texts] : cases) {
    EXPECT_EQ(dir.repr(), texts.first);
    EXPECT_EQ(dir.debug(), texts.second);
    const Value value = val(dir);
    EXPECT_EQ(repr(value), texts.first);
    EXPECT_EQ(value.ty().long_name(), "direction");
    EXPECT_EQ(value.ty().title(), "Direction");
    EXPECT_EQ(Dir::from_value(value), dir);
    // A direction is not silently read as an alignment; the result is empty.
    EXPECT_EQ(Alignment::from_value(value), std::nullopt);
  }
}

// Rebuilds a hash by hand from plain words, so a test can pin down exactly what is fed to the
// hasher and in which order.
utils::Hash128 hash_of_words(std::initializer_list<std::uint64_t> words) {
  utils::StableHasher hasher;
  for (std::uint64_t word : words) hasher.write_usize(word);
  return hasher.finish128();
}

// The first word is the variant, 0 for horizontal, 1 for vertical and 2 for both, followed by the
// codes of the parts. Left with bottom is 2, 1, 2. A direction has no variant and feeds its code
// alone. Reordering the enumerators would change these hashes.
TEST(AlignmentHash, FeedsTheVariantThenItsParts) {
  EXPECT_EQ(utils::hash128(kRight), hash_of_words({0, 3}));
  EXPECT_EQ(utils::hash128(kHorizon), hash_of_words({1, 1}));
  EXPECT_EQ(utils::hash128(both(H::Left, V::Bottom)), hash_of_words({2, 1, 2}));
  EXPECT_EQ(utils::hash128(Dir(Dir::BTT)), hash_of_words({3}));
}

// Left alone differs from left + top: an open axis is not the same as one set to its default.
TEST(AlignmentValues, EqualByVariantAndPartsNeverAcrossTypes) {
  EXPECT_EQ(val(kLeft), val(kLeft));
  EXPECT_EQ(val(both(H::Left, V::Top)), val(kLeft.add(kTop).value()));
  EXPECT_FALSE(val(kLeft) == val(kRight));
  EXPECT_FALSE(val(kLeft) == val(both(H::Left, V::Top)));
  // Direction ltr and alignment start share the code 0 but are different values.
  EXPECT_FALSE(val(kStart) == val(Dir::LTR));
  EXPECT_NE(utils::hash128(val(kStart)), utils::hash128(val(Dir::LTR)));
  EXPECT_EQ(utils::hash128(val(kTop)), utils::hash128(val(kTop)));
  // Top and start are both the first of their axis, so only the variant word keeps their hashes
  // apart.
  EXPECT_NE(utils::hash128(val(kTop)), utils::hash128(val(kStart)));
}

// ---- Fields ------------------------------------------------------------------------------

TEST(AlignmentFields, XAndYGiveThePartOrNone) {
  // A known field whose axis is open gives the value none. A name that is not a field gives no
  // value at all, and names are case-sensitive, so "X" is unknown.
  EXPECT_EQ(repr(*kLeft.field("x")), "left");
  EXPECT_EQ(repr(*kLeft.field("y")), "none");
  EXPECT_EQ(repr(*kBottom.field("x")), "none");
  EXPECT_EQ(repr(*kBottom.field("y")), "bottom");
  const Alignment top_left = kTop.add(kLeft).value();
  EXPECT_EQ(repr(*top_left.field("x")), "left");
  EXPECT_EQ(repr(*top_left.field("y")), "top");
  EXPECT_EQ(top_left.field("z"), std::nullopt);
  EXPECT_EQ(top_left.field("X"), std::nullopt);
}

// ---- Casts ------------------------------------------------------------------------------

template <class T>
std::string cast_error(const Value& value) {
  // Success yields "ok", so a cast that wrongly passes shows up as a mismatch against the expected
  // message.
  auto result = FromValue<T>::cast(value);
  return result.has_value() ? "ok" : result.error().message;
}

// Failures come in two kinds. A value of another type is told that an alignment was expected; an
// alignment outside the accepted set gets the list of allowed names and its own repr.
TEST(AlignmentCasts, AcceptTheirAlignmentsAndNameTheOneFound) {
  const Value one = int_value(1);
  // Every cast names alignment for a value of another type.
  for (const std::string& error :
       {cast_error<Alignment>(one), cast_error<HAlignment>(one), cast_error<OuterHAlignment>(one),
        cast_error<VAlignment>(one), cast_error<OuterVAlignment>(one), cast_error<Side>(one)}) {
    EXPECT_EQ(error, "expected alignment, found integer");
  }
  EXPECT_EQ(cast_error<Alignment>(val(Dir::LTR)), "expected alignment, found direction");
  EXPECT_EQ(cast_error<Dir>(val(kLeft)), "expected direction, found alignment");
  EXPECT_EQ(FromValue<Dir>::cast(val(Dir::TTB)).value(), Dir::TTB);
  EXPECT_EQ(FromValue<Alignment>::cast(val(both(H::Right, V::Top))).value(), both(H::Right, V::Top));

  EXPECT_EQ(FromValue<HAlignment>::cast(val(kCenter)).value(), H::Center);
  EXPECT_EQ(cast_error<HAlignment>(val(kTop)),
            "expected `start`, `left`, `center`, `right`, or `end`, found top");
  // A 2D alignment is refused even though its horizontal part would fit; the cast does not pick
  // one axis out of it.
  EXPECT_EQ(cast_error<HAlignment>(val(both(H::Left, V::Top))),
            "expected `start`, `left`, `center`, `right`, or `end`, found left + top");

  // The outer types leave out the middle, center or horizon, and the message's list shrinks to
  // match.
  EXPECT_EQ(FromValue<OuterHAlignment>::cast(val(kEnd)).value(), OuterHAlignment::End);
  EXPECT_EQ(FromValue<OuterHAlignment>::cast(val(kLeft)).value(), OuterHAlignment::Left);
  EXPECT_EQ(cast_error<OuterHAlignment>(val(kCenter)),
            "expected `start`, `left`, `right`, or `end`, found center");
  EXPECT_EQ(cast_error<OuterHAlignment>(val(kBottom)),
            "expected `start`, `left`, `right`, or `end`, found bottom");

  EXPECT_EQ(FromValue<VAlignment>::cast(val(kHorizon)).value(), V::Horizon);
  EXPECT_EQ(cast_error<VAlignment>(val(kLeft)), "expected `top`, `horizon`, or `bottom`, found left");

  EXPECT_EQ(FromValue<OuterVAlignment>::cast(val(kBottom)).value(), OuterVAlignment::Bottom);
  EXPECT_EQ(cast_error<OuterVAlignment>(val(kHorizon)), "expected `top` or `bottom`, found horizon");
  EXPECT_EQ(cast_error<OuterVAlignment>(val(both(H::Center, V::Top))),
            "expected `top` or `bottom`, found center + top");
}

// Start and end are refused because the edge they mean depends on the text direction, and center,
// horizon and 2D alignments name no single edge.
TEST(AlignmentCasts, OnlyTheFourEdgesAreSides) {
  const std::pair<Alignment, Side> sides[] = {
      {kLeft, Side::Left}, {kTop, Side::Top}, {kRight, Side::Right}, {kBottom, Side::Bottom}};
  for (const auto& [align, side] : sides) {
    EXPECT_EQ(FromValue<Side>::cast(val(align)).value(), side);
    EXPECT_EQ(side_alignment(side), align);
    EXPECT_EQ(into_value(side), val(align));
  }
  for (Alignment align : {kStart, kCenter, kEnd, kHorizon, both(H::Left, V::Top)}) {
    // The message does not say which alignment failed, so the repr is added to the test output.
    EXPECT_EQ(cast_error<Side>(val(align)), "cannot convert this alignment to a side") << align.repr();
  }
}

// The narrower part types must give the same value as the full alignment, so start from the outer
// type equals plain start.
TEST(AlignmentCasts, PartsTurnBackIntoAlignmentValues) {
  EXPECT_EQ(into_value(H::End), val(kEnd));
  EXPECT_EQ(into_value(V::Horizon), val(kHorizon));
  EXPECT_EQ(into_value(OuterHAlignment::Start), val(kStart));
  EXPECT_EQ(into_value(OuterVAlignment::Bottom), val(kBottom));
  EXPECT_EQ(into_value(Dir::RTL), val(Dir::RTL));
}

// ---- Methods and scopes ------------------------------------------------------------------

const Type kDirType = Dir::type();
const Type kAlignType = Alignment::type();

// Calls a method with the direction as receiver; the rest are the further arguments, none by
// default.
std::string dir_call(Dir self, std::string_view name, std::vector<ArgSpec> rest = {}) {
  return show(call_method(kDirType, name, val(self), std::move(rest)));
}
std::string align_call(Alignment self, std::string_view name, std::vector<ArgSpec> rest = {}) {
  return show(call_method(kAlignType, name, val(self), std::move(rest)));
}
// For functions on the type itself, which take the side as an ordinary argument and have no
// receiver. Its span number is 10, the number that ends the expected errors.
std::string dir_func(std::string_view name, Value side) {
  return show(call_plain(method(kDirType, name), {{"", std::move(side), 10}}));
}

// Keeps the order in which the scope is iterated, because the test below checks order as well as
// content.
std::vector<std::string> names_of(Type type) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(type)) names.emplace_back(name.view());
  return names;
}

// The names come in the order of definition, four constants then seven functions for directions,
// eight and two for alignments. A new entry must go into its own group.
TEST(AlignmentScopes, ConstantsFirstThenFunctions) {
  EXPECT_EQ(names_of(kDirType), (std::vector<std::string>{"ltr", "rtl", "ttb", "btt", "from", "to",
                                                          "axis", "sign", "start", "end", "inv"}));
  EXPECT_EQ(names_of(kAlignType),
            (std::vector<std::string>{"start", "left", "center", "right", "end", "top", "horizon",
                                      "bottom", "axis", "inv"}));
  EXPECT_EQ(type_scope(kDirType).get("rtl")->value, val(Dir::RTL));
  EXPECT_EQ(type_scope(kAlignType).get("horizon")->value, val(kHorizon));
}

// From names the side where a direction starts and to the side where it ends, so the same side
// gives opposite answers: left is ltr for from and rtl for to.
TEST(DirectionMethods, SidesSignsAndInverses) {
  EXPECT_EQ(dir_func("from", val(kLeft)), "ltr");
  EXPECT_EQ(dir_func("from", val(kTop)), "ttb");
  EXPECT_EQ(dir_func("from", val(kRight)), "rtl");
  EXPECT_EQ(dir_func("from", val(kBottom)), "btt");
  EXPECT_EQ(dir_func("to", val(kLeft)), "rtl");
  EXPECT_EQ(dir_func("to", val(kTop)), "btt");
  EXPECT_EQ(dir_func("to", val(kRight)), "ltr");
  EXPECT_EQ(dir_func("to", val(kBottom)), "ttb");
  // Start is a valid alignment but not a side, so the argument's cast fails before any direction
  // is chosen.
  EXPECT_EQ(dir_func("from", val(kStart)), "cannot convert this alignment to a side @ 10");
  EXPECT_EQ(dir_func("to", int_value(1)), "expected alignment, found integer @ 10");

  EXPECT_EQ(dir_call(Dir::LTR, "start"), "left");
  EXPECT_EQ(dir_call(Dir::RTL, "start"), "right");
  EXPECT_EQ(dir_call(Dir::TTB, "start"), "top");
  EXPECT_EQ(dir_call(Dir::BTT, "start"), "bottom");
  EXPECT_EQ(dir_call(Dir::LTR, "end"), "right");
  EXPECT_EQ(dir_call(Dir::RTL, "end"), "left");
  EXPECT_EQ(dir_call(Dir::TTB, "end"), "bottom");
  EXPECT_EQ(dir_call(Dir::BTT, "end"), "top");
  // The sign is 1 for directions running right or down and -1 for those running left or up.
  EXPECT_EQ(dir_call(Dir::TTB, "sign"), "1");
  EXPECT_EQ(dir_call(Dir::RTL, "sign"), "-1");
  EXPECT_EQ(dir_call(Dir::BTT, "inv"), "ttb");
  EXPECT_EQ(dir_call(Dir::LTR, "inv"), "rtl");
  EXPECT_EQ(dir_call(Dir::RTL, "axis"), "\"horizontal\"");
  EXPECT_EQ(dir_call(Dir::BTT, "axis"), "\"vertical\"");
  // Leftover arguments are refused before the method runs.
  EXPECT_EQ(dir_call(Dir::LTR, "inv", {{"", int_value(1), 20}}), "unexpected argument @ 1020");
}

// A 2D alignment has no single axis and answers none. Inverting works on each axis alone: left +
// bottom becomes right + top, while center and horizon are their own inverses, so start + horizon
// changes only its first part.
TEST(AlignmentMethods, AxisAndInverse) {
  EXPECT_EQ(align_call(kLeft, "axis"), "\"horizontal\"");
  EXPECT_EQ(align_call(kHorizon, "axis"), "\"vertical\"");
  EXPECT_EQ(align_call(both(H::Center, V::Horizon), "axis"), "none");
  EXPECT_EQ(align_call(both(H::Left, V::Bottom), "inv"), "right + top");
  EXPECT_EQ(align_call(both(H::Start, V::Horizon), "inv"), "end + horizon");
  EXPECT_EQ(align_call(kCenter, "inv"), "center");
  EXPECT_EQ(align_call(kHorizon, "inv"), "horizon");
  EXPECT_EQ(align_call(kTop, "inv"), "bottom");
  EXPECT_EQ(align_call(kStart, "inv"), "end");
  EXPECT_EQ(align_call(kRight, "inv"), "left");
  EXPECT_EQ(align_call(kLeft, "axis", {{"", int_value(1), 20}}), "unexpected argument @ 1020");
}

// ---- Folding and resolving ----------------------------------------------------------------

TEST(AlignmentFold, SingleAxisInnerTakesTheOtherAxisFromOuter) {
  struct Case {
    Alignment inner;
    Alignment outer;
    Alignment expected;
  };
  // Has both axes set, so folding a single-axis alignment over it always ends with two.
  const Alignment kDefault = both(H::Start, V::Top);
  const Case cases[] = {
      {kLeft, kBottom, both(H::Left, V::Bottom)},
      {kLeft, both(H::Right, V::Top), both(H::Left, V::Top)},
      {kLeft, kDefault, both(H::Left, V::Top)},
      {kBottom, kCenter, both(H::Center, V::Bottom)},
      {kBottom, both(H::Right, V::Top), both(H::Right, V::Bottom)},
      // Same axis: the inner one wins unchanged.
      {kLeft, kRight, kLeft},
      {kTop, kBottom, kTop},
      // A two-axis inner alignment always wins.
      {both(H::End, V::Horizon), kLeft, both(H::End, V::Horizon)},
      {both(H::End, V::Horizon), both(H::Left, V::Top), both(H::End, V::Horizon)},
  };
  // Left over right stays plain left: the vertical axis is open in both and must not be filled
  // with a default here.
  for (const Case& c : cases) {
    EXPECT_EQ(Alignment::fold(c.inner, c.outer), c.expected) << c.inner.repr() << " over " << c.outer.repr();
  }
  // align(left) inside a set rule align(bottom): the chain yields bottom over
  // the default, then the element's own left folds over that.
  const Alignment chain = Alignment::fold(kBottom, kDefault);
  EXPECT_EQ(Alignment::fold(kLeft, chain), both(H::Left, V::Bottom));
}

// The settled values are physical: on the x axis Start means left and End means right, whatever
// the text direction. So left stays Start in RTL, while the alignment start turns into End there.
// An open y axis settles to Start, the top.
TEST(AlignmentResolve, StartAndEndFollowTheTextDirection) {
  struct Case {
    Alignment align;
    Dir dir;
    // The x part comes first, then y. Only x depends on the direction: bottom in RTL gives End for
    // both, x because it settles as start would and y because bottom is the far edge.
    Axes<S> expected;
  };
  const Case cases[] = {
      {kStart, Dir::LTR, {S::Start, S::Start}},
      {kStart, Dir::RTL, {S::End, S::Start}},
      {kEnd, Dir::LTR, {S::End, S::Start}},
      {kEnd, Dir::RTL, {S::Start, S::Start}},
      {kLeft, Dir::RTL, {S::Start, S::Start}},
      {kRight, Dir::RTL, {S::End, S::Start}},
      {kCenter, Dir::RTL, {S::Center, S::Start}},
      // A vertical alignment settles x as start would.
      {kBottom, Dir::RTL, {S::End, S::End}},
      {kHorizon, Dir::LTR, {S::Start, S::Center}},
      {both(H::Center, V::Bottom), Dir::LTR, {S::Center, S::End}},
      {both(H::End, V::Top), Dir::RTL, {S::Start, S::Start}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.align.resolve(c.dir), c.expected) << c.align.repr() << " in " << c.dir.repr();
  }
  // The one-axis overloads follow the same rule and return a single settled value instead of a
  // pair.
  EXPECT_EQ(resolve(OuterHAlignment::Start, Dir::RTL), S::End);
  EXPECT_EQ(resolve(OuterHAlignment::End, Dir::RTL), S::Start);
  EXPECT_EQ(resolve(OuterHAlignment::Left, Dir::RTL), S::Start);
  EXPECT_EQ(resolve(OuterHAlignment::Right, Dir::LTR), S::End);
  // A vertical direction is accepted too. Bottom to top has sign -1 like RTL, and start ends up at
  // End as it does there.
  EXPECT_EQ(resolve(H::Start, Dir::BTT), S::End);
}

// Ties the geometry functions to each other instead of to fixed answers: a direction must be
// recoverable from its start side and from its end side, and inverting keeps the axis, flips the
// sign and undoes itself. For RTL the start is right, and from gives RTL for right again.
TEST(DirGeometry, SidesAndInversesAgree) {
  for (Dir dir : {Dir::LTR, Dir::RTL, Dir::TTB, Dir::BTT}) {
    EXPECT_EQ(dir.inv().inv(), dir);
    EXPECT_EQ(Dir::from(dir.start()), dir);
    EXPECT_EQ(Dir::to(dir.end()), dir);
    EXPECT_EQ(dir.is_horizontal(), dir.inv().is_horizontal());
    EXPECT_EQ(dir.sign(), -dir.inv().sign());
  }
}

}  // namespace alignment_test
}  // namespace selvo::library
