#include "grid/grid_fixture.hpp"

#include <utility>

#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_footer.hpp"
#include "selvo/library/elements/model/table_h_line.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/model/table_v_line.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "support/flow_fixture.hpp"

namespace selvo::layout::testing::grid_tests {
namespace {

namespace md = library::model;
using library::Point;

DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                            Arenas& arenas, const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = rules::library_rules();
  return realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

Length pt(double value) { return Length::from_abs(Abs::pt(value)); }

}  // namespace

struct Paged::State {
  library::testing::TestEngine t;
  Styles shared;
};

Paged::Paged() : state_(std::make_unique<State>()) {
  state_->t.routines.realize = &realize_paged;
  state_->t.routines.layout_frame = &layout_frame;
  set_inline_layouter(&kFixedLines);
}

Paged::~Paged() { set_inline_layouter(nullptr); }

void Paged::set_right_to_left() {
  library::text::TextElem::set_dir(state_->shared, library::TextDir{library::Dir::RTL});
}

DiagResult<Fragment> Paged::layout(const Content& content, double width, const std::vector<double>& heights) {
  RegionList regions(width, heights);
  const StyleChain chain(state_->shared);
  Locator locator(7);
  return layout_fragment(state_->t.engine, content, locator, chain, regions.regions);
}

// ---- Building tables ------------------------------------------------------------------------

Sizing fixed(double points) { return Sizing(Rel::from_length(pt(points))); }
Sizing fr(double value) { return Sizing(Fr(value)); }

CellStroke no_strokes() { return CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(std::nullopt)); }

CellStroke all_strokes(const Stroke<Length>& stroke) {
  return CellStroke::splat(std::optional<std::optional<Stroke<Length>>>(stroke));
}

Stroke<Length> stroke(double thickness, std::optional<Paint> paint) {
  Stroke<Length> out = Stroke<Length>::with_thickness(pt(thickness));
  out.paint = std::move(paint);
  return out;
}

Content blk(const std::string& spec) { return Flow::block(spec); }
Content split(const std::string& spec) { return Flow::split(spec); }

