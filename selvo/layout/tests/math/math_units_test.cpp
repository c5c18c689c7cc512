// The math module's plain steps on made-up values: the assembly planner
// (repetitions, overlaps, the repetition budget, font defects), the frames
// of gaps and markers, and alignment points.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "math/context.hpp"
#include "math/glyph.hpp"

namespace selvo::layout::math {
namespace math_units_test {

using library::Location;

// ---- Assemblies --------------------------------------------------------------------------


TEST(MathAssembly, PlansRepetitionsAndOverlaps) {
  // A bottom, an extender and a top, each 1 em long with connectors of
  // 0.2 em, and a minimum overlap of 0.1 em.
  const std::vector<AssemblyPart> bracket = {
      {1, 0.0, 0.2, 1.0, false}, {2, 0.2, 0.2, 1.0, true}, {3, 0.2, 0.0, 1.0, false}};
  struct Case {
    const char* name;
    double goal;
    std::size_t repeats;
    std::size_t glyphs;
    double length;
  };
  const Case cases[] = {
      // Without the extender the two end parts reach 1.8 to 1.9 em.
      {"a goal the ends reach alone needs no extender", 1.85, 0, 2, 1.85},
      {"a goal beyond the slack takes one repetition", 2.5, 1, 3, 2.6},
      {"each further repetition adds 0.8 to 0.9 em", 4.3, 3, 5, 4.3},
      {"a goal shorter than the tightest ends keeps them tight", 1.0, 0, 2, 1.8},
      {"an unreachable goal stops at 1024 repetitions", 1e9, kMaxAssemblyRepeats,
       kMaxAssemblyRepeats + 2, 1.8 + 0.8 * 1024 + 0.1 * 1025},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AssemblyPlan> plan = plan_assembly(bracket, 0.1, c.goal);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->repeats, c.repeats);
    EXPECT_EQ(plan->glyphs.size(), c.glyphs);
    EXPECT_NEAR(plan->length, c.length, 1e-9);
    EXPECT_FALSE(plan->thin_overlap);
    double sum = 0;
    for (const auto& glyph : plan->glyphs) sum += glyph.second;
    EXPECT_NEAR(sum, plan->length, 1e-6);
  }
}

TEST(MathAssembly, FontDefectsKeepLayoutSound) {
  // A font whose assembly lists no parts keeps the glyph it had.
  EXPECT_FALSE(plan_assembly({}, 0.1, 5.0));
  // Connectors shorter than the minimum overlap are used as they are and
  // reported.
  const std::vector<AssemblyPart> thin = {{1, 0.0, 0.05, 1.0, false}, {2, 0.05, 0.0, 1.0, false}};
  const std::optional<AssemblyPlan> plan = plan_assembly(thin, 0.1, 3.0);
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->thin_overlap);
  EXPECT_NEAR(plan->length, 1.95, 1e-9);
}

// ---- Fragments ---------------------------------------------------------------------------

TEST(MathFragments, GapsAndMarkersAsFrames) {
  const MathFragment gap(MathGap{Abs::pt(5)});
  EXPECT_EQ(gap.math_class(), utils::MathClass::Space);
  EXPECT_EQ(gap.top_attach(), Abs::pt(2.5));
  EXPECT_EQ(gap.bottom_attach(), Abs::pt(2.5));
  EXPECT_EQ(gap.ascent(), Abs::zero());
  Frame frame = MathFragment(gap).to_frame();
  EXPECT_EQ(frame.size(), (Size{Abs::pt(5), Abs::zero()}));
  EXPECT_FALSE(frame.has_baseline());

  const MathFragment marker(MathMarker{library::ElementTag::end(Location(3), 0, {})});
  EXPECT_EQ(marker.math_class(), utils::MathClass::Special);
  Frame tagged = MathFragment(marker).to_frame();
  EXPECT_EQ(tagged.size(), Size{});
  EXPECT_EQ(tagged.item_count(), 1u);
}

TEST(MathFragments, ColumnPoints) {
  const auto pts = [](std::vector<double> widths) {
    std::vector<Abs> in;
    for (double w : widths) in.push_back(Abs::pt(w));
    const auto [points, total] = column_points(in);
    std::string out;
    for (const Abs& p : points) out += std::to_string(static_cast<int>(p.to_pt())) + " ";
    return out + "| " + std::to_string(static_cast<int>(total.to_pt()));
  };
  EXPECT_EQ(pts({}), "| 0");
  EXPECT_EQ(pts({4}), "| 4");
  EXPECT_EQ(pts({4, 6, 3}), "4 10 13 | 13");
}

}  // namespace math_units_test
}  // namespace selvo::layout::math
