// Tilings: the constructor's checks, the resolved offset, the text form and
// placement, with a fake laid-out frame standing in for the layout engine.

#include "selvo/library/visualize/tiling.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/visualize/tiling_natives.hpp"

namespace selvo::library {
namespace tiling_test {

// A frame known only by a size and a content number. Resizing makes a new frame with the same
// content and leaves this one as it was, so a test can see a change of size through `size()`
// alone.
class FakeFrame final : public TileFrame {
 public:
  FakeFrame(Size size, int content) : size_(size), content_(content) {}
  Size size() const override { return size_; }
  SharedTileFrame with_size(Size size) const override {
    return std::make_shared<FakeFrame>(size, content_);
  }
  // The hash covers the content number and not the size, so a resized frame hashes like the one it
  // came from. Setting the lowest bit keeps the result from ever being zero.
  utils::Hash128 hash() const override { return utils::hash128(content_) | 1; }

 private:
  Size size_;
  int content_;
};

// Equal numbers give equal spans, so a test can name the argument an error should point at by its
// small number. Both `value()` calls rely on the file id and the shifted number being accepted.
Span span(std::uint64_t number) {
  return Span::from_number(FileId::from_raw(1).value(), number + 100).value();
}
Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
Axes<Length> lengths(Length x, Length y) { return {x, y}; }
Axes<Rel> rels(Rel x, Rel y) { return {x, y}; }

// Lays out a body of the given natural size.
TileLayout body(Size natural, int content = 7) {
  // The region passed in is ignored, and size and content are captured by value, so the callback
  // stays usable after `body` returns. Each call makes a new frame object.
  return [=](Size) -> DiagResult<SharedTileFrame> {
    return SharedTileFrame(std::make_shared<FakeFrame>(natural, content));
  };
}

// The defaults form a tiling that is accepted: a 20pt square cell around a 5pt square body. A test
// changes just the field it is about, so a refusal can be put down to that change.
struct TilingArgs {
  std::optional<Axes<Length>> size = lengths(pt(20), pt(20));
  Axes<Length> spacing = lengths(pt(0), pt(0));
  Axes<Rel> offset = rels(Rel::zero(), Rel::zero());
  Size natural = {Abs::pt(5), Abs::pt(5)};
};

// Spans are fixed by position: 1 for the call, 2 for the size, 3 for the spacing, 4 for the
// offset. The `where` numbers in `Refusals` depend on this numbering. An empty size is passed on
// as none, which leaves the cell to take the body's natural size.
DiagResult<Tiling> build(const TilingArgs& a) {
  std::optional<Spanned<Axes<Length>>> size;
  if (a.size) size = Spanned<Axes<Length>>{*a.size, span(2)};
  return Tiling::construct(span(1), size, {a.spacing, span(3)}, {a.offset, span(4)}, std::nullopt,
                           body(a.natural));
}

TEST(Tiling, Refusals) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    TilingArgs args;
    const char* message;
    std::uint64_t where;
  };
  std::vector<Case> cases;
  // Every case starts from fresh defaults, so changes do not pile up from one case to the next.
  auto add = [&](const char* name, auto change, const char* message, std::uint64_t where) {
    TilingArgs a;
    change(a);
    cases.push_back({name, a, message, where});
  };
  add("zero size", [](TilingArgs& a) { a.size = lengths(pt(0), pt(0)); },
      "tile size must be non-zero and non-infinite", 2);
  add("infinite size", [&](TilingArgs& a) { a.size = lengths(pt(inf), pt(5)); },
      "tile size must be non-zero and non-infinite", 2);
  // A length of 5pt plus 1em is refused even though its absolute part is positive: any em part is
  // enough.
  add("em size", [](TilingArgs& a) { a.size = lengths(Length{Abs::pt(5), Em(1)}, pt(5)); },
      "tile size must be absolute", 2);
  add("negative size", [](TilingArgs& a) { a.size = lengths(pt(-5), pt(5)); },
      "tile size must be positive", 2);
  add("em spacing", [](TilingArgs& a) { a.spacing = lengths(Length::from_em(Em(1)), pt(0)); },
      "tile spacing must be absolute", 3);
  add("infinite spacing", [&](TilingArgs& a) { a.spacing = lengths(pt(inf), pt(0)); },
      "tile spacing must be finite", 3);
  add("negative spacing", [](TilingArgs& a) { a.spacing = lengths(pt(0), pt(-1)); },
      "tile spacing must not be negative", 3);
  add("em offset", [](TilingArgs& a) { a.offset = rels(Rel::from_length(Length::from_em(Em(1))), Rel::zero()); },
      "tile offset must not be font-relative", 4);
  add("infinite offset", [&](TilingArgs& a) { a.offset = rels(Rel::from_ratio(Ratio(inf)), Rel::zero()); },
      "tile offset must be finite", 4);
  // With no size given, the body's 0pt by 3pt is used, and one zero axis is enough to refuse it.
  // There is no size argument to blame, so the error points at the call, span 1.
  add("empty auto body", [](TilingArgs& a) { a.size.reset(); a.natural = {Abs::zero(), Abs::pt(3)}; },
      "tile size must be non-zero", 1);
  for (const Case& c : cases) {
    auto tiling = build(c.args);
    // This has to stop the test rather than just record a failure, since the next lines read
    // `error()`.
    ASSERT_FALSE(tiling) << c.name;
    EXPECT_EQ(std::string(tiling.error()[0].message.str()), c.message) << c.name;
    EXPECT_EQ(tiling.error()[0].location.span, span(c.where)) << c.name;
  }
  TilingArgs empty;
  empty.size.reset();
  empty.natural = {Abs::zero(), Abs::zero()};
  EXPECT_EQ(std::string(build(empty).error()[0].hints[0].text.str()), "try setting the size manually");
}