Content cell(Content body, const CellSpec& spec) {
  md::TableCell cell{};
  cell.body = std::move(body);
  if (spec.x) cell.x.set(Smart<std::uint64_t>(*spec.x));
  if (spec.y) cell.y.set(Smart<std::uint64_t>(*spec.y));
  if (spec.colspan != 1) cell.colspan.set(NonZeroU64{spec.colspan});
  if (spec.rowspan != 1) cell.rowspan.set(NonZeroU64{spec.rowspan});
  if (spec.fill) cell.fill.set(Smart<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  if (spec.stroke) cell.stroke.set(*spec.stroke);
  if (spec.breakable) cell.breakable.set(Smart<bool>(*spec.breakable));
  return Content::pack(std::move(cell));
}

Content header(std::vector<Content> children, std::uint32_t level, bool repeat) {
  md::TableHeader group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  if (level != 1) group.level.set(NonZeroU32{level});
  if (!repeat) group.repeat.set(false);
  return Content::pack(std::move(group));
}

Content footer(std::vector<Content> children) {
  md::TableFooter group{};
  for (Content& child : children) group.children.push_back({std::move(child)});
  return Content::pack(std::move(group));
}

Content hline(std::uint64_t y, std::optional<Stroke<Length>> line_stroke) {
  md::TableHLine line{};
  line.y.set(Smart<std::uint64_t>(y));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

Content vline(std::uint64_t x, std::optional<Stroke<Length>> line_stroke) {
  md::TableVLine line{};
  line.x.set(Smart<std::uint64_t>(x));
  line.stroke.set(std::move(line_stroke));
  return Content::pack(std::move(line));
}

Content table(TableSpec spec) {
  md::TableElem table{};
  table.columns.set(TrackSizings{spec.columns});
  if (!spec.rows.empty()) table.rows.set(TrackSizings{spec.rows});
  if (spec.column_gutter != 0) table.column_gutter.set(TrackSizings{{fixed(spec.column_gutter)}});
  if (spec.row_gutter != 0) table.row_gutter.set(TrackSizings{{fixed(spec.row_gutter)}});
  table.inset.set(PerCell<Sides<std::optional<Rel>>>(Sides<std::optional<Rel>>::splat(Rel::zero())));
  if (spec.stroke) table.stroke.set(PerCell<CellStroke>(*spec.stroke));
  if (spec.fill) table.fill.set(PerCell<std::optional<Paint>>(std::optional<Paint>(*spec.fill)));
  for (Content& child : spec.children) table.children.push_back({std::move(child)});
  return Content::pack(std::move(table));
}

std::vector<Content> cells(const std::vector<std::string>& specs) {
  std::vector<Content> out;
  for (const std::string& spec : specs) out.push_back(cell(blk(spec)));
  return out;
}

std::vector<Content> joined(std::vector<Content> a, std::vector<Content> b) {
  for (Content& item : b) a.push_back(std::move(item));
  return a;
}

// ---- Dumps ------------------------------------------------------------------------------------

namespace {

// As the shared dump writes lengths: points, three decimals at most.
std::string number(Abs value) {
  const std::string dump = dump_frame(Frame::soft(Size{value, Abs::zero()}));
  // "frame W x 0\n"
  return dump.substr(6, dump.find(' ', 6) - 6);
}

std::string point(Point p) { return number(p.x) + ", " + number(p.y); }

std::string paint_of(const Paint& paint) { return paint.color() ? paint.color()->repr() : "paint"; }

void dump_into(std::string& out, const Frame& frame, int depth, bool tags) {
  out += number(frame.width()) + " x " + number(frame.height()) + "\n";
  for (const auto& [pos, item] : frame.items()) {
    if (item.is_tag() && !tags) continue;
    out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "at " + point(pos) + ": ";
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
      out += "group ";
      dump_into(out, group->frame, depth + 1, tags);
      continue;
    }
    const auto* shape_item = std::get_if<library::ShapeItem>(&item.v);
    const library::Shape* shape =
        shape_item != nullptr ? library::payload_as<library::Shape>(shape_item->shape) : nullptr;
    if (shape == nullptr) {
      out += library::debug(item) + "\n";
      continue;
    }
    if (const auto* line = std::get_if<library::LineGeometry>(&shape->geometry)) {
      out += "line to (" + point(line->end) + ")";
    } else if (const auto* rect = std::get_if<library::RectGeometry>(&shape->geometry)) {
      out += "rect " + number(rect->size.x) + " x " + number(rect->size.y);
    }
    if (shape->fill) out += ", fill " + paint_of(*shape->fill);
    if (shape->stroke) out += ", stroke " + number(shape->stroke->thickness) + " " + paint_of(shape->stroke->paint);
    out += "\n";
  }
}

}  // namespace

std::string describe_grid(const DiagResult<Fragment>& result, bool tags) {
  if (!result) return describe(result);
  std::string out;
  std::size_t index = 0;
  for (const Frame& frame : result->frames()) {
    out += "region " + std::to_string(++index) + ": ";
    dump_into(out, frame, 0, tags);
  }
  return numbered_locations(out);
}

std::string run(Paged& paged, const std::vector<Case>& cases) {
  std::string out;
  for (const Case& c : cases) {
    out += "## " + c.name + "\n" + describe_grid(paged.layout(c.content, c.width, c.heights), c.tags);
  }
  return out;
}

void expect_grid_golden(const std::string& name, const std::string& actual) { expect_golden(name, actual); }

void collect_cell_locations(const Frame& frame, std::vector<std::string>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) collect_cell_locations(group->frame, out);
    const auto* tag = std::get_if<library::ElementTag>(&item.v);
    if (tag != nullptr && tag->as_start() != nullptr && tag->as_start()->element.elem().name() == "cell") {
      out.push_back(tag->as_start()->element.location()->debug());
    }
  }
}

}  // namespace selvo::layout::testing::grid_tests
