// The grid layouter over a CSV-like table (a header row and N body rows of
// four auto columns, every cell a fixed-size block) laid out into pages
// from scratch: realization, cell grid resolution, column sizing, rows,
// repeated header and lines. The time should grow linearly with the rows
// (compare the rows per second from 10,000 to 100,000 rows; Google
// Benchmark also fits the growth and prints it as "BigO"). Nested grids
// (a binary tree of two-column tables down to fixed blocks) should also grow
// linearly with their leaves: each level doubles them, so two more levels
// should take about four times as long, not a power of the times each cell
// is measured. The same holds for a tree whose leaves are short lines of
// text, laid out by inline layout in a small face.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "inline/fixtures.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/table_header.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/utils/memo.hpp"
#include "support/fixed_lines.hpp"

namespace {

using namespace selvo::layout;
using namespace selvo::layout::testing;
namespace md = selvo::library::model;
using selvo::library::text::TextElem;

DiagResult<std::vector<Pair>> realize_paged(RealizeMode mode, Engine& engine, SplitLocator& locator,
                                            Arenas& arenas, const Content& content, StyleChain styles) {
  static const NativeRuleMap kRules = rules::library_rules();
  return selvo::realize::realize(mode, engine, locator, arenas, content, styles, kRules);
}

Content cell_of(Content body) {
  md::TableCell cell{};
  cell.body = std::move(body);
  return Content::pack(std::move(cell));
}

Content cell(const std::string& spec) { return cell_of(Flow::block(spec)); }

Content csv_like(std::size_t rows) {
  md::TableElem table{};
  table.columns.set(TrackSizings{std::vector<Sizing>(4)});
  md::TableHeader header{};
  for (const char* name : {"id:12:20", "name:12:60", "value:12:30", "comment:12:120"}) {
    header.children.push_back({cell(name)});
  }
  table.children.push_back({Content::pack(std::move(header))});
  for (std::size_t i = 0; i < rows; ++i) {
    for (const char* spec : {"i:12:20", "n:12:50", "v:12:25", "c:12:110"}) table.children.push_back({cell(spec)});
  }
  return Content::pack(std::move(table));
}

// How the text of a benchmark is laid out: by the flow tests' stand-in
// lines, or by inline layout in the small face of the inline tests.
enum class Lines : bool { StandIn, Inline };

// Lays `content` out from scratch in every round (the memo emptied first,
// outside the timing); the number of frames of the last round.
std::size_t lay_out_rounds(benchmark::State& state, const Content& content, const Regions& regions,
                           Lines lines = Lines::StandIn) {
  selvo::library::testing::TestEngine t;
  t.routines.realize = &realize_paged;
  t.routines.layout_frame = &layout_frame;
  Styles shared;
  if (lines == Lines::Inline) {
    namespace fonts = selvo::layout::inline_::testing;
    const std::optional<Font> face = Font::make(Bytes(fonts::alpha_face()), 0);
    FontBook book;
    book.push(face->info());
    t.world.set_font_book(std::make_shared<const selvo::utils::LazyHash<FontBook>>(std::move(book)));
    t.world.add_font(*face);
    TextElem::set_font(shared, FontList{{fonts::family("alpha")}});
    set_inline_layouter(nullptr);
  } else {
    set_inline_layouter(&kFixedLines);
  }
  const StyleChain chain(shared);
  std::size_t frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    selvo::utils::evict(0);
    state.ResumeTiming();
    Locator locator(7);
    auto laid_out = layout_fragment(t.engine, content, locator, chain, regions);
    if (!laid_out) {
      state.SkipWithError("layout failed");
      break;
    }
    frames = laid_out->size();
    benchmark::DoNotOptimize(laid_out);
  }
  set_inline_layouter(nullptr);
  selvo::utils::evict(0);
  return frames;
}

void BM_GridCsvTable(benchmark::State& state) {
  const auto rows = static_cast<std::size_t>(state.range(0));
  // A4-like pages, repeated.
  RegionList pages(450, {760}, 760.0, {true, false});
  const std::size_t frames = lay_out_rounds(state, csv_like(rows), pages.regions);
  state.counters["pages"] = static_cast<double>(frames);
  state.counters["rows_per_second"] =
      benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
  state.SetComplexityN(static_cast<benchmark::IterationCount>(rows));
}

// A table of two auto columns whose two cells hold the subtrees, `depth`
// levels down to fixed blocks: 2^depth leaves. The leaves are blocks of a
// width of their own, which their frames fill.
Content nested(std::size_t depth) {
  if (depth == 0) return Flow::block(BlockSpec("x:12:20").with_width(Rel::from_length(Length::from_abs(Abs::pt(20)))));
  md::TableElem table{};
  table.columns.set(TrackSizings{std::vector<Sizing>(2)});
  table.children.push_back({cell_of(nested(depth - 1))});
  table.children.push_back({cell_of(nested(depth - 1))});
  return Content::pack(std::move(table));
}

void BM_GridNested(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  // One region that holds the whole tree, so that only the nesting counts.
  RegionList pages(100'000, {100'000}, 100'000.0, {true, false});
  lay_out_rounds(state, nested(depth), pages.regions);
  state.counters["leaves"] = static_cast<double>(std::size_t{1} << depth);
}
// n and 4n leaves twice over.
BENCHMARK(BM_GridNested)->Arg(4)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

// The same tree with a line of text in each leaf ("x0", "x1", ...).
Content nested_text(std::size_t depth, std::size_t& next) {
  if (depth == 0) return Content::pack(TextElem{selvo::library::Str("x" + std::to_string(next++))});
  md::TableElem table{};
  table.columns.set(TrackSizings{std::vector<Sizing>(2)});
  table.children.push_back({cell_of(nested_text(depth - 1, next))});
  table.children.push_back({cell_of(nested_text(depth - 1, next))});
  return Content::pack(std::move(table));
}

void BM_GridNestedText(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  RegionList pages(100'000, {100'000}, 100'000.0, {true, false});
  std::size_t next = 0;
  lay_out_rounds(state, nested_text(depth, next), pages.regions, Lines::Inline);
  state.counters["leaves"] = static_cast<double>(std::size_t{1} << depth);
}
// n and 4n leaves twice over.
BENCHMARK(BM_GridNestedText)->Arg(4)->Arg(6)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_GridCsvTable)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(50'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