TEST(Tiling, SizeOffsetAndText) {
  TilingArgs half;
  // A ratio in the offset is taken of the cell plus its spacing: 0.5 × 20pt gives 10pt here, and
  // with 5pt of spacing below, 0.5 × (20pt + 5pt) gives 12.5pt.
  half.offset = rels(Rel::from_ratio(Ratio(0.5)), Rel::from_ratio(Ratio(0.5)));
  auto tiling = build(half);
  ASSERT_TRUE(tiling);
  EXPECT_EQ(tiling->size(), (Size{Abs::pt(20), Abs::pt(20)}));
  // The body is naturally 5pt square, so a 20pt frame shows that the constructor resized it to the
  // given size.
  EXPECT_EQ(tiling->frame().size(), (Size{Abs::pt(20), Abs::pt(20)}));
  EXPECT_EQ(tiling->offset(), (Size{Abs::pt(10), Abs::pt(10)}));
  half.spacing = lengths(pt(5), pt(5));
  EXPECT_EQ(build(half)->offset(), (Size{Abs::pt(12.5), Abs::pt(12.5)}));

  TilingArgs automatic;
  automatic.size.reset();
  EXPECT_EQ(build(automatic)->size(), (Size{Abs::pt(5), Abs::pt(5)}));

  EXPECT_EQ(build(TilingArgs{})->repr(), "tiling((20pt, 20pt), ..)");
  TilingArgs spaced;
  // One non-zero axis is enough for the text to show the spacing, and both axes are then written.
  // With zero spacing on both, as above, it is left out.
  spaced.spacing = lengths(pt(5), pt(0));
  EXPECT_EQ(build(spaced)->repr(), "tiling((20pt, 20pt), spacing: (5pt, 0pt), ..)");
}

TEST(Tiling, PlacementEqualityAndHash) {
  Tiling tiling = *build(TilingArgs{});
  // `with_relative` returns a changed copy. The original must stay without a placement, and the
  // frame hash must not change, while equality and the full hash must tell the two apart.
  Tiling placed = tiling.with_relative(RelativeTo::Parent);
  EXPECT_FALSE(tiling.relative());
  EXPECT_EQ(placed.relative(), RelativeTo::Parent);
  EXPECT_EQ(placed.frame_hash(), tiling.frame_hash());
  EXPECT_NE(tiling, placed);
  // Built separately, this tiling has a frame object of its own, so equality cannot rest on both
  // sharing one pointer.
  Tiling again = *build(TilingArgs{});
  EXPECT_EQ(tiling, again);
  EXPECT_EQ(utils::hash128(tiling), utils::hash128(again));
  EXPECT_NE(utils::hash128(tiling), utils::hash128(placed));
  // In the language a tiling equals nothing, not even itself.
  const Value value = Value::from_tiling(tiling);
  EXPECT_FALSE(ops::equal(value, value));
  EXPECT_FALSE(ops::equal(value, Value::from_tiling(again)));
}


