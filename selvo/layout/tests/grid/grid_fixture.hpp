#pragma once
// What the grid tests share: an engine whose realization applies the paged
// rules over the flow tests' stand-in lines and blocks, builders of tables
// whose cells are fixed-size blocks, and a dump of the laid-out frames
// that shows every fill and line with its paint. The definitions live in
// grid_fixture.cpp, so that each test file stays cheap to compile.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/spacing.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout::testing::grid_tests {

using library::Abs;
using library::Content;
using library::DiagResult;
using library::Fragment;
using library::Frame;
using library::Length;
using library::Paint;
using library::Sizing;
using library::Stroke;
namespace colors = library::colors;

// An engine whose realization applies the paged rules, with the stand-in
// lines and blocks of the flow tests installed while it lives.
class Paged {
 public:
  Paged();
  ~Paged();
  Paged(const Paged&) = delete;
  Paged& operator=(const Paged&) = delete;

  // Text runs from right to left from now on.
  void set_right_to_left();
  // Text is laid out by inline layout from now on, in the font of `face`
  // (the shared styles must name its family).
  void use_inline_layout(const std::vector<std::uint8_t>& face);
  // The styles every layout starts from.
  library::Styles& shared();
  // Lays `content` out into regions `width` wide of `heights`.
  DiagResult<Fragment> layout(const Content& content, double width, const std::vector<double>& heights);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// ---- Building tables ------------------------------------------------------------------------

using CellStroke = library::Sides<std::optional<std::optional<Stroke<Length>>>>;

Sizing fixed(double points);
Sizing fr(double value);
inline const Sizing kAuto;
// Every side without a stroke.
CellStroke no_strokes();
CellStroke all_strokes(const Stroke<Length>& stroke);

Stroke<Length> stroke(double thickness, std::optional<Paint> paint = std::nullopt);

// A block of "name:height[:width]" (points).
Content blk(const std::string& spec);
// The same with a width of the block's own.
Content blk(const std::string& spec, library::Rel width);
// A breakable body of "name:total" split over the regions.
Content split(const std::string& spec);

struct CellSpec {
  std::optional<std::uint64_t> x;
  std::optional<std::uint64_t> y;
  std::uint64_t colspan = 1;
  std::uint64_t rowspan = 1;
  std::optional<Paint> fill;
  std::optional<CellStroke> stroke;
  std::optional<bool> breakable;
};

Content cell(Content body, const CellSpec& spec = {});
Content header(std::vector<Content> children, std::uint32_t level = 1, bool repeat = true);
Content footer(std::vector<Content> children);
Content hline(std::uint64_t y, std::optional<Stroke<Length>> line_stroke);
Content vline(std::uint64_t x, std::optional<Stroke<Length>> line_stroke);

struct TableSpec {
  std::vector<Sizing> columns = {kAuto};
  std::vector<Sizing> rows;
  double column_gutter = 0;
  double row_gutter = 0;
  // Strokes of every cell side; the table's default when unset.
  std::optional<CellStroke> stroke;
  std::optional<Paint> fill;
  // The cells' inset (none by default) and alignment.
  std::optional<library::Sides<std::optional<library::Rel>>> inset;
  std::optional<library::Alignment> align;
  std::vector<Content> children;
};

// A table without inset, so that the dumps show the blocks at the cells'
// own edges.
Content table(TableSpec spec);

// A cell around a block for each spec.
std::vector<Content> cells(const std::vector<std::string>& specs);
std::vector<Content> joined(std::vector<Content> a, std::vector<Content> b);

// ---- Dumps ------------------------------------------------------------------------------------

// Every frame of the fragment with shapes described by their geometry, fill
// and stroke with its paint, tags only when asked; or the errors.
std::string describe_grid(const DiagResult<Fragment>& result, bool tags = false);

struct Case {
  std::string name;
  Content content;
  double width = 200;
  std::vector<double> heights = {500};
  bool tags = false;
};

// Each case's name and dump.
std::string run(Paged& paged, const std::vector<Case>& cases);

// Compares with the golden file tests/data/<name>.
void expect_grid_golden(const std::string& name, const std::string& actual);

// The locations of the cells' start tags in a frame and its groups, whole:
// their short debug form keeps only 16 bits, and a table's few dozen cells
// would share one now and then.
void collect_cell_locations(const Frame& frame, std::vector<library::Location>& out);

}  // namespace selvo::layout::testing::grid_tests
