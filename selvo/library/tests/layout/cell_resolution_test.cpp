#include "selvo/library/layout/cell_resolution.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace selvo::library::grid {
namespace {

enum class Track { Auto, Fixed };

bool is_auto(Track track) { return track == Track::Auto; }

TEST(CellResolution, DefaultBreakability) {
  struct Case {
    const char* name;
    std::vector<Track> rows;
    std::vector<Track> gutters;
    std::size_t y;
    std::size_t rowspan;
    bool breakable;
  };
  const Case cases[] = {
      {"row 2 takes the only fixed entry", {Track::Fixed}, {}, 2, 1, false},
      {"no row sizings", {}, {}, 4, 1, true},
      {"an auto row", {Track::Fixed, Track::Auto}, {}, 1, 1, true},
      {"a later row past the end is auto", {Track::Fixed, Track::Auto}, {}, 5, 1, true},
      {"two fixed rows, auto gutter", {Track::Fixed}, {Track::Auto}, 0, 2, true},
      {"two fixed rows, fixed gutter", {Track::Fixed}, {Track::Fixed}, 0, 2, false},
      {"one row looks at no gutter", {Track::Fixed}, {Track::Auto}, 0, 1, false},
      {"spanning into an auto row", {Track::Fixed, Track::Fixed, Track::Auto}, {}, 0, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(breakable_by_default(std::span<const Track>(c.rows), std::span<const Track>(c.gutters),
                                   c.y, c.rowspan, is_auto),
              c.breakable)
        << c.name;
  }
}

TEST(CellResolution, TheFirstFailureEndsTheStep) {
  std::vector<std::string> evaluated;
  auto step = [&](const char* name, bool ok) {
    return [&evaluated, name, ok]() -> DiagResult<int> {
      evaluated.push_back(name);
      if (!ok) return utils::unexpected(DiagList{SourceDiagnostic::error(Span::detached(), name)});
      return 1;
    };
  };
  auto failed = resolve_cell_properties(step("fill", false), step("align", true),
                                        step("inset", true), step("stroke", true));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error()[0].message.str(), "fill");
  EXPECT_EQ(evaluated, (std::vector<std::string>{"fill"}));

  evaluated.clear();
  auto resolved = resolve_cell_properties(step("fill", true), step("align", true),
                                          step("inset", true), step("stroke", true));
  ASSERT_TRUE(resolved);
  EXPECT_EQ(evaluated, (std::vector<std::string>{"fill", "align", "inset", "stroke"}));
}

}  // namespace
}  // namespace selvo::library::grid