// ---- The constructor of the language --------------------------------------------------------

Value lengths_value(double x, double y) {
  return Value::from_array(Array{Value::from_length(pt(x)), Value::from_length(pt(y))});
}

// The body's frame as a layout engine stand-in lays it out: 10pt by 5pt,
// whatever the region.
DiagResult<Frame> fixed_frame(Engine&, const Content&, Locator&, const StyleChain&,
                              const LayoutRegion&) {
  return Frame::soft(Size{Abs::pt(10), Abs::pt(5)});
}

// Runs the native constructor on a new engine and gives its outcome as text: the tiling's text
// form on success, or "message @ number" on failure, the number being the one given with the
// argument at fault.
std::string call_tiling(std::vector<testing::ArgSpec> args, bool with_layout) {
  testing::TestEngine t;
  // Without this, the routine table has no layout to offer, and any attempt to lay out the body
  // fails with an error of its own.
  if (with_layout) t.routines.layout_frame = &fixed_frame;
  return testing::outcome(
      Func(kTilingConstruct).call_impl(t.engine, t.context, testing::make_args(std::move(args))));
}

TEST(TilingConstructor, ArgumentErrorsComeBeforeTheLayout) {
  const Value body = Value::from_content(Content::empty());
  struct Case {
    const char* name;
    std::vector<testing::ArgSpec> args;
    const char* outcome;
  };
  // No layout is available in these cases, so a constructor that laid the body out before checking
  // its arguments would report the missing engine instead of the expected message. The missing
  // body is reported at 3, the call's own number here, unlike in `build`, where 3 is the spacing.
  const Case cases[] = {
      {"negative width", {{"size", lengths_value(-5, 5), 2}, {"", body, 9}},
       "tile size must be positive @ 2"},
      {"negative height", {{"size", lengths_value(5, -1), 2}, {"", body, 9}},
       "tile size must be positive @ 2"},
      {"zero size", {{"size", lengths_value(0, 5), 2}, {"", body, 9}},
       "tile size must be non-zero and non-infinite @ 2"},
      {"negative spacing", {{"spacing", lengths_value(0, -1), 4}, {"", body, 9}},
       "tile spacing must not be negative @ 4"},
      {"a spacing of one length", {{"spacing", Value::from_length(pt(1)), 4}, {"", body, 9}},
       "expected array, found length @ 4"},
      {"no body", {}, "missing argument: body @ 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(call_tiling(c.args, /*with_layout=*/false), c.outcome) << c.name;
  }
}

TEST(TilingConstructor, LaysTheBodyOutThroughTheRoutineTable) {
  const Value body = Value::from_content(Content::empty());
  EXPECT_EQ(call_tiling({{"", body, 9}}, /*with_layout=*/false),
            "cannot lay out the body of a tiling: no layout engine is available @ 3");
  // With no size given, the cell takes the 10pt by 5pt of `fixed_frame`; the call after this one
  // gives 20pt by 20pt, which wins over the frame's size.
  EXPECT_EQ(call_tiling({{"", body, 9}}, /*with_layout=*/true), "tiling((10pt, 5pt), ..)");
  EXPECT_EQ(call_tiling({{"size", lengths_value(20, 20), 2},
                         {"spacing", lengths_value(5, 0), 4},
                         {"", body, 9}},
                        /*with_layout=*/true),
            "tiling((20pt, 20pt), spacing: (5pt, 0pt), ..)");
}

TEST(TilingConstructor, IsTheTypesConstructor) {
  MessageResult<Func> constructor = type_constructor(Type::of(Kind::Tiling));
  ASSERT_TRUE(constructor.has_value());
  // Compares addresses, so the type must hand out this very native; another one that behaves alike
  // would not pass.
  EXPECT_EQ(constructor->native(), &kTilingConstruct);
}

}  // namespace tiling_test
}  // namespace selvo::library
